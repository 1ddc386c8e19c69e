/*
 * Rebuilds the window's title, counters and tab strip from the workspace, the settings and the
 * text view at each update, keeping no state of its own between calls. The message field is
 * separate: only setStatus writes it, so an update leaves the last message standing.
 */
#include "app/mainwindow/WindowChrome.h"

#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindow.h"
#include "app/tabbar/TabBarView.h"
#include "core/settings/AppSettings.h"
#include "core/workspace/TabWorkspace.h"

#include <QLabel>

namespace tarnel {

// The widget pointers are copied, but the window, workspace and settings are held by reference and
// must outlive this object.
WindowChrome::WindowChrome(MainWindow& window, const MainWindowWidgets& widgets,
                           const TabWorkspace& workspace, const AppSettings& settings, QObject* parent)
    : QObject(parent), m_window(window), m_widgets(widgets), m_workspace(workspace), m_settings(settings) {}

void WindowChrome::setStatus(const QString& message) {
    m_widgets.statusLabel->setText(message);
}

void WindowChrome::update() {
    const TabWorkspace::TabPtr tab = m_workspace.activeTab();
    // No active tab, or one without a file, gets the placeholder name.
    const QString name =
        (tab && tab->fileURL()) ? EditorTab::lastPathComponent(*tab->fileURL()) : QStringLiteral("未命名.md");
    const QString subtitle = m_workspace.isDirty() ? name + QStringLiteral(" · 已编辑") : name;
    m_window.setProperty("subtitle", subtitle);
#ifdef Q_OS_MACOS
    m_window.setWindowTitle(QStringLiteral("Tarnel"));
#else
    // Other desktops show no subtitle: the document goes into the title, before the application.
    m_window.setWindowTitle(subtitle + QStringLiteral(" — Tarnel"));
#endif
    // A key of nothing but spaces counts as not configured.
    const bool configured = !m_settings.deepseekApiKey.trimmed().isEmpty();
    m_widgets.metaLabel->setText(
        QString::number(m_widgets.textView->characterCount()) + QStringLiteral(" 字符 · ") +
        QString::number(m_workspace.tabs().size()) + QStringLiteral(" 标签 · ") +
        (configured ? QStringLiteral("DeepSeek 已配置") : QStringLiteral("DeepSeek 未配置")));
    m_widgets.tabBar->reload(m_workspace.titles(), m_workspace.activeTabIndex());
    // Emitted last, so directly connected slots find the labels and the tab strip already renewed.
    Q_EMIT updated();
}

} // namespace tarnel
