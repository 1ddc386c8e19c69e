#pragma once

#include "app/mainwindow/ShownTabChanges.h"
#include "core/workspace/TabHost.h"

#include <QObject>

class QWidget;

namespace tarnel {

class MarkdownTextView;
class TabSessions;

// The tab model's view of the window: the editor shows each tab in a document of its own, and what
// the model asks of the rest of the window is passed on as signals.
class WorkspaceHost : public QObject, public TabHost {
    Q_OBJECT
public:
    WorkspaceHost(MarkdownTextView& view, TabSessions& sessions, QWidget* window, QObject* parent = nullptr);

    // The model this host serves, once it exists (it is made with its host).
    void attach(const TabWorkspace& workspace) { m_changes.setWorkspace(&workspace); }
    ShownTabChanges& changes() { return m_changes; }

    QString editorText() const override;
    bool editorDiffersFromSaved(const EditorTab& tab) const override;
    void showTabInEditor(const EditorTab& tab) override;
    void forgetTab(const QUuid& id) override;
    void setStatus(const QString& message) override { Q_EMIT statusChanged(message); }
    void updateChrome() override { Q_EMIT chromeChanged(); }
    void refreshPreview() override { Q_EMIT previewWanted(); }
    void reloadTabBar(const QStringList& titles, int activeIndex) override {
        Q_EMIT tabBarChanged(titles, activeIndex);
    }
    bool confirm(const ConfirmationPrompt& prompt) override;
    void focusEditor() override;

Q_SIGNALS:
    void statusChanged(const QString& message);
    void chromeChanged();
    void previewWanted();
    void tabBarChanged(const QStringList& titles, int activeIndex);
    // The tab's session is gone.
    void tabForgotten(const QUuid& id);

private:
    MarkdownTextView& m_view;
    TabSessions& m_sessions;
    QWidget* m_window;
    ShownTabChanges m_changes;
};

} // namespace tarnel
