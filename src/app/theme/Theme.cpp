/*
 * Supplies a light, nearly all-grey look for Qt widgets, as shared colours, palettes and style
 * sheet text. Fixed grey levels become colours on first use; lightPalette() maps them onto palette
 * roles, and the application, single windows and push buttons each start from that palette. Flat
 * buttons split the work: the sheet controls shape and hover shading, while the text colour
 * travels through the palette, so the two can be set independently. Apart from the cached colours
 * nothing is kept between calls.
 */
#include "app/theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

namespace tarnel::Theme {

// Clamps before scaling, so a level outside 0 to 1 ends as black or white instead of an invalid
// colour. Rounds to nearest: 0.97 gives 247.35, hence 247, and 0.5 gives 127.5, hence 128.
QColor grey(double level) {
    const int value = static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
    return QColor(value, value, value);
}

// Function-local statics: built once, thread-safe, shared afterwards.
const QColor& background() {
    static const QColor colour(Qt::white);
    return colour;
}
const QColor& panel() {
    static const QColor colour = grey(0.97);
    return colour;
}
const QColor& elevated() {
    static const QColor colour = grey(0.94);
    return colour;
}
const QColor& toolbar() {
    static const QColor colour = grey(0.96);
    return colour;
}
const QColor& toolbarIcon() {
    static const QColor colour = grey(0.18);
    return colour;
}
const QColor& line() {
    static const QColor colour = grey(0.86);
    return colour;
}
const QColor& text() {
    static const QColor colour(Qt::black);
    return colour;
}
const QColor& secondary() {
    static const QColor colour = grey(0.35);
    return colour;
}
const QColor& muted() {
    static const QColor colour = grey(0.5);
    return colour;
}
// Same level as line(), 219, light enough for the black HighlightedText that lightPalette() puts
// on it.
const QColor& selection() {
    static const QColor colour = grey(0.86);
    return colour;
}

QPalette lightPalette() {
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Binding a reference is sound here because both branches return function-local statics,
        // which outlive the loop.
        const QColor& foreground = disabled ? muted() : text();
        palette.setColor(group, QPalette::Window, background());
        palette.setColor(group, QPalette::WindowText, foreground);
        palette.setColor(group, QPalette::Base, background());
        palette.setColor(group, QPalette::AlternateBase, panel());
        palette.setColor(group, QPalette::Text, foreground);
        palette.setColor(group, QPalette::Button, panel());
        palette.setColor(group, QPalette::ButtonText, foreground);
        palette.setColor(group, QPalette::BrightText, background());
        palette.setColor(group, QPalette::Light, background());
        palette.setColor(group, QPalette::Midlight, elevated());
        palette.setColor(group, QPalette::Mid, grey(0.75));
        palette.setColor(group, QPalette::Dark, grey(0.6));
        palette.setColor(group, QPalette::Shadow, grey(0.3));
        palette.setColor(group, QPalette::Highlight, selection());
        palette.setColor(group, QPalette::HighlightedText, text());
        palette.setColor(group, QPalette::ToolTipBase, background());
        palette.setColor(group, QPalette::ToolTipText, text());
        palette.setColor(group, QPalette::PlaceholderText, muted());
        // The one hue among the greys; visited links share it, so they look no different from new
        // ones.
        palette.setColor(group, QPalette::Link, QColor(0x00, 0x68, 0xDA));
        palette.setColor(group, QPalette::LinkVisited, QColor(0x00, 0x68, 0xDA));
    }
    return palette;
}

void applyApplicationLook() {
    // create() returns null when the style is unavailable; the current style then stays and only
    // the palette changes. QApplication takes ownership of the new style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QApplication::setPalette(lightPalette());
}

void apply(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // The window's own palette wins over whatever the desktop theme put on the application.
    window->setPalette(lightPalette());
    window->setAttribute(Qt::WA_TranslucentBackground, false);
    // Makes Qt paint the palette's Window colour, white here, behind the window's contents.
    window->setAutoFillBackground(true);
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        mainWindow->setUnifiedTitleAndToolBarOnMac(true);
    }
}

QPushButton* monochromeButton(const QString& title, bool emphasized, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    QPalette palette = lightPalette();
    if (emphasized) {
        // Inactive is set along with Active so the black button keeps its look when its window
        // loses focus.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Button, text());
            palette.setColor(group, QPalette::ButtonText, background());
        }
        // Disabled stays dark with light text, 89 under 240, so it still reads as the emphasized
        // button.
        palette.setColor(QPalette::Disabled, QPalette::Button, secondary());
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, elevated());
    }
    button->setPalette(palette);
    return button;
}

QString scrollBarStyleSheet() {
    // The 3px side margins leave a 6px thumb in the 12px bar, and the 3px radius is half of that,
    // which rounds its ends fully. Zero-sized add-line and sub-line remove the arrow buttons.
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 12px; margin: 0px; border: none; }"
               "QScrollBar:horizontal { background: %1; height: 12px; margin: 0px; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 32px; margin: 2px 3px; "
               "border-radius: 3px; }"
               "QScrollBar::handle:horizontal { background: %2; min-width: 32px; margin: 3px 2px; "
               "border-radius: 3px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; "
               "background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(background().name(), grey(0.75).name(), muted().name());
}

// Pass a single selector: the states are appended to its end, so in "A, B" only B would get
// :hover.
QString flatButtonStyleSheet(const QString& selector, int cornerRadius, bool highlight) {
    // No colour in the rules: the text keeps the palette's tint.
    QString sheet =
        QStringLiteral("%1 { border: none; border-radius: %2px; padding: 0px; background: transparent; }")
            .arg(selector)
            .arg(cornerRadius);
    if (highlight) {
        // Pressed follows hover because a pressed button is usually hovered too, and among equally
        // specific rules the later wins. The alphas, 15 and 31 of 255, darken by about 6% and 12%.
        sheet += QStringLiteral("%1:hover { background: rgba(0, 0, 0, 15); }"
                                "%1:pressed { background: rgba(0, 0, 0, 31); }")
                     .arg(selector);
    }
    return sheet;
}

void setTextTint(QWidget* widget, const QColor& tint) {
    // Starts from the widget's current palette so its other roles survive. The tint also goes into
    // Disabled, so disabling the widget does not dim its text.
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::ButtonText, tint);
        palette.setColor(group, QPalette::WindowText, tint);
    }
    widget->setPalette(palette);
}

void styleFlatButton(QAbstractButton* button, const QColor& tint, int cornerRadius) {
    button->setFocusPolicy(Qt::NoFocus);
    setTextTint(button, tint);
    // Replaces any sheet set on the button before.
    button->setStyleSheet(flatButtonStyleSheet(QStringLiteral("QAbstractButton"), cornerRadius));
}

} // namespace tarnel::Theme
