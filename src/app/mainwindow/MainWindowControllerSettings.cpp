// Settings: the settings window and applying saved settings to the open window.
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/settings/SettingsWindowController.h"
#include "core/settings/PreferencesStore.h"

namespace tarnel {

void MainWindowController::openSettings() {
    if (!m_settingsWC) {
        m_settingsWC =
            std::make_unique<SettingsWindowController>(m_settings, *m_services.preferences, *m_apiKeys);
        m_settingsWC->setDelegate(this, this);
    }
    m_settingsWC->show(m_settings);
}

void MainWindowController::settingsDidSave(const AppSettings& settings, bool stored) {
    m_settings = settings;
    m_textView->setEditorFontSize(m_settings.fontSize);
    if (m_settings.previewEnabled != m_previewVisible) {
        m_previewVisible = m_settings.previewEnabled;
        updatePreviewVisibility();
        // Edits made while the preview was hidden were never rendered.
        if (m_previewVisible) {
            refreshPreview();
        }
    }
    setStatus(stored ? QStringLiteral("设置已保存")
                     : QStringLiteral("设置保存失败：") + m_services.preferences->name());
    updateChrome();
    resumeWaitingCompletion();
}

} // namespace tarnel
