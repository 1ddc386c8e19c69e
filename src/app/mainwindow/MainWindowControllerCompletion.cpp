// AI completion: continuing the text at the cursor with the completion service's answer.
#include "app/editor/EditorDocumentText.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/CommandActions.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/completion/CompletionResult.h"
#include "core/completion/DeepSeekService.h"

#include <QTextCursor>
#include <QTextDocument>

namespace tarnel {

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
    const qsizetype insertionPoint = m_textView->selectedRange().end();

    m_aiBusy = true;
    m_commandActions->setAIBusy(true);
    setStatus(QStringLiteral("正在请求 DeepSeek 补全…"));
    updateChrome();

    // The answer belongs to the document it was asked for, at a point that follows later edits
    // there; it is never spliced into another tab that happens to be shown when it arrives.
    auto target = std::make_shared<QTextCursor>(m_textView->document());
    target->setPosition(int(insertionPoint));
    auto finished = [self = QPointer(this), tab = m_shownTab, target](const CompletionResult& result) {
        if (self) {
            self->completionDidFinish(result, tab, *target);
        }
    };
    DeepSeekService::complete(m_settings, text.left(insertionPoint), text.mid(insertionPoint), finished,
                              m_services.completionLimits.value_or(DeepSeekService::Limits{}));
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
        insertText(result.text(), target.position());
    } else {
        // A background tab: edit its own document (one undo step there) and keep the tab in step.
        QTextCursor cursor(target);
        cursor.insertText(EditorDocumentText::toDocument(result.text()));
        owner->setContent(EditorDocumentText::text(*target.document()));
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
