// The Markdown blocks that refer to stored images.
#include "core/images/ImageMarkdown.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

// The second member is the folder as written in the reference. With it the target is relative, as
// in images/photo-1.jpg.
const ImagesDirectory besideDocument{QStringLiteral("/a/b/images"), QStringLiteral("images")};
// Without a relative name the target has to be a file URL made from the absolute folder.
const ImagesDirectory clipboardFolder{QStringLiteral("/home/u/.local/share/Tarnel/clipboard-images"),
                                      std::nullopt};

TEST(ImageMarkdown, BlocksForEachKindOfImageAndDocument) {
    const struct {
        // Computed while the table is built, so one table can cover both the chosen and the pasted
        // kind of block.
        QString block;
        const char* expected;
    } cases[] = {
        {ImageMarkdown::chosenFileBlock(besideDocument, "photo-1.jpg"), "\n![photo-1](images/photo-1.jpg)\n"},
        {ImageMarkdown::chosenFileBlock(clipboardFolder, "photo.jpg"),
         "\n![photo](file:///home/u/.local/share/Tarnel/clipboard-images/photo.jpg)\n"},
        {ImageMarkdown::pastedImageBlock(besideDocument, "paste-20240305-070809-1.png"),
         "\n![paste](images/paste-20240305-070809-1.png)\n"},
        {ImageMarkdown::pastedImageBlock(clipboardFolder, "paste-20240305-070809.png"),
         "\n![paste](file:///home/u/.local/share/Tarnel/clipboard-images/paste-20240305-070809.png)\n"},
        // The relative target is the name as stored: a space stays a space ...
        {ImageMarkdown::chosenFileBlock(besideDocument, "my photo.png"),
         "\n![my photo](images/my photo.png)\n"},
        // ... the absolute one is a percent-encoded URL.
        {ImageMarkdown::chosenFileBlock(clipboardFolder, "my photo.png"),
         "\n![my photo](file:///home/u/.local/share/Tarnel/clipboard-images/my%20photo.png)\n"},
        {ImageMarkdown::chosenFileBlock(besideDocument, "archive.tar-1.gz"),
         "\n![archive.tar-1](images/archive.tar-1.gz)\n"},
        {ImageMarkdown::chosenFileBlock(besideDocument, "README-1."), "\n![README-1](images/README-1.)\n"},
    };
    // Compared as standard strings, so that a failure prints readable text.
    for (const auto& c : cases)
        EXPECT_EQ(c.block.toStdString(), c.expected);
}

// Parentheses matter most, as a bare ")" would close the Markdown target early: "/home/Tom (work)"
// becomes "/home/Tom%20%28work%29". Slashes, "~", "-", "_" and "." stay as they are.
TEST(ImageMarkdown, FileUrlsEncodeEverythingThatCouldEndTheReference) {
    const struct {
        // A plain path, not yet encoded. A "%" in it is a character of the name and becomes %25,
        // so "50% #1" turns into "50%25%20%231" and decodes to the same name.
        const char* path;
        const char* url;
    } cases[] = {
        {"/tmp/a.png", "file:///tmp/a.png"},
        {"/tmp/图片/截图.png", "file:///tmp/%E5%9B%BE%E7%89%87/%E6%88%AA%E5%9B%BE.png"},
        {"/home/Tom (work)/a b.png", "file:///home/Tom%20%28work%29/a%20b.png"},
        {"/x/50% #1?&.png", "file:///x/50%25%20%231%3F%26.png"},
        {"/x/~me/a-b_c.png", "file:///x/~me/a-b_c.png"},
    };
    for (const auto& c : cases) {
        // The table holds UTF-8 bytes, so they are decoded explicitly; characters outside ASCII
        // come out as one escape per UTF-8 byte, three for each Chinese character here.
        const QString url = ImageMarkdown::fileUrl(QString::fromUtf8(c.path));
        EXPECT_EQ(url.toStdString(), c.url);
        // Whatever is encoded decodes back to the same file.
        EXPECT_EQ(QUrl(url).toLocalFile(), QString::fromUtf8(c.path));
    }
}

TEST(ImageMarkdown, AlternativeTextIsTheNameWithoutItsLastExtension) {
    EXPECT_EQ(ImageMarkdown::altText("photo-1.jpg"), "photo-1");
    // Only the part from the last full stop on is dropped.
    EXPECT_EQ(ImageMarkdown::altText("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(ImageMarkdown::altText("README"), "README");
    // A trailing full stop counts as an empty extension. Copies of files without an extension get
    // such names when they clash.
    EXPECT_EQ(ImageMarkdown::altText("README-1."), "README-1");
    // A full stop at the very start does not begin an extension; cutting there would leave an
    // empty text.
    EXPECT_EQ(ImageMarkdown::altText(".hidden"), ".hidden");
}

} // namespace
} // namespace tarnel
