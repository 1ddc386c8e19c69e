#pragma once

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QObject>

namespace tarnel {

// Every command of the main window as one QAction (title, shortcut, icon, tooltip, enabled state),
// created once and shared by the menu bar and the toolbar. The menus and the toolbar only lay the
// actions out; the window's own commands are connected by the window controller, those that act on
// whichever window is active run from here.
class CommandActions : public QObject {
    Q_OBJECT
public:
    // One row per command. To add a command, add a row to the table in the source file and put its
    // name into the menu or toolbar layout that should show it.
    struct Definition {
        QString name;     // the action's object name, used to look it up
        QString title;    // menu text
        QString toolTip;  // toolbar tooltip and accessible name; empty means the title
        QString symbol;   // toolbar icon symbol (see IconFactory); empty for none
        QString iconText; // the text a text-only toolbar button shows
        QKeySequence shortcut;
        QAction::MenuRole role = QAction::NoRole;
        bool enabled = true;
        void (*run)() = nullptr; // null: the owner connects the action itself
    };

    // Until the owner connects them, the window's commands can be triggered but run nothing (views' tests).
    explicit CommandActions(QObject* parent = nullptr);

    // The action of the given name ("newDocument", "undo", "togglePreview", …); null when unknown.
    QAction* action(const QString& name) const;
    QList<QAction*> actions() const { return m_ordered; }

    // While a completion runs its command is unavailable everywhere and says so in its tooltip.
    void setAIBusy(bool busy);

    // The code block the code command inserts: "\n```\ncode\n```\n".
    static QString codeBlockSnippet();

private:
    QAction* create(const Definition& definition);

    QHash<QString, QAction*> m_byName;
    QList<QAction*> m_ordered;
};

} // namespace tarnel
