/*
 * Builds a strip of command buttons from three constant tables that pair a button's object name
 * with the command whose shared QAction it shows. The constructor turns each table into widgets
 * and then into a row layout, so the tables alone fix which buttons exist and in what order.
 * Clicks go to the action, and the action's changed signal comes back to refresh dimming and
 * accessible text. The preview button takes its opacity from setPreviewVisible instead.
 */
#include "app/toolbar/EditorToolbar.h"

#include "app/commands/CommandActions.h"
#include "app/theme/IconFactory.h"
#include "app/theme/Theme.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace tarnel {

namespace {

constexpr int kHeight = 44;
constexpr int kIconButtonWidth = 28;
constexpr int kTextButtonWidth = 30;
constexpr int kButtonHeight = 28;
// Drawing size of a symbol configured at 13 points.
constexpr int kIconSize = 20;
// Shared by the buttons of disabled commands and by the preview button while the preview is
// hidden.
constexpr qreal kDimmed = 0.45;

// A button: its object name (the toolbar action of the design) and the command it shows.
struct ButtonLayout {
    // Null marks a separator; the constructor tests this field alone.
    const char* name;
    // Key looked up in CommandActions; it must resolve to an action, because button() reads the
    // result straight away.
    const char* command;
};
// Between two entries of a group: a short separator.
constexpr ButtonLayout kSeparator{nullptr, nullptr};

constexpr ButtonLayout kFileGroup[] = {
    {"tapNew", "newDocument"}, {"tapOpen", "openDocument"}, {"tapSave", "saveDocument"}};
constexpr ButtonLayout kFormatGroup[] = {{"tapBold", "bold"},
                                         {"tapItalic", "italic"},
                                         kSeparator,
                                         {"tapH1", "heading1"},
                                         {"tapH2", "heading2"},
                                         {"tapH3", "heading3"},
                                         kSeparator,
                                         {"tapBullet", "bulletList"},
                                         {"tapNumber", "numberedList"},
                                         {"tapQuote", "quote"},
                                         {"tapCode", "codeBlock"},
                                         kSeparator,
                                         {"tapLink", "link"},
                                         {"tapImage", "insertImage"}};
// Two strings here are repeated in the code: the constructor finds the preview button by
// "tapPreview", and button() exempts "togglePreview" from dimming.
constexpr ButtonLayout kRightGroup[] = {{"tapPreview", "togglePreview"},
                                        {"tapAI", "aiComplete"},
                                        {"tapSettings", "openSettings"},
                                        {"tapAbout", "showAbout"}};

// Reuses the widget's opacity effect, since this runs on every change of an action. The widget
// owns the effect it is given, and a widget holds only one.
void setOpacity(QWidget* widget, qreal opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

EditorToolbar::EditorToolbar(const CommandActions& actions, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);

    // Takes the table by reference to array, which keeps its length for the loop.
    auto makeGroup = [&](const auto& layouts) {
        QList<QWidget*> widgets;
        for (const ButtonLayout& entry : layouts) {
            widgets << (entry.name == nullptr ? separator(false)
                                              : button(actions, QString::fromLatin1(entry.name),
                                                       QString::fromLatin1(entry.command)));
        }
        return group(widgets);
    };
    QBoxLayout* fileGroup = makeGroup(kFileGroup);
    QBoxLayout* formatGroup = makeGroup(kFormatGroup);
    QBoxLayout* rightGroup = makeGroup(kRightGroup);
    // The search works only once kRightGroup is built: button() makes each button a child of this
    // widget.
    m_previewButton = findChild<QToolButton*>(QStringLiteral("tapPreview"));

    // Vertical margins of 6 bound the row; the row itself is centred in the 44-pixel strip.
    auto* row = new QHBoxLayout(this);
    // 44 less two margins of 6 leaves 32 pixels, so a 28-pixel button has 2 to spare above and
    // below.
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(10);
    row->addLayout(fileGroup);
    row->addWidget(separator(true), 0, Qt::AlignVCenter);
    row->addLayout(formatGroup);
    // Takes up all spare width, which pushes the right group to the far edge.
    row->addStretch(1);
    row->addLayout(rightGroup);
}

// Setting the icon emits the action's changed signal. No dimming is connected for this button, so
// that signal cannot override the opacity set here.
void EditorToolbar::setPreviewVisible(bool visible) {
    QAction* action = m_previewButton != nullptr ? m_previewButton->defaultAction() : nullptr;
    if (action == nullptr) {
        return;
    }
    // The icon belongs to the action, so the tint is set there; the menus do not show it.
    action->setIcon(
        IconFactory::icon(action->property("symbol").toString(), visible ? Theme::text() : Theme::muted()));
    setOpacity(m_previewButton, visible ? 1.0 : kDimmed);
}

void EditorToolbar::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::toolbar());
    // Drawn after the fill, which would otherwise cover this bottom row of pixels.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::line());
}

QToolButton* EditorToolbar::button(const CommandActions& actions, const QString& buttonName,
                                   const QString& command) {
    QAction* action = actions.action(command);
    Q_ASSERT_X(action, "EditorToolbar", qPrintable(command));
    auto* button = new QToolButton(this);
    button->setObjectName(buttonName);
    // The button's label comes from iconText. When none was set, Qt derives it from the text
    // without mnemonics or a trailing ellipsis, so the two can differ even then.
    const bool textOnly = action->icon().isNull() && action->iconText() != action->text();
    button->setDefaultAction(action);
    if (textOnly) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFixedSize(kTextButtonWidth, kButtonHeight);
        QFont font = button->font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(kIconButtonWidth, kButtonHeight);
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setAccessibleName(action->toolTip());
        // Screen readers announce the description, so it follows the tooltip (the AI button's busy
        // "补全中…" included).
        button->setAccessibleDescription(action->toolTip());
        // The button is the context object, so the connection ends with it even if the shared
        // action lives on.
        connect(action, &QAction::changed, button,
                [button, action] { button->setAccessibleDescription(action->toolTip()); });
    }
    Theme::styleFlatButton(button, Theme::toolbarIcon(), 6);
    // Icons look the same in every mode, so an unavailable command is dimmed here.
    // The preview button's opacity shows the preview state instead.
    if (command != QStringLiteral("togglePreview")) {
        auto dim = [button, action] { setOpacity(button, action->isEnabled() ? 1.0 : kDimmed); };
        connect(action, &QAction::changed, button, dim);
        // Connecting emits nothing, so the initial state is applied by hand.
        dim();
    }
    return button;
}

QWidget* EditorToolbar::separator(bool tall) {
    auto* line = new QWidget(this);
    line->setObjectName(tall ? QStringLiteral("tallSeparator") : QStringLiteral("separator"));
    line->setFixedSize(1, tall ? 18 : 14);
    // A plain QWidget paints no background of its own; this makes it fill with the Window colour
    // set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::line());
    line->setPalette(palette);
    return line;
}

// The layout starts without a parent; adding it to the constructor's row gives it one. Its spacing
// of 2 keeps a group tighter than the 10 between groups.
QBoxLayout* EditorToolbar::group(const QList<QWidget*>& widgets) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    return layout;
}

} // namespace tarnel
