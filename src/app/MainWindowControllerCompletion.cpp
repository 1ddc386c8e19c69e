// AI completion: continuing the text at the cursor with the completion service's answer.
#include "app/EditorToolbar.h"
#include "app/MainWindowController.h"
#include "app/MarkdownTextView.h"
#include "core/CompletionResult.h"
#include "core/DeepSeekService.h"

namespace tarnel {

// Sends the text around the cursor to DeepSeek and inserts the answer where the selection ended
// when the request began. aiComplete sets m_aiBusy, and completionDidFinish clears it before
// looking at the result, so success and failure alike allow the next request.
void MainWindowController::aiComplete() {
    if (m_aiBusy) {
        return;
    }
    if (m_settings.deepseekApiKey.trimmed().isEmpty()) {
        openSettings();
        setStatus(QStringLiteral("请先配置 DeepSeek API Key"));
        updateChrome();
        return;
    }
    const QString text = m_textView->text();
    const TextRange selection = m_textView->selectedRange();
    const qsizetype insertionPoint = selection.end();

    m_aiBusy = true;
    m_editorToolbar->setAIBusy(true);
    setStatus(QStringLiteral("正在请求 DeepSeek 补全…"));
    updateChrome();

    // The callback holds a QPointer because the controller may be destroyed before the answer
    // arrives; the result is then dropped.
    auto finished = [self = QPointer(this), insertionPoint](const CompletionResult& result) {
        if (self) {
            self->completionDidFinish(result, insertionPoint);
        }
    };
    // The split is at the selection's end, so selected text goes with the part before it: "abcdef"
    // with "cd" selected is sent as "abcd" and "ef".
    DeepSeekService::complete(m_settings, text.left(insertionPoint), text.mid(insertionPoint), finished,
                              m_services.completionLimits.value_or(DeepSeekService::Limits{}));
}

void MainWindowController::completionDidFinish(const CompletionResult& result, qsizetype insertionPoint) {
    m_aiBusy = false;
    m_editorToolbar->setAIBusy(false);
    if (!result.isSuccess()) {
        setStatus(result.errorDescription());
        updateChrome();
        return;
    }
    // Edits made while waiting may have shortened the text: the answer then goes at its end.
    const qsizetype length = m_textView->text().size();
    insertText(result.text(), std::min(insertionPoint, length));
    setStatus(QStringLiteral("AI 补全完成"));
    updateChrome();
}

} // namespace tarnel
