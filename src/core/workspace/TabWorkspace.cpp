#include "core/workspace/TabWorkspace.h"

#include "core/documents/DocumentFile.h"

#include "core/workspace/WelcomeDocument.h"

namespace tarnel {

TabWorkspace::TabWorkspace(TabHost& host) : host_(host) {}

void TabWorkspace::initialize() {
    tabs_ = {std::make_shared<EditorTab>(WelcomeDocument::text())};
    activeTabIndex_ = 0;
    loadActiveTabIntoEditor(false);
}

TabWorkspace::TabPtr TabWorkspace::tabAt(int index) const {
    return index >= 0 && index < count() ? tabs_[index] : nullptr;
}

bool TabWorkspace::isDirty() const {
    const TabPtr tab = activeTab();
    return tab && tab->isChanged();
}

int TabWorkspace::indexOfFile(const QUrl& url) const {
    // The same file reached through a link or another spelling is the same document.
    for (int i = 0; i < count(); ++i) {
        const std::optional<QUrl>& bound = tabs_[i]->fileURL();
        if (bound && DocumentFile::isSameFile(bound->toLocalFile(), url.toLocalFile())) {
            return i;
        }
    }
    return -1;
}

QStringList TabWorkspace::titles() const {
    QStringList result;
    result.reserve(tabs_.size());
    for (const TabPtr& tab : tabs_) {
        result << tab->title();
    }
    return result;
}

int TabWorkspace::indexOf(const EditorTab* tab) const {
    for (int i = 0; i < count(); ++i) {
        if (tabs_[i].get() == tab) {
            return i;
        }
    }
    return -1;
}

void TabWorkspace::syncEditorToActiveTab() {
    if (const TabPtr tab = activeTab()) {
        tab->setContent(host_.editorText());
    }
}

void TabWorkspace::loadActiveTabIntoEditor(bool /*resetPreview*/) {
    const TabPtr tab = activeTab();
    if (!tab) {
        return;
    }
    suppressTextObserver_ = true;
    host_.showTabInEditor(*tab);
    suppressTextObserver_ = false;
    host_.updateChrome();
    host_.refreshPreview();
    reloadTabBar();
}

void TabWorkspace::reloadTabBar() {
    host_.reloadTabBar(titles(), activeTabIndex_);
}

TabWorkspace::TabPtr TabWorkspace::addTab(const QString& content, const std::optional<QUrl>& fileURL,
                                          bool /*markSaved*/, bool /*activate*/) {
    syncEditorToActiveTab();
    auto tab = std::make_shared<EditorTab>(content, fileURL);
    tabs_.append(tab);
    activeTabIndex_ = count() - 1;
    loadActiveTabIntoEditor(true);
    return tab;
}

void TabWorkspace::selectTab(int index) {
    if (index < 0 || index >= count() || index == activeTabIndex_) {
        return;
    }
    syncEditorToActiveTab();
    activeTabIndex_ = index;
    loadActiveTabIntoEditor(true);
    host_.setStatus(QStringLiteral("已切换到 ") + tabs_[index]->plainTitle());
    host_.updateChrome();
    host_.focusEditor();
}

void TabWorkspace::closeTab(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    if (index == activeTabIndex_) {
        syncEditorToActiveTab();
    }
    const TabPtr closing = tabs_[index];
    if (closing->isChanged()) {
        const bool close =
            host_.confirm({QStringLiteral("关闭未保存的标签？"),
                           QStringLiteral("「") + closing->plainTitle() + QStringLiteral("」尚未保存。"),
                           {QStringLiteral("关闭"), QStringLiteral("取消")}});
        if (!close) {
            return;
        }
        // The modal question runs an event loop; find the tab again rather than trust the old index.
        index = indexOf(closing.get());
        if (index < 0) {
            return;
        }
    }

    tabs_.removeAt(index);
    if (tabs_.isEmpty()) {
        tabs_.append(std::make_shared<EditorTab>(QString()));
        activeTabIndex_ = 0;
    } else if (activeTabIndex_ >= count()) {
        activeTabIndex_ = count() - 1;
    } else if (index < activeTabIndex_) {
        --activeTabIndex_;
    }
    loadActiveTabIntoEditor(true);
    host_.forgetTab(closing->id());
    host_.setStatus(QStringLiteral("已关闭标签页"));
    host_.updateChrome();
}

bool TabWorkspace::confirmDiscardIfNeeded() {
    syncEditorToActiveTab();
    for (const TabPtr& tab : tabs_) {
        if (tab->isChanged()) {
            return host_.confirm({QStringLiteral("有未保存的标签页"),
                                  QStringLiteral("继续将丢失未保存的更改。"),
                                  {QStringLiteral("继续"), QStringLiteral("取消")}});
        }
    }
    return true;
}

} // namespace tarnel
