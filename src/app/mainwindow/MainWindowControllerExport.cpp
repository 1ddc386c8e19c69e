// HTML out of the editor: the whole preview page to a file, the rendered body to the clipboard.
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/documents/DocumentFile.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace tarnel {

// Renders the editor's current text, unsaved edits included, with MarkdownRenderer. exportHtml
// writes a complete page to a chosen file and reports the outcome in the status, while copyHtml
// puts just the converted body on the clipboard. Cancelling the chooser or declining to replace a
// file ends the export before anything is rendered or written.
void MainWindowController::exportHtml() {
    commitPendingInput();
    const TabWorkspace::TabPtr tab = m_workspace->activeTab();
    QString proposed = QStringLiteral("未命名.html");
    if (tab && tab->fileURL()) {
        const QFileInfo document(tab->fileURL()->toLocalFile());
        // completeBaseName drops only the last extension, so "notes.v2.md" proposes
        // "notes.v2.html" in the document's own folder.
        proposed = document.dir().filePath(document.completeBaseName() + QStringLiteral(".html"));
    }
    const std::optional<QString> chosen = fileChooser().chooseExportDestination(m_window, proposed);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const std::optional<QString> destination = withDefaultSuffix(*chosen, QStringLiteral("html"));
    if (!destination) {
        return;
    }
    // The same page and base folder as the preview, so local images are embedded just the same.
    const QString page = MarkdownRenderer::html(m_textView->text(), previewBasePath());
    // The page is new output, not a document read earlier, so it gets the default format and no
    // saved text to reproduce.
    const FileResult<DocumentFormat> written = DocumentFile::write(*destination, page, DocumentFormat{}, {});
    if (!written) {
        setStatus(QStringLiteral("导出失败：") + written.error().description());
    } else {
        setStatus(QStringLiteral("已导出 ") + QFileInfo(*destination).fileName());
    }
    updateChrome();
}

void MainWindowController::copyHtml() {
    const QString text = m_textView->text();
    const TextRange selection = m_textView->selectedRange();
    // An empty selection means the whole text is converted.
    const QString body = MarkdownRenderer::convert(
        selection.isEmpty() ? QStringView(text)
                            : QStringView(text).sliced(selection.location, selection.length));
    auto* data = new QMimeData;
    data->setHtml(body);
    // The markup is also set as plain text, so pasting into a plain text field gives the HTML
    // source. The clipboard takes ownership of data.
    data->setText(body);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace tarnel
