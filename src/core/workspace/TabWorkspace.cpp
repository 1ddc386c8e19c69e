/*
 * Keeps a list of tabs and the index of the active one in step with a single editor reached
 * through the host. Text leaves the editor through syncEditorToActiveTab() and enters it through
 * loadActiveTabIntoEditor(); moving to another tab means syncing, changing the index, then
 * loading, in that order. Between those moments an edit leaves only a pending source on the active
 * tab, so the editor must go on showing that tab until the source is read or dropped.
 */
#include "core/workspace/TabWorkspace.h"

#include "core/documents/DocumentFile.h"
#include "core/workspace/WelcomeDocument.h"

#include <algorithm>

namespace tarnel {

TabWorkspace::TabWorkspace(TabHost& host) : m_host(host) {}

void TabWorkspace::initialize() {
    m_tabs = {std::make_shared<EditorTab>(WelcomeDocument::text())};
    m_activeTabIndex = 0;
    loadActiveTabIntoEditor();
}

void TabWorkspace::initialize(QList<TabPtr> tabs, int activeIndex) {
    // An empty list has no valid index, and std::clamp() below needs its upper bound, count() - 1,
    // to be at least 0.
    if (tabs.isEmpty()) {
        initialize();
        return;
    }
    m_tabs = std::move(tabs);
    // With three tabs, an index of 7 becomes 2 and -1 becomes 0.
    m_activeTabIndex = std::clamp(activeIndex, 0, count() - 1);
    loadActiveTabIntoEditor();
}

TabWorkspace::TabPtr TabWorkspace::tabAt(int index) const {
    return index >= 0 && index < count() ? m_tabs[index] : nullptr;
}

bool TabWorkspace::isDirty() const {
    const TabPtr tab = activeTab();
    return tab && tab->isChanged();
}

int TabWorkspace::indexOfFile(const QUrl& url) const {
    // The same file reached through a link or another spelling is the same document.
    for (int i = 0; i < count(); ++i) {
        const std::optional<QUrl>& bound = m_tabs[i]->fileURL();
        if (bound && DocumentFile::isSameFile(bound->toLocalFile(), url.toLocalFile())) {
            return i;
        }
    }
    return -1;
}

QStringList TabWorkspace::titles() const {
    QStringList result;
    result.reserve(m_tabs.size());
    for (const TabPtr& tab : m_tabs) {
        result << tab->title();
    }
    return result;
}

// Compares identity, not content, so a tab is found again after others were added or removed
// around it.
int TabWorkspace::indexOf(const EditorTab* tab) const {
    for (int i = 0; i < count(); ++i) {
        if (m_tabs[i].get() == tab) {
            return i;
        }
    }
    return -1;
}

void TabWorkspace::syncEditorToActiveTab() {
    if (const TabPtr tab = activeTab()) {
        // This also drops the pending source and the cached changed state, so the next isChanged()
        // compares the texts afresh.
        tab->setContent(m_host.editorText());
    }
}

void TabWorkspace::editorTextChanged() {
    if (const TabPtr tab = activeTab()) {
        // Every operation that shows another tab syncs this one first, so the editor still holds its text
        // whenever the source is read.
        tab->setPendingContent([this] { return m_host.editorText(); }, m_host.editorDiffersFromSaved(*tab));
    }
}

void TabWorkspace::loadActiveTabIntoEditor() {
    // The assertion is gone in release builds; there the null check below does the guarding.
    Q_ASSERT_X(m_activeTabIndex >= 0 && m_activeTabIndex < count(), "TabWorkspace", "active index in range");
    const TabPtr tab = activeTab();
    if (!tab) {
        return;
    }
    // Raised only around the call that replaces the editor's text, so that this change can be told
    // from typing.
    m_suppressTextObserver = true;
    m_host.showTabInEditor(*tab);
    m_suppressTextObserver = false;
    m_host.updateChrome();
    m_host.refreshPreview();
    reloadTabBar();
}

TabWorkspace::TabPtr TabWorkspace::tabWithId(const QUuid& id) const {
    for (const TabPtr& tab : m_tabs) {
        if (tab->id() == id) {
            return tab;
        }
    }
    return nullptr;
}

void TabWorkspace::reloadTabBar() {
    m_host.reloadTabBar(titles(), m_activeTabIndex);
}

TabWorkspace::TabPtr TabWorkspace::addTab(const QString& content, const std::optional<QUrl>& fileURL) {
    // Must come before the index moves: a source left pending on the old tab would later read the
    // new tab's text.
    syncEditorToActiveTab();
    auto tab = std::make_shared<EditorTab>(content, fileURL);
    m_tabs.append(tab);
    m_activeTabIndex = count() - 1;
    loadActiveTabIntoEditor();
    return tab;
}

void TabWorkspace::selectTab(int index) {
    if (index < 0 || index >= count() || index == m_activeTabIndex) {
        return;
    }
    syncEditorToActiveTab();
    m_activeTabIndex = index;
    loadActiveTabIntoEditor();
    m_host.setStatus(QStringLiteral("已切换到 ") + m_tabs[index]->plainTitle());
    m_host.updateChrome();
    m_host.focusEditor();
}

void TabWorkspace::discardWelcomeTab() {
    if (m_tabs.isEmpty()) {
        return;
    }
    // Only the active tab can have newer text in the editor, so a first tab in the background
    // needs no sync.
    if (m_activeTabIndex == 0) {
        syncEditorToActiveTab();
    }
    const TabPtr first = m_tabs.first();
    // The text is compared too, because an unchanged tab without a file may also be an empty one.
    if (first->fileURL() || first->isChanged() || first->content() != WelcomeDocument::text()) {
        return;
    }
    m_tabs.removeFirst();
    if (m_tabs.isEmpty()) {
        m_tabs.append(std::make_shared<EditorTab>(QString()));
        loadActiveTabIntoEditor();
    } else if (m_activeTabIndex > 0) {
        // The active tab moved one place left, say from 2 to 1, and the editor already shows it,
        // so nothing is loaded.
        --m_activeTabIndex;
    } else {
        // Index 0 now names the former second tab, while the editor still shows the removed one.
        loadActiveTabIntoEditor();
    }
    m_host.forgetTab(first->id());
    reloadTabBar();
    m_host.updateChrome();
}

void TabWorkspace::closeTab(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    if (index == m_activeTabIndex) {
        syncEditorToActiveTab();
    }
    // This shared pointer keeps the tab alive through the question and after its removal, when its
    // id is still needed.
    const TabPtr closing = m_tabs[index];
    if (closing->isChanged()) {
        const bool close =
            m_host.confirm({QStringLiteral("关闭未保存的标签？"),
                            QStringLiteral("「") + closing->plainTitle() + QStringLiteral("」尚未保存。"),
                            {QStringLiteral("关闭"), QStringLiteral("取消")}});
        if (!close) {
            return;
        }
        // The modal question runs an event loop; find the tab again rather than trust the old index.
        index = indexOf(closing.get());
        // The tab was closed while the question was open.
        if (index < 0) {
            return;
        }
    }

    m_tabs.removeAt(index);
    if (m_tabs.isEmpty()) {
        m_tabs.append(std::make_shared<EditorTab>(QString()));
        m_activeTabIndex = 0;
    } else if (m_activeTabIndex >= count()) {
        // With three tabs and the last active, closing index 2 or 0 gives 1 here. Closing 0 with 1
        // active gives 0 below; closing 1 while active keeps 1, now the next tab.
        m_activeTabIndex = count() - 1;
    } else if (index < m_activeTabIndex) {
        --m_activeTabIndex;
    }
    loadActiveTabIntoEditor();
    m_host.forgetTab(closing->id());
    m_host.setStatus(QStringLiteral("已关闭标签页"));
    m_host.updateChrome();
}

// Asks once however many tabs are changed, and discards nothing itself: the answer only tells the
// caller whether to go on.
bool TabWorkspace::confirmDiscardIfNeeded() {
    syncEditorToActiveTab();
    for (const TabPtr& tab : m_tabs) {
        if (tab->isChanged()) {
            return m_host.confirm({QStringLiteral("有未保存的标签页"),
                                   QStringLiteral("继续将丢失未保存的更改。"),
                                   {QStringLiteral("继续"), QStringLiteral("取消")}});
        }
    }
    return true;
}

} // namespace tarnel
