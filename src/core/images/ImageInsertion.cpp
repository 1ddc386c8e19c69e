/*
 * Stores an image first and only then builds its Markdown, because the store may answer another
 * name than the one asked for, with replaced characters or a number added. A failure at any point
 * becomes a status text with no markdown and no path. Whether the folder has a relative prefix
 * decides both the wording of the status and, through ImageMarkdown, the form of the reference.
 */
#include "core/images/ImageInsertion.h"

#include "core/images/ImageMarkdown.h"
#include "core/images/ImageStore.h"

namespace tarnel::ImageInsertion {

namespace {

ImageInsertionResult inserted(const ImagesDirectory& directory, const QString& name, QString markdown,
                              QString status) {
    return {true, std::move(markdown), std::move(status), directory.dir + u'/' + name};
}

ImageInsertionResult failed(QString status) {
    return {false, QString(), std::move(status), QString()};
}

} // namespace

ImageInsertionResult insertChosenFile(const ImagesDirectory& directory, const QString& sourcePath) {
    const FileResult<QString> name = ImageStore::storeChosenFile(directory.dir, sourcePath);
    if (!name)
        return failed(QStringLiteral("插入图片失败：") + name.error().description());
    QString status = directory.relativePrefix ? QStringLiteral("图片已复制到 images/ 并插入")
                                              : QStringLiteral("图片已插入（建议先保存文档）");
    return inserted(directory, name.value(), ImageMarkdown::chosenFileBlock(directory, name.value()),
                    std::move(status));
}

ImageInsertionResult insertPastedImage(const ImagesDirectory& directory, const std::optional<QByteArray>& png,
                                       const Clock& clock) {
    // An absent encoding and an empty one fail alike, before the store is called, so neither a
    // folder nor an empty file is created.
    if (!png || png->isEmpty())
        return failed(QStringLiteral("无法读取剪贴板图片"));
    const QString stamp = ImageStore::timeStamp(clock.now());
    const FileResult<QString> name = ImageStore::storePastedImage(directory.dir, *png, stamp);
    if (!name)
        return failed(QStringLiteral("粘贴图片失败：") + name.error().description());
    // With a prefix the two parts read as one relative path, "images/" followed by the stored
    // name.
    QString status =
        (directory.relativePrefix ? QStringLiteral("已粘贴图片到 images/") : QStringLiteral("已粘贴图片 ")) +
        name.value();
    return inserted(directory, name.value(), ImageMarkdown::pastedImageBlock(directory, name.value()),
                    std::move(status));
}

} // namespace tarnel::ImageInsertion
