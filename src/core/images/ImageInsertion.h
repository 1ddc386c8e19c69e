#pragma once

#include "core/images/ImagesDirectory.h"
#include "core/workspace/Clock.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarnel {

// What the window does after an image command: show status (always), and when inserted is
// true put markdown in place of the selection and refresh the preview.
struct ImageInsertionResult {
    bool inserted = false;
    QString markdown;   // empty unless inserted
    QString status;     // the status line text
    QString storedPath; // absolute path of the stored file; empty unless inserted
};

// The two ways an image enters a document, decided without a window.
namespace ImageInsertion {

// A file chosen in the open panel: copied into the images folder.
ImageInsertionResult insertChosenFile(const ImagesDirectory& directory, const QString& sourcePath);

// A clipboard or dropped image: png is its PNG encoding, absent when it could not be encoded.
// The time stamp is taken from clock once.
ImageInsertionResult insertPastedImage(const ImagesDirectory& directory, const std::optional<QByteArray>& png,
                                       const Clock& clock);

} // namespace ImageInsertion

} // namespace tarnel
