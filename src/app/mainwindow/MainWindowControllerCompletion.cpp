// AI completion: continuing the text at the cursor with the completion service's answer.
#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/CommandActions.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/completion/CompletionResult.h"
#include "core/completion/DeepSeekService.h"
#include "core/settings/ApiKeyKeeper.h"

#include <QTextCursor>
#include <QTextDocument>
#include <utility>

namespace tarnel {

void MainWindowController::aiComplete() {
    if (m_aiBusy) {
        return;
    }
    // A stored key still on its way (the keyring may be asking for its password) is waited for.
    const bool keyComing = m_apiKeys->isLoading();
    if (m_settings.deepseekApiKey.trimmed().isEmpty() && !keyComing) {
        openSettings();
        setStatus(QStringLiteral("请先配置 DeepSeek API Key"));
        updateChrome();
        return;
    }
    m_aiBusy = true;
    m_commandActions->setAIBusy(true);
    setStatus(QStringLiteral("正在请求 DeepSeek 补全…"));
    updateChrome();

    // The answer belongs to the document it was asked for, at a point that follows later edits
    // there; it is never spliced into another tab that happens to be shown when it arrives.
    auto target = std::make_shared<QTextCursor>(m_textView->document());
    target->setPosition(m_textView->documentPosition(m_textView->selectedRange().end()));
    if (m_settings.deepseekApiKey.trimmed().isEmpty()) {
        m_waitingCompletion = WaitingCompletion{m_shownTab, target};
        return;
    }
    requestCompletion(m_shownTab, target);
}

void MainWindowController::requestCompletion(const QUuid& tab, const std::shared_ptr<QTextCursor>& target) {
    const QString text = EditorDocumentText::text(*target->document());
    const qsizetype insertionPoint = EditorPieces::toText(*target->document(), target->position());
    auto finished = [self = QPointer(this), tab, target](const CompletionResult& result) {
        if (self) {
            self->completionDidFinish(result, tab, *target);
        }
    };
    DeepSeekService::complete(m_settings, text.left(insertionPoint), text.mid(insertionPoint), finished,
                              m_services.completionLimits.value_or(DeepSeekService::Limits{}));
}

void MainWindowController::resumeWaitingCompletion() {
    if (!m_waitingCompletion || m_apiKeys->isLoading()) {
        return;
    }
    const WaitingCompletion waiting = *std::exchange(m_waitingCompletion, std::nullopt);
    if (m_settings.deepseekApiKey.trimmed().isEmpty()) {
        stopCompletion(QStringLiteral("请先配置 DeepSeek API Key"));
        openSettings();
        return;
    }
    if (waiting.target->isNull() || !tabWithId(waiting.tab)) {
        stopCompletion(QStringLiteral("AI 补全结果未插入：标签页已关闭"));
        return;
    }
    requestCompletion(waiting.tab, waiting.target);
}

void MainWindowController::stopCompletion(const QString& status) {
    m_aiBusy = false;
    m_commandActions->setAIBusy(false);
    setStatus(status);
    updateChrome();
}

void MainWindowController::completionDidFinish(const CompletionResult& result, const QUuid& tab,
                                               const QTextCursor& target) {
    m_aiBusy = false;
    m_commandActions->setAIBusy(false);
    if (!result.isSuccess()) {
        setStatus(result.errorDescription());
        updateChrome();
        return;
    }
    const TabWorkspace::TabPtr owner = tabWithId(tab);
    if (target.isNull() || !owner) {
        setStatus(QStringLiteral("AI 补全结果未插入：标签页已关闭"));
        updateChrome();
        return;
    }
    if (target.document() == m_textView->document()) {
        insertText(result.text(), m_textView->textPosition(target.position()));
    } else {
        // A background tab: edit its own document (one undo step there) and keep the tab in step.
        QTextCursor cursor(target);
        cursor.insertText(EditorDocumentText::toDocument(result.text()));
        owner->setContent(EditorPieces::text(*target.document()));
    }
    setStatus(QStringLiteral("AI 补全完成"));
    updateChrome();
}

TabWorkspace::TabPtr MainWindowController::tabWithId(const QUuid& id) const {
    for (const TabWorkspace::TabPtr& tab : m_workspace->tabs()) {
        if (tab->id() == id) {
            return tab;
        }
    }
    return nullptr;
}

} // namespace tarnel
