/*
 * Builds the bar with its search row and optional replace row, and turns typing, clicks and keys
 * into signals; it does no searching or replacing itself. EditorFind listens to those signals,
 * reads the fields back through query() and replacement(), and returns the result as the count
 * text. Keys reach the bar in two ways: the event filter sees them before either field does, and
 * keyPressEvent takes those delivered to the bar itself. The replace row and its toggle button
 * must agree, so both are set together in setReplaceRowVisible.
 */
#include "app/find/FindBar.h"

#include "app/theme/Theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace tarnel {

namespace {

constexpr int kRowHeight = 34;
constexpr int kFieldWidth = 240;
constexpr int kCountWidth = 64;

QFont barFont(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

// Both fields share one fixed width, so what follows them starts at a similar place in either row.
QLineEdit* field(const QString& placeholder, const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(false);
    edit->setFont(barFont(13));
    edit->setFixedWidth(kFieldWidth);
    return edit;
}

// Key_Enter is the keypad's key, Key_Return the main one.
bool isReturn(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("findBar"));
    // A plain child widget does not fill its own background; without this the palette's Window
    // colour below would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::panel());
    setPalette(colours);
    // One sheet for the whole bar: white fields with a thin grey frame that turns black with focus,
    // flat buttons that darken while hovered, pressed or switched on.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 5px; padding: 2px 6px; }"
                                 "QLineEdit:focus { border-color: %2; }")
                      .arg(Theme::background().name(), Theme::text().name(), Theme::line().name()) +
                  Theme::flatButtonStyleSheet(QStringLiteral("QPushButton"), 5) +
                  QStringLiteral("QPushButton { padding: 3px 8px; }"
                                 "QPushButton:checked { background: rgba(0, 0, 0, 31); }"));

    m_searchField = field(QStringLiteral("查找"), "findField", this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setFont(barFont(12));
    // The fixed width keeps the buttons to the right from shifting as the text goes from empty to
    // something like "3/120".
    m_count->setFixedWidth(kCountWidth);
    Theme::setTextTint(m_count, Theme::muted());
    QPushButton* previous = button(QStringLiteral("上一个"), "findPrevious");
    QPushButton* next = button(QStringLiteral("下一个"), "findNext");
    m_caseToggle = button(QStringLiteral("区分大小写"), "findCaseSensitive");
    m_caseToggle->setCheckable(true);
    m_replaceToggle = button(QStringLiteral("替换…"), "findShowReplace");
    m_replaceToggle->setCheckable(true);

    m_replaceRow = new QWidget(this);
    m_replaceRow->setObjectName(QStringLiteral("replaceRow"));
    m_replaceField = field(QStringLiteral("替换为"), "replaceField", m_replaceRow);
    // Created as children of the bar; adding them to the replace row's layout makes them children
    // of that row, so they hide and show with it.
    QPushButton* replaceOne = button(QStringLiteral("替换"), "replaceOne");
    QPushButton* replaceAll = button(QStringLiteral("全部替换"), "replaceAll");

    auto* findRow = new QHBoxLayout;
    findRow->setContentsMargins(12, 0, 12, 0);
    findRow->setSpacing(6);
    findRow->addWidget(m_searchField);
    findRow->addWidget(m_count);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(m_caseToggle);
    findRow->addStretch(1);
    findRow->addWidget(m_replaceToggle);

    auto* replaceLayout = new QHBoxLayout(m_replaceRow);
    replaceLayout->setContentsMargins(12, 0, 12, 0);
    replaceLayout->setSpacing(6);
    replaceLayout->addWidget(m_replaceField);
    // Takes up the width the count label has in the row above, so the buttons start roughly below
    // the step buttons.
    replaceLayout->addSpacing(kCountWidth);
    replaceLayout->addWidget(replaceOne);
    replaceLayout->addWidget(replaceAll);
    replaceLayout->addStretch(1);
    m_replaceRow->setFixedHeight(kRowHeight - 4);

    auto* column = new QVBoxLayout(this);
    // The top pixel stays free of child widgets, because paintEvent draws the hairline there and
    // children paint over their parent.
    column->setContentsMargins(0, 1, 0, 4);
    column->setSpacing(0);
    auto* findRowHolder = new QWidget(this);
    findRowHolder->setFixedHeight(kRowHeight);
    findRowHolder->setLayout(findRow);
    column->addWidget(findRowHolder);
    column->addWidget(m_replaceRow);
    m_replaceRow->hide();

    // textChanged also fires for text set by the program, so setSearchText starts a search just as
    // typing does.
    connect(m_searchField, &QLineEdit::textChanged, this, &FindBar::queryChanged);
    connect(m_caseToggle, &QPushButton::toggled, this, &FindBar::queryChanged);
    connect(previous, &QPushButton::clicked, this, &FindBar::previousRequested);
    connect(next, &QPushButton::clicked, this, &FindBar::nextRequested);
    // Runs when the button is toggled by the user; setReplaceRowVisible blocks the button's
    // signals, so opening the row from code leaves the focus to the caller.
    connect(m_replaceToggle, &QPushButton::toggled, this, [this](bool on) {
        setReplaceRowVisible(on);
        if (on) {
            m_replaceField->setFocus();
        }
    });
    connect(replaceOne, &QPushButton::clicked, this, &FindBar::replaceRequested);
    connect(replaceAll, &QPushButton::clicked, this, &FindBar::replaceAllRequested);
    m_searchField->installEventFilter(this);
    m_replaceField->installEventFilter(this);
}

