/*
 * Turns a table of command rows into QActions that menus and toolbar can share. The constructor
 * passes each row from definitions() to create(), which configures the action, connects its run
 * function if it has one, and files it both by name and in table order. Rows with a null run
 * function do nothing when triggered until other code finds the action through action() and
 * connects to it. The names are therefore the link between the table and its users, and changing
 * one means changing every lookup of it.
 */
#include "app/commands/CommandActions.h"

#include "app/theme/IconFactory.h"
#include "app/theme/Theme.h"
#ifdef Q_OS_MACOS
#include "platform/MacApplicationHider.h"
#endif

#include <QApplication>
#include <QWidget>

namespace tarnel {

namespace {

// Shared by the table row and setAIBusy, so the tooltip returns to exactly its initial text when a
// completion ends.
const QString kAITooltip = QStringLiteral("AI 补全");
const QString kAIBusyTooltip = QStringLiteral("补全中…");

// Builds a shortcut from Control plus optional further modifiers: ctrl(Qt::Key_S,
// Qt::ShiftModifier) is Ctrl+Shift+S. On macOS Qt maps ControlModifier to the Command key, so one
// table serves both platforms.
QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers extra = {}) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key));
}

// Does nothing when no window of this application is active. The target is whichever window is
// active, so closing or minimising can hit the About window instead of the main one. The parameter
// is a plain function pointer, so the lambdas passed in cannot capture anything.
void withActiveWindow(void (*apply)(QWidget&)) {
    if (QWidget* window = QApplication::activeWindow()) {
        apply(*window);
    }
}

using D = CommandActions::Definition;

// Rows are positional and follow the field order of Definition: name, title, tooltip, symbol, icon
// text, shortcut, menu role, enabled, run. An empty string or an empty shortcut means that
// create() leaves that part out or, for the tooltip, uses the title.
QList<D> definitions() {
    const QString none;
    return {
        // Application
        {"showAbout", "关于 Tarnel", "关于", "info.circle", none, {}, QAction::AboutRole, true, nullptr},
        {"openSettings", "设置…", "设置", "gearshape", none, ctrl(Qt::Key_Comma), QAction::PreferencesRole,
         true, nullptr},
        // macOS hides the application itself; without an application to hide, minimising every window
        // is the closest a Linux desktop allows.
        {"hideApplication", "隐藏 Tarnel", none, none, none, ctrl(Qt::Key_H), QAction::NoRole, true,
         [] {
#ifdef Q_OS_MACOS
             MacApplicationHider::hideApplication();
#else
             for (QWidget* w : QApplication::topLevelWidgets()) {
                 // Hidden windows are skipped because showMinimized would make them appear in the
                 // task bar.
                 if (w->isVisible() && w->isWindow()) {
                     w->showMinimized();
                 }
             }
#endif
         }},
        // Other applications' windows are out of reach on X11 and Wayland.
        {"hideOtherApplications", "隐藏其他", none, none, none, ctrl(Qt::Key_H, Qt::AltModifier),
         QAction::NoRole, false, nullptr},
        {"showAllApplications", "显示全部", none, none, none, {}, QAction::NoRole, false, nullptr},
        // Quitting belongs to the application object, which connects it.
        {"quit", "退出 Tarnel", none, none, none, ctrl(Qt::Key_Q), QAction::QuitRole, true, nullptr},

        // Documents and images
        {"newDocument", "新建", none, "doc.badge.plus", none, ctrl(Qt::Key_N), QAction::NoRole, true,
         nullptr},
        {"openDocument", "打开…", "打开", "folder", none, ctrl(Qt::Key_O), QAction::NoRole, true, nullptr},
        {"saveDocument", "保存", none, "square.and.arrow.down", none, ctrl(Qt::Key_S), QAction::NoRole, true,
         nullptr},
        {"saveDocumentAs", "另存为…", none, none, none, ctrl(Qt::Key_S, Qt::ShiftModifier), QAction::NoRole,
         true, nullptr},
        {"recentFiles", "最近打开", none, none, none, {}, QAction::NoRole, true, nullptr},
        {"exportHtml", "导出 HTML…", none, none, none, ctrl(Qt::Key_E, Qt::ShiftModifier), QAction::NoRole,
         true, nullptr},
        {"insertImage", "插入图片…", "插入图片", "photo", none, ctrl(Qt::Key_I, Qt::ShiftModifier),
         QAction::NoRole, true, nullptr},
        {"closeWindow", "关闭窗口", none, none, none, ctrl(Qt::Key_W), QAction::NoRole, true,
         [] { withActiveWindow([](QWidget& w) { w.close(); }); }},

        // Editing
        {"undo", "撤销", none, none, none, ctrl(Qt::Key_Z), QAction::NoRole, true, nullptr},
        {"redo", "重做", none, none, none, ctrl(Qt::Key_Z, Qt::ShiftModifier), QAction::NoRole, true,
         nullptr},
        {"cut", "剪切", none, none, none, ctrl(Qt::Key_X), QAction::NoRole, true, nullptr},
        {"copy", "拷贝", none, none, none, ctrl(Qt::Key_C), QAction::NoRole, true, nullptr},
        {"copyHtml", "拷贝 HTML", none, none, none, {}, QAction::NoRole, true, nullptr},
        {"pasteSmart", "粘贴", none, none, none, ctrl(Qt::Key_V), QAction::NoRole, true, nullptr},
        {"selectAll", "全选", none, none, none, ctrl(Qt::Key_A), QAction::NoRole, true, nullptr},
        {"showFindBar", "查找…", none, none, none, ctrl(Qt::Key_F), QAction::NoRole, true, nullptr},
        {"findNext", "查找下一个", none, none, none, ctrl(Qt::Key_G), QAction::NoRole, true, nullptr},
        {"findPrevious", "查找上一个", none, none, none, ctrl(Qt::Key_G, Qt::ShiftModifier), QAction::NoRole,
         true, nullptr},
        {"showReplaceBar", "替换…", none, none, none, ctrl(Qt::Key_R), QAction::NoRole, true, nullptr},
        {"aiComplete", "AI 补全", kAITooltip, "wand.and.stars", none, ctrl(Qt::Key_Space, Qt::ShiftModifier),
         QAction::NoRole, true, nullptr},

        // Markdown formatting
        {"bold", "加粗", none, "bold", none, {}, QAction::NoRole, true, nullptr},
        {"italic", "斜体", none, "italic", none, {}, QAction::NoRole, true, nullptr},
        {"heading1", "一级标题", none, none, "H1", {}, QAction::NoRole, true, nullptr},
        {"heading2", "二级标题", none, none, "H2", {}, QAction::NoRole, true, nullptr},
        {"heading3", "三级标题", none, none, "H3", {}, QAction::NoRole, true, nullptr},
        {"bulletList", "无序列表", none, "list.bullet", none, {}, QAction::NoRole, true, nullptr},
        {"numberedList", "有序列表", none, "list.number", none, {}, QAction::NoRole, true, nullptr},
        {"quote", "引用", none, "text.quote", none, {}, QAction::NoRole, true, nullptr},
        {"codeBlock",
         "代码块",
         none,
         "chevron.left.forwardslash.chevron.right",
         none,
         {},
         QAction::NoRole,
         true,
         nullptr},
        {"link", "链接", none, "link", none, {}, QAction::NoRole, true, nullptr},

        // View and window
        {"togglePreview", "切换预览", none, "rectangle.split.2x1", none, ctrl(Qt::Key_P), QAction::NoRole,
         true, nullptr},
        {"minimizeWindow", "最小化", none, none, none, ctrl(Qt::Key_M), QAction::NoRole, true,
         [] { withActiveWindow([](QWidget& w) { w.showMinimized(); }); }},
        {"zoomWindow",
         "缩放",
         none,
         none,
         none,
         {},
         QAction::NoRole,
         true,
         [] { withActiveWindow([](QWidget& w) { w.isMaximized() ? w.showNormal() : w.showMaximized(); }); }},
    };
}

} // namespace

