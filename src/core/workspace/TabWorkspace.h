#pragma once

#include "core/workspace/EditorTab.h"
#include "core/workspace/TabHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace tarnel {

// The open documents in tab-bar order, the active one among them, and the operations that move text
// between the editor and the tabs. Everything outside the model is reached through the host.
//
// Once initialize() has run there is always at least one tab and the active index is valid.
class TabWorkspace {
public:
    using TabPtr = std::shared_ptr<EditorTab>;

    explicit TabWorkspace(TabHost& host);
    TabWorkspace(const TabWorkspace&) = delete;
    TabWorkspace& operator=(const TabWorkspace&) = delete;

    // The first tab of a launch: the welcome document, no file, unchanged, loaded into the editor.
    // Separate from construction so the host can finish building its views first.
    void initialize();
    // The first tabs of a launch that restores an earlier one: these tabs, that one active (clamped
    // into range), loaded into the editor. An empty list is the same as initialize().
    void initialize(QList<TabPtr> tabs, int activeIndex);

    const QList<TabPtr>& tabs() const { return m_tabs; }
    int count() const { return int(m_tabs.size()); }
    // Null when the index is out of range.
    TabPtr tabAt(int index) const;
    int activeTabIndex() const { return m_activeTabIndex; }
    TabPtr activeTab() const { return tabAt(m_activeTabIndex); }
    // The open tab with this id; null when it was closed.
    TabPtr tabWithId(const QUuid& id) const;
    // The active tab exists and is changed.
    bool isDirty() const;
    // First tab bound to the same file as this URL (through links and other spellings too), or -1.
    int indexOfFile(const QUrl& url) const;
    QStringList titles() const;

    // Set while the model replaces the editor text itself: the editor's change handler must then
    // ignore the change.
    bool suppressTextObserver() const { return m_suppressTextObserver; }

    // Copy the editor's text into the active tab; nothing else.
    void syncEditorToActiveTab();
    // After an edit: the active tab's text is the editor's from now on, read only when it is needed, and
    // whether it is changed is known at once.
    void editorTextChanged();
    // Show the active tab in the editor, then refresh the chrome, the preview and the tab bar.
    void loadActiveTabIntoEditor();
    void reloadTabBar();

    // Append an unchanged tab and make it active, after saving the editor text into the tab being
    // left. Sets no status.
    TabPtr addTab(const QString& content, const std::optional<QUrl>& fileURL);
    // Switch to another tab; out-of-range indexes and the active index are ignored.
    void selectTab(int index);
    // Once the documents a launch was given are open: the first tab goes when it is still the untouched
    // welcome tab (an empty tab takes its place when it is the only one). Never asks; sets no status.
    void discardWelcomeTab();
    // Close a tab, asking first when it is changed; closing the last tab leaves one empty tab.
    void closeTab(int index);
    // Before the window closes: true when no tab is changed or the user agrees to lose the changes.
    bool confirmDiscardIfNeeded();

private:
    int indexOf(const EditorTab* tab) const;

    TabHost& m_host;
    QList<TabPtr> m_tabs;
    int m_activeTabIndex = 0;
    bool m_suppressTextObserver = false;
};

} // namespace tarnel
