#pragma once

#include "core/images/ImagesDirectory.h"
#include "core/workspace/TabWorkspace.h"

#include <QString>
#include <optional>

namespace tarnel {

// The folders the active document's images and links are resolved in.
class DocumentFolders {
public:
    // `clipboardImages`: the folder for images of documents without a file; empty means the per-user one.
    DocumentFolders(const TabWorkspace& workspace, QString clipboardImages);

    // Made when missing (a failure is reported by the image commands, which make it again).
    QString clipboardImages() const;
    // The active document's folder, or the clipboard images' folder for a document without a file.
    std::optional<QString> previewBase() const;
    // Where an image inserted into the active document goes.
    ImagesDirectory images() const;

private:
    const TabWorkspace& m_workspace;
    QString m_clipboardImages;
};

} // namespace tarnel
