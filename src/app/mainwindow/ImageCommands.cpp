/*
 * Brings images from a file or the clipboard into the document. The chosen and the pasted route
 * both store through ImageInsertion and meet in apply, which reports the outcome and, on success,
 * puts the Markdown reference into the text. Smart paste tries the image route first and falls
 * back to the editor's own paste.
 */
#include "app/mainwindow/ImageCommands.h"

#include "app/editor/ClipboardImage.h"
#include "app/editor/MarkdownTextView.h"
#include "app/editor/PastedImage.h"
#include "app/mainwindow/DocumentFolders.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/TextEditing.h"
#include "core/images/ImageInsertion.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnel {

ImageCommands::ImageCommands(MarkdownTextView& view, const DocumentFolders& folders, FileChooser& chooser,
                             TextEditing& editing, const Clock& clock, QWidget* window, QObject* parent)
    : QObject(parent), m_view(view), m_folders(folders), m_chooser(chooser), m_editing(editing),
      m_clock(clock), m_window(window) {}

// The status goes out for failures as well. inserted follows the text change, so a listener that
// renders the text already finds the reference in it.
void ImageCommands::apply(const ImageInsertionResult& result) {
    Q_EMIT statusChanged(result.status);
    if (!result.inserted) {
        return;
    }
    const TextRange selection = m_view.selectedRange();
    m_editing.insertText(result.markdown, selection.location, selection);
    Q_EMIT inserted();
}

void ImageCommands::insertImage() {
    const std::optional<QString> chosen = m_chooser.chooseImage(m_window);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    if (const std::optional<ImageProblem> problem = ClipboardImage::checkImageFile(*chosen)) {
        Q_EMIT statusChanged(problem->message());
        return;
    }
    apply(ImageInsertion::insertChosenFile(m_folders.images(), *chosen));
}

bool ImageCommands::insertPastedImage(const PastedImage& image) {
    const ImageInsertionResult result =
        ImageInsertion::insertPastedImage(m_folders.images(), MarkdownTextView::pngData(image), m_clock);
    apply(result);
    return result.inserted;
}

void ImageCommands::pasteSmart() {
    m_view.setFocus(Qt::OtherFocusReason);
    const ClipboardImage::ImageExtraction found =
        ClipboardImage::extract(QGuiApplication::clipboard()->mimeData());
    // An image that could not be stored does not end the paste: apply has reported why, and
    // control goes on to the editor's paste below.
    if (found.image && insertPastedImage(*found.image)) {
        return;
    }
    if (found.problem) {
        Q_EMIT statusChanged(found.problem->message());
    }
    m_view.pasteSmart();
}

} // namespace tarnel
