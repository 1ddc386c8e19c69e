/*
 * Answers where the active document's images and links are found, looking up the active tab on
 * each call so that the result follows tab switches and saves. Both previewBase and images fall
 * back on the clipboard folder for a document without a file.
 */
#include "app/mainwindow/DocumentFolders.h"

#include "core/images/ImageStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarnel {

DocumentFolders::DocumentFolders(const TabWorkspace& workspace, QString clipboardImages)
    : m_workspace(workspace), m_clipboardImages(std::move(clipboardImages)) {}

QString DocumentFolders::clipboardImages() const {
    QString folder = m_clipboardImages;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Tarnel/clipboard-images");
    }
    // Creating a folder that already exists counts as success, so this can run on each call.
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> DocumentFolders::previewBase() const {
    const TabWorkspace::TabPtr tab = m_workspace.activeTab();
    if (tab && tab->fileURL()) {
        return QFileInfo(tab->fileURL()->toLocalFile()).absolutePath();
    }
    return clipboardImages();
}

ImagesDirectory DocumentFolders::images() const {
    const TabWorkspace::TabPtr tab = m_workspace.activeTab();
    std::optional<QString> document;
    if (tab && tab->fileURL()) {
        document = tab->fileURL()->toLocalFile();
    }
    // The clipboard folder is passed, and therefore created, even when the document has a file.
    return ImageStore::imagesDirectory(document, clipboardImages());
}

} // namespace tarnel
