/*
 * Turns the editor's Markdown into HTML along two routes. Export asks for a destination, renders
 * the view's current text as a page and writes it, reporting success or failure through
 * statusChanged. Copy renders just a fragment and hands it to the clipboard without a status. Both
 * read the text view, so unsaved edits are included.
 */
#include "app/mainwindow/HtmlExport.h"

#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/DocumentFolders.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/SaveDestination.h"
#include "core/documents/DocumentFile.h"
#include "core/markdown/MarkdownRenderer.h"
#include "core/workspace/TabWorkspace.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMimeData>

namespace tarnel {

HtmlExport::HtmlExport(const TabWorkspace& workspace, MarkdownTextView& view, const DocumentFolders& folders,
                       FileChooser& chooser, QWidget* window, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_view(view), m_folders(folders), m_chooser(chooser),
      m_window(window) {}

void HtmlExport::exportHtml() {
    // A composition still open in the input method belongs to the text exported.
    QGuiApplication::inputMethod()->commit();
    const TabWorkspace::TabPtr tab = m_workspace.activeTab();
    QString proposed = QStringLiteral("未命名.html");
    // A saved document proposes a neighbour of itself: completeBaseName drops only the last
    // suffix, so notes.v2.md proposes notes.v2.html in the same folder.
    if (tab && tab->fileURL()) {
        const QFileInfo document(tab->fileURL()->toLocalFile());
        proposed = document.dir().filePath(document.completeBaseName() + QStringLiteral(".html"));
    }
    const std::optional<QString> chosen = m_chooser.chooseExportDestination(m_window, proposed);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const std::optional<QString> destination =
        SaveDestination::withDefaultSuffix(m_window, *chosen, QStringLiteral("html"));
    if (!destination) {
        return;
    }
    // The same page and base folder as the preview, so local images are embedded just the same.
    const QString page = MarkdownRenderer::html(m_view.text(), m_folders.previewBase());
    const FileResult<DocumentFormat> written = DocumentFile::write(*destination, page, DocumentFormat{}, {});
    Q_EMIT statusChanged(!written ? QStringLiteral("导出失败：") + written.error().description()
                                  : QStringLiteral("已导出 ") + QFileInfo(*destination).fileName());
}

void HtmlExport::copyHtml() {
    const QString text = m_view.text();
    const TextRange selection = m_view.selectedRange();
    // The view passed here borrows from the local text, which therefore has to outlive the call.
    // An empty selection means the whole document.
    const QString body = MarkdownRenderer::convert(
        selection.isEmpty() ? QStringView(text)
                            : QStringView(text).sliced(selection.location, selection.length));
    // The clipboard takes ownership of this object, so it is not deleted here. Setting the markup
    // as plain text too lets a plain text field receive the HTML source.
    auto* data = new QMimeData;
    data->setHtml(body);
    data->setText(body);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace tarnel
