/*
 * Takes one AI completion from the caret to the inserted text. A start raises the busy flag and
 * either sends the request or parks it until the stored key has loaded, when resumeWaiting picks
 * it up. Both routes meet in request, whose callback ends in finished. The flag falls again in
 * finished or stop, so a path that raised it has to reach one of the two. Tab id and cursor travel
 * together, because either can be stale when the answer arrives.
 */
#include "app/mainwindow/CompletionSession.h"

#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/TabSessions.h"
#include "app/mainwindow/TextEditing.h"
#include "core/completion/CompletionResult.h"
#include "core/settings/ApiKeyKeeper.h"
#include "core/settings/AppSettings.h"
#include "core/workspace/TabWorkspace.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

namespace tarnel {

CompletionSession::CompletionSession(const AppSettings& settings, ApiKeyKeeper& keys, MarkdownTextView& view,
                                     const TabWorkspace& workspace, const TabSessions& sessions,
                                     TextEditing& editing, DeepSeekService::Limits limits, QObject* parent)
    : QObject(parent), m_settings(settings), m_keys(keys), m_view(view), m_workspace(workspace),
      m_sessions(sessions), m_editing(editing), m_limits(limits) {}

void CompletionSession::setBusy(bool busy) {
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void CompletionSession::start() {
    if (m_busy) {
        return;
    }
    // A stored key still on its way (the keyring may be asking for its password) is waited for.
    const bool keyComing = m_keys.isLoading();
    // With no key and none loading there is nothing to wait for, so this returns before the busy
    // flag is raised. A key made of blanks counts as none.
    if (m_settings.deepseekApiKey.trimmed().isEmpty() && !keyComing) {
        Q_EMIT settingsWanted();
        Q_EMIT statusChanged(QStringLiteral("请先配置 DeepSeek API Key"));
        return;
    }
    setBusy(true);
    Q_EMIT statusChanged(QStringLiteral("正在请求 DeepSeek 补全…"));

    // The answer belongs to the document it was asked for, at a point that follows later edits
    // there; it is never spliced into another tab that happens to be shown when it arrives.
    auto target = std::make_shared<QTextCursor>(m_view.document());
    // With a selection the text goes in after its end. The cursor moves with edits made before it:
    // set at 10, it stands at 13 once three characters are typed at the start.
    target->setPosition(m_view.documentPosition(m_view.selectedRange().end()));
    if (m_settings.deepseekApiKey.trimmed().isEmpty()) {
        // Busy stays set while the request is parked, so a second start is refused and at most one
        // request waits.
        m_waiting = Waiting{m_sessions.shown(), target};
        return;
    }
    request(m_sessions.shown(), target);
}

void CompletionSession::request(const QUuid& tab, const std::shared_ptr<QTextCursor>& target) {
    const QString text = EditorDocumentText::text(*target->document());
    // The cursor counts in document positions, so the point is converted before the text is split:
    // "abcd" with the point at 2 is sent as "ab" and "cd".
    const qsizetype insertionPoint = EditorPieces::toText(*target->document(), target->position());
    // The guarded pointer turns an answer that outlives this session into a no-op.
    auto done = [self = QPointer(this), tab, target](const CompletionResult& result) {
        if (self) {
            self->finished(result, tab, *target);
        }
    };
    DeepSeekService::complete(m_settings, text.left(insertionPoint), text.mid(insertionPoint), done,
                              m_limits);
}

void CompletionSession::resumeWaiting() {
    if (!m_waiting || m_keys.isLoading()) {
        return;
    }
    // Emptied before anything is sent or emitted, so a repeated call finds nothing waiting and
    // cannot send the request twice.
    const Waiting waiting = *std::exchange(m_waiting, std::nullopt);
    if (m_settings.deepseekApiKey.trimmed().isEmpty()) {
        stop(QStringLiteral("请先配置 DeepSeek API Key"));
        Q_EMIT settingsWanted();
        return;
    }
    // The cursor turns null when its document is deleted; the lookup by id covers a tab that is
    // gone while its document still exists.
    if (waiting.target->isNull() || !m_workspace.tabWithId(waiting.tab)) {
        stop(QStringLiteral("AI 补全结果未插入：标签页已关闭"));
        return;
    }
    request(waiting.tab, waiting.target);
}

void CompletionSession::stop(const QString& status) {
    setBusy(false);
    Q_EMIT statusChanged(status);
}

void CompletionSession::finished(const CompletionResult& result, const QUuid& tab,
                                 const QTextCursor& target) {
    setBusy(false);
    if (!result.isSuccess()) {
        Q_EMIT statusChanged(result.errorDescription());
        return;
    }
    const TabWorkspace::TabPtr owner = m_workspace.tabWithId(tab);
    if (target.isNull() || !owner) {
        Q_EMIT statusChanged(QStringLiteral("AI 补全结果未插入：标签页已关闭"));
        return;
    }
    if (target.document() == m_view.document()) {
        m_editing.insertText(result.text(), m_view.textPosition(target.position()));
    } else {
        // A background tab: edit its own document (one undo step there) and keep the tab in step.
        QTextCursor cursor(target);
        cursor.insertText(EditorDocumentText::toDocument(result.text()));
        owner->setContent(EditorPieces::text(*target.document()));
    }
    Q_EMIT statusChanged(QStringLiteral("AI 补全完成"));
}

} // namespace tarnel
