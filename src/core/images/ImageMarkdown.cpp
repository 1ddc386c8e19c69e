/*
 * Builds the reference to a stored image from an alternative text and a target; the two block
 * makers differ only in the alternative text.
 */
#include "core/images/ImageMarkdown.h"

#include <QDir>
#include <QUrl>

namespace tarnel::ImageMarkdown {

QString altText(const QString& storedName) {
    const qsizetype dot = storedName.lastIndexOf(u'.');
    // A name that starts with its only dot, such as ".png", stays whole instead of giving an empty
    // text.
    return dot > 0 ? storedName.first(dot) : storedName;
}

QString fileUrl(const QString& absolutePath) {
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(absolutePath, "/"));
}

QString target(const ImagesDirectory& directory, const QString& storedName) {
    if (directory.relativePrefix)
        return *directory.relativePrefix + u'/' + storedName;
    return fileUrl(QDir::cleanPath(directory.dir + u'/' + storedName));
}

// The leading line feed ends the line the caret stands in, so the reference starts a line of its
// own.
QString block(const QString& altText, const QString& target) {
    return QStringLiteral("\n![") + altText + QStringLiteral("](") + target + QStringLiteral(")\n");
}

QString chosenFileBlock(const ImagesDirectory& directory, const QString& storedName) {
    return block(altText(storedName), target(directory, storedName));
}

QString pastedImageBlock(const ImagesDirectory& directory, const QString& storedName) {
    return block(QStringLiteral("paste"), target(directory, storedName));
}

} // namespace tarnel::ImageMarkdown