QPushButton* FindBar::button(const QString& title, const char* name) {
    auto* push = new QPushButton(title, this);
    push->setObjectName(QString::fromLatin1(name));
    push->setFont(barFont(12));
    // A click leaves the focus in the field being typed in, so Return and Escape go on working
    // there.
    push->setFocusPolicy(Qt::NoFocus);
    push->setCursor(Qt::PointingHandCursor);
    Theme::setTextTint(push, Theme::toolbarIcon());
    return push;
}

SearchQuery FindBar::query() const {
    return {m_searchField->text(), m_caseToggle->isChecked()};
}

// Emits queryChanged only if the text differs from what the field holds; setting the same text
// again starts no search.
void FindBar::setSearchText(const QString& text) {
    m_searchField->setText(text);
}

QString FindBar::replacement() const {
    return m_replaceField->text();
}

void FindBar::setReplaceRowVisible(bool visible) {
    m_replaceRow->setVisible(visible);
    // Without the blocker, setChecked would emit toggled, which would call back into this method
    // and move the focus to the replace field.
    const QSignalBlocker quiet(m_replaceToggle);
    m_replaceToggle->setChecked(visible);
}

bool FindBar::isReplaceRowVisible() const {
    // isHidden tells the row's own state, so a row left open still counts as visible while the
    // whole bar is hidden.
    return !m_replaceRow->isHidden();
}

void FindBar::focusSearchField() {
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next key typed replaces it.
    m_searchField->selectAll();
}

void FindBar::focusReplaceField() {
    m_replaceField->setFocus(Qt::ShortcutFocusReason);
    m_replaceField->selectAll();
}

void FindBar::setCountText(const QString& text) {
    m_count->setText(text);
}

// Return steps through the matches (Shift+Return backwards) in the search field and replaces in the
// replace field; Escape anywhere in the bar closes it.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        Q_EMIT closeRequested();
        return true;
    }
    // Keypad Enter arrives with KeypadModifier set, so that flag is let through along with Shift.
    // Ctrl+Return leaves the Ctrl bit after the mask and goes on to the field.
    if (!isReturn(key) || (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        return QWidget::eventFilter(watched, event);
    }
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    // Shift is not looked at here: in the replace field Shift+Return replaces too.
    if (watched == m_replaceField) {
        Q_EMIT replaceRequested();
    } else if (shift) {
        Q_EMIT previousRequested();
    } else {
        Q_EMIT nextRequested();
    }
    // Returning true keeps the key from the field, which would otherwise handle Return as well.
    return true;
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        // Leaving without the base call keeps the event accepted, so Escape does not travel on to
        // the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

// A hairline along the top separates the bar from the text above it.
void FindBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), Theme::line());
}

} // namespace tarnel
