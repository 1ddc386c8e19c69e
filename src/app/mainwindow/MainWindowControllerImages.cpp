// Images: storing chosen and pasted images beside the document and inserting their references.
#include "app/editor/ClipboardImage.h"
#include "app/editor/MarkdownTextView.h"
#include "app/editor/PastedImage.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/images/ImageInsertion.h"
#include "core/images/ImageStore.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnel {

// Stores an image through ImageInsertion and puts the returned Markdown in place of the selection.
// Chosen files and pasted images both end in applyImageInsertion. The target folder is worked out
// anew for each image from the active tab's file, if it has one, and the clipboard images folder.
ImagesDirectory MainWindowController::imagesDirectory() const {
    const TabWorkspace::TabPtr tab = m_workspace->activeTab();
    std::optional<QString> document;
    if (tab && tab->fileURL()) {
        document = tab->fileURL()->toLocalFile();
    }
    return ImageStore::imagesDirectory(document, clipboardImagesDirectory());
}

// The status is shown either way, but a result that was not inserted leaves text and selection
// untouched.
void MainWindowController::applyImageInsertion(const ImageInsertionResult& result) {
    setStatus(result.status);
    updateChrome();
    if (!result.inserted) {
        return;
    }
    const TextRange selection = m_textView->selectedRange();
    insertText(result.markdown, selection.location, selection);
    refreshPreview();
}

void MainWindowController::insertImage() {
    const std::optional<QString> chosen = fileChooser().chooseImage(m_window);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Checked before anything is stored, so a rejected file leaves no copy in the images folder.
    if (const std::optional<ImageProblem> problem = ClipboardImage::checkImageFile(*chosen)) {
        setStatus(problem->message());
        updateChrome();
        return;
    }
    applyImageInsertion(ImageInsertion::insertChosenFile(imagesDirectory(), *chosen));
}

// The result tells pasteSmart whether to stop or go on with the text view's paste.
bool MainWindowController::insertPastedImage(const PastedImage& image) {
    const ImageInsertionResult result =
        ImageInsertion::insertPastedImage(imagesDirectory(), MarkdownTextView::pngData(image), *m_clock);
    applyImageInsertion(result);
    return result.inserted;
}

void MainWindowController::pasteSmart() {
    focusEditor();
    const ClipboardImage::ImageExtraction found =
        ClipboardImage::extract(QGuiApplication::clipboard()->mimeData());
    if (found.image && insertPastedImage(*found.image)) {
        return;
    }
    // Reached when there was no image or it could not be inserted. A problem is reported, yet the
    // paste still goes on in the text view.
    if (found.problem) {
        setStatus(found.problem->message());
        updateChrome();
    }
    m_textView->pasteSmart();
}

} // namespace tarnel