// Creates every action up front, so lookups work as soon as the object exists. The order of the
// rows becomes the order of actions().
CommandActions::CommandActions(QObject* parent) : QObject(parent) {
    for (const Definition& definition : definitions()) {
        create(definition);
    }
}

QAction* CommandActions::create(const Definition& definition) {
    // Checked in debug builds only. With a duplicate name the hash would keep just the later
    // action, while the ordered list would hold both.
    Q_ASSERT_X(!m_byName.contains(definition.name), "CommandActions", "command names are unique");
    // Owned by this object, so the pointers handed out by action() and actions() are valid only as
    // long as it lives.
    auto* action = new QAction(definition.title, this);
    action->setObjectName(definition.name);
    // "openDocument" has its own tooltip "打开", without the menu's ellipsis; "newDocument" has none
    // and shows its title "新建".
    action->setToolTip(definition.toolTip.isEmpty() ? definition.title : definition.toolTip);
    if (!definition.iconText.isEmpty()) {
        action->setIconText(definition.iconText);
    }
    if (!definition.symbol.isEmpty()) {
        // Keeps the symbol's name on the action, since the finished icon no longer tells which
        // symbol it came from.
        action->setProperty("symbol", definition.symbol);
        action->setIcon(IconFactory::icon(definition.symbol, Theme::toolbarIcon()));
        // The menus keep their plain look; the drawings are made for the toolbar.
        action->setIconVisibleInMenu(false);
    }
    if (!definition.shortcut.isEmpty()) {
        action->setShortcut(definition.shortcut);
    }
    // Set for every row, NoRole included: Qt's default role guesses from the text on macOS and
    // could move an item into the application menu.
    action->setMenuRole(definition.role);
    action->setEnabled(definition.enabled);
    if (definition.run != nullptr) {
        // A null run function is left unconnected here. The function takes no arguments, so the
        // checked flag of triggered is dropped.
        connect(action, &QAction::triggered, this, definition.run);
    }
    m_byName.insert(definition.name, action);
    m_ordered.append(action);
    return action;
}

// value() returns a null pointer for an unknown name and adds no entry to the hash.
QAction* CommandActions::action(const QString& name) const {
    return m_byName.value(name);
}

// Changing the one shared action updates every menu and button that shows it, and a disabled
// action ignores its shortcut too. The name must match its table row, because the result of the
// lookup is used without a null check.
void CommandActions::setAIBusy(bool busy) {
    QAction* ai = action(QStringLiteral("aiComplete"));
    ai->setEnabled(!busy);
    ai->setToolTip(busy ? kAIBusyTooltip : kAITooltip);
}

// The leading newline puts the opening fence at the start of a line even when the snippet is
// inserted in the middle of one.
QString CommandActions::codeBlockSnippet() {
    return QStringLiteral("\n```\ncode\n```\n");
}

} // namespace tarnel
