#pragma once

#include "core/images/ImagesDirectory.h"

#include <QString>

// The Markdown that refers to a stored image: always a block of its own,
// "\n![alt](target)\n".
namespace tarnel::ImageMarkdown {

// The stored name without its last extension ("photo-1.jpg" -> "photo-1").
QString altText(const QString& storedName);

// The absolute file URL of path: "file://" + the path with every byte outside A-Z a-z 0-9
// - . _ ~ and "/" percent-encoded (UTF-8), so that no character of the path can end the
// reference early.
QString fileUrl(const QString& absolutePath);

// "images/photo 1.png" unencoded when the folder has a relative prefix, else the file URL.
QString target(const ImagesDirectory& directory, const QString& storedName);

QString block(const QString& altText, const QString& target);

// The block for a chosen file (alternative text: the stored name without extension).
QString chosenFileBlock(const ImagesDirectory& directory, const QString& storedName);
// The block for a pasted image (alternative text "paste").
QString pastedImageBlock(const ImagesDirectory& directory, const QString& storedName);

} // namespace tarnel::ImageMarkdown
