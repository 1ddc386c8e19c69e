#pragma once

#include "core/completion/DeepSeekService.h"

#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class QTextCursor;

namespace tarnel {

struct AppSettings;
class ApiKeyKeeper;
class CompletionResult;
class MarkdownTextView;
class TabSessions;
class TabWorkspace;
class TextEditing;

// One AI completion at a time: asked for at the caret of the shown tab, sent once the stored key is
// here, and inserted where it was asked for in that tab's own document, however the tabs changed.
class CompletionSession : public QObject {
    Q_OBJECT
public:
    CompletionSession(const AppSettings& settings, ApiKeyKeeper& keys, MarkdownTextView& view,
                      const TabWorkspace& workspace, const TabSessions& sessions, TextEditing& editing,
                      DeepSeekService::Limits limits, QObject* parent = nullptr);

    bool isBusy() const { return m_busy; }
    // Continues the text at the caret; without a key the settings are asked for.
    void start();
    // A completion asked for while the stored key was still on its way goes on (or stops) once it is here.
    void resumeWaiting();

Q_SIGNALS:
    void busyChanged(bool busy);
    void statusChanged(const QString& message);
    // There is no key: the user is to give one in the settings.
    void settingsWanted();

private:
    struct Waiting {
        QUuid tab;
        std::shared_ptr<QTextCursor> target;
    };

    // Sends the request for the text of `target`'s document, split at `target`.
    void request(const QUuid& tab, const std::shared_ptr<QTextCursor>& target);
    void finished(const CompletionResult& result, const QUuid& tab, const QTextCursor& target);
    void stop(const QString& status);
    void setBusy(bool busy);

    const AppSettings& m_settings;
    ApiKeyKeeper& m_keys;
    MarkdownTextView& m_view;
    const TabWorkspace& m_workspace;
    const TabSessions& m_sessions;
    TextEditing& m_editing;
    DeepSeekService::Limits m_limits;
    bool m_busy = false;
    std::optional<Waiting> m_waiting;
};

} // namespace tarnel
