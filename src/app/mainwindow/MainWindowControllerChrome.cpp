// Chrome: titles, toolbar state, the status fields and the reaction to every edit.
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/TabJournal.h"
#include "app/tabbar/TabBarView.h"
#include "app/toolbar/EditorToolbar.h"

#include <QFileInfo>
#include <QLabel>

namespace tarnel {

void MainWindowController::setStatus(const QString& message) {
    m_statusLabel->setText(message);
}

void MainWindowController::updateChrome() {
    const TabWorkspace::TabPtr tab = m_workspace->activeTab();
    const QString name =
        (tab && tab->fileURL()) ? EditorTab::lastPathComponent(*tab->fileURL()) : QStringLiteral("未命名.md");
    const QString subtitle = m_workspace->isDirty() ? name + QStringLiteral(" · 已编辑") : name;
    m_window->setProperty("subtitle", subtitle);
#ifdef Q_OS_MACOS
    m_window->setWindowTitle(QStringLiteral("Tarnel"));
#else
    // Other desktops show no subtitle: the document goes into the title, before the application.
    m_window->setWindowTitle(subtitle + QStringLiteral(" — Tarnel"));
#endif
    m_editorToolbar->setPreviewVisible(m_previewVisible);

    const bool configured = !m_settings.deepseekApiKey.trimmed().isEmpty();
    m_metaLabel->setText(
        QString::number(m_textView->characterCount()) + QStringLiteral(" 字符 · ") +
        QString::number(m_workspace->tabs().size()) + QStringLiteral(" 标签 · ") +
        (configured ? QStringLiteral("DeepSeek 已配置") : QStringLiteral("DeepSeek 未配置")));
    m_workspace->reloadTabBar();
    if (m_journal) {
        m_journal->layoutMayHaveChanged();
    }
}

void MainWindowController::reloadTabBar(const QStringList& titles, int activeIndex) {
    m_tabBar->reload(titles, activeIndex);
}

void MainWindowController::textDidChange() {
    if (m_workspace->suppressTextObserver()) {
        return;
    }
    m_workspace->editorTextChanged();
    journalEdit();
    updateChrome();
    // Every edit moves the refresh 0.2 s past the latest one.
    m_previewTimer.start();
}

} // namespace tarnel
