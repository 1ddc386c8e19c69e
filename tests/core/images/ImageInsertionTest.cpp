// The two image commands as the window applies them: the block to insert and the status line.
#include "core/images/ImageInsertion.h"

#include "FileTestSupport.h"
#include "core/images/ImageStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

using namespace tarnel::testing;

// Stands still until a test moves it, so several pastes can share one second and the expected
// names are known beforehand.
class FixedClock final : public Clock {
public:
    // Local time, and open to change by the tests; the names carry it as 20240305-070809.
    QDateTime time{QDate(2024, 3, 5), QTime(7, 8, 9)};
    QDateTime now() const override { return time; }
};

// The length is given explicitly: eight leading bytes and the four of "rest". Tests compare the
// stored file with these bytes, and no decodable picture is needed.
const QByteArray png("\x89PNG\r\n\x1a\nrest", 12);

class ImageInsertionTest : public ::testing::Test {
protected:
    // Makes a/b and the document but leaves out a/b/images, so that a test can tell whether a
    // command created that folder. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath("a/b");
        writeBytes(path("a/b/notes.md"), "# notes\n");
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Worked out anew on each call from the document's path: images go to a/b/images and are
    // referred to by a relative path.
    ImagesDirectory saved() const { return ImageStore::imagesDirectory(path("a/b/notes.md"), clipboard()); }
    // A document without a path has no folder of its own, so its images go to the clipboard
    // folder.
    ImagesDirectory unsaved() const { return ImageStore::imagesDirectory(std::nullopt, clipboard()); }
    // Lies inside the temporary folder, so the tests leave the user's real data alone.
    QString clipboard() const { return path("share/Tarnel/clipboard-images"); }

    // Each test has its own fixture and so its own folder, which is removed with the fixture.
    QTemporaryDir m_dir;
    FixedClock m_clock;
};

TEST_F(ImageInsertionTest, PastesWithinOneSecondGetCountedNames) {
    // The clock does not move between the three calls, so they all want the same name and only the
    // counter can tell them apart.
    const ImageInsertionResult first = ImageInsertion::insertPastedImage(saved(), png, m_clock);
    const ImageInsertionResult second = ImageInsertion::insertPastedImage(saved(), png, m_clock);
    const ImageInsertionResult third = ImageInsertion::insertPastedImage(saved(), png, m_clock);

    EXPECT_TRUE(first.inserted);
    EXPECT_EQ(first.storedPath, path("a/b/images/paste-20240305-070809.png"));
    EXPECT_EQ(first.status, QStringLiteral("已粘贴图片到 images/paste-20240305-070809.png"));

    EXPECT_TRUE(second.inserted);
    // The reference carries the counted name, and the line feeds around it put the image on a line
    // of its own.
    EXPECT_EQ(second.markdown, QStringLiteral("\n![paste](images/paste-20240305-070809-1.png)\n"));
    EXPECT_EQ(second.status, QStringLiteral("已粘贴图片到 images/paste-20240305-070809-1.png"));
    EXPECT_EQ(readBytes(second.storedPath), png);

    EXPECT_EQ(third.storedPath, path("a/b/images/paste-20240305-070809-2.png"));

    // The next second starts without a counter again.
    m_clock.time = m_clock.time.addSecs(1);
    // One second after 07:08:09 gives 070810, a name nobody has taken yet.
    EXPECT_EQ(ImageInsertion::insertPastedImage(saved(), png, m_clock).storedPath,
              path("a/b/images/paste-20240305-070810.png"));
}

TEST_F(ImageInsertionTest, PasteIntoUnsavedDocumentUsesTheClipboardFolderAndAFileUrl) {
    const ImageInsertionResult result = ImageInsertion::insertPastedImage(unsaved(), png, m_clock);
    ASSERT_TRUE(result.inserted);
    EXPECT_EQ(result.status, QStringLiteral("已粘贴图片 paste-20240305-070809.png"));
    EXPECT_EQ(result.storedPath, clipboard() + "/paste-20240305-070809.png");
    EXPECT_EQ(readBytes(result.storedPath), png);
    // ASSERT rather than EXPECT for both ends, because the slice below relies on them.
    ASSERT_TRUE(result.markdown.startsWith("\n![paste](file://"));
    ASSERT_TRUE(result.markdown.endsWith(")\n"));
    // Cuts the bare URL out of the block: "\n![paste](" has 10 units in front and ")\n" has 2
    // behind, 12 together.
    const QString target = result.markdown.sliced(10, result.markdown.size() - 12);
    EXPECT_EQ(QUrl(target).toLocalFile(), result.storedPath);
    // The saved document in a/b plays no part here, so nothing may appear beside it.
    EXPECT_FALSE(QFileInfo::exists(path("a/b/images")));
}

TEST_F(ImageInsertionTest, ChosenFileIsCopiedBesideTheDocument) {
    writeBytes(path("photo.jpg"), "jpeg");
    QDir(m_dir.path()).mkpath("a/b/images");
    // Takes the name photo.jpg in the images folder, which forces the copy to become photo-1.jpg.
    writeBytes(path("a/b/images/photo.jpg"), "older");

    const ImageInsertionResult result = ImageInsertion::insertChosenFile(saved(), path("photo.jpg"));
    ASSERT_TRUE(result.inserted);
    // Both the alternative text and the target follow the name as stored, not the name of the
    // chosen file.
    EXPECT_EQ(result.markdown, QStringLiteral("\n![photo-1](images/photo-1.jpg)\n"));
    EXPECT_EQ(result.status, QStringLiteral("图片已复制到 images/ 并插入"));
    EXPECT_EQ(readBytes(path("a/b/images/photo-1.jpg")), "jpeg");
    // The chosen file is copied, not moved.
    EXPECT_EQ(readBytes(path("photo.jpg")), "jpeg");

    writeBytes(path("my photo.png"), "png");
    // A space stays as it is in a relative target; only file URLs are percent-encoded.
    EXPECT_EQ(ImageInsertion::insertChosenFile(saved(), path("my photo.png")).markdown,
              QStringLiteral("\n![my photo](images/my photo.png)\n"));
}

TEST_F(ImageInsertionTest, ChosenFileForUnsavedDocumentSuggestsSaving) {
    writeBytes(path("shot.png"), "png");
    const ImageInsertionResult result = ImageInsertion::insertChosenFile(unsaved(), path("shot.png"));
    ASSERT_TRUE(result.inserted);
    // Without a saved document the insertion still succeeds, but the status advises saving first.
    EXPECT_EQ(result.status, QStringLiteral("图片已插入（建议先保存文档）"));
    EXPECT_EQ(result.markdown,
              "\n![shot](" + QUrl::fromLocalFile(clipboard() + "/shot.png").toString() + ")\n");
}

TEST_F(ImageInsertionTest, FailuresGiveTheirStatusAndNothingToInsert) {
    const ImageInsertionResult noPng = ImageInsertion::insertPastedImage(saved(), std::nullopt, m_clock);
    EXPECT_FALSE(noPng.inserted);
    EXPECT_TRUE(noPng.markdown.isEmpty());
    EXPECT_EQ(noPng.status, QStringLiteral("无法读取剪贴板图片"));
    // An empty byte array is treated like no image at all.
    EXPECT_EQ(ImageInsertion::insertPastedImage(saved(), QByteArray(), m_clock).status,
              QStringLiteral("无法读取剪贴板图片"));

    const ImageInsertionResult missing = ImageInsertion::insertChosenFile(saved(), path("missing.png"));
    EXPECT_FALSE(missing.inserted);
    EXPECT_EQ(missing.status, QStringLiteral("插入图片失败：文件不存在"));
    // No image arrived, so there is no images folder.
    EXPECT_FALSE(QFileInfo::exists(path("a/b/images")));

    // A plain file now sits where the folder should be, so neither command can store anything.
    // This has to come after the check above that a/b/images does not exist.
    writeBytes(path("a/b/images"), "not a folder");
    writeBytes(path("photo.jpg"), "jpeg");
    const ImageInsertionResult blockedCopy = ImageInsertion::insertChosenFile(saved(), path("photo.jpg"));
    EXPECT_FALSE(blockedCopy.inserted);
    EXPECT_EQ(blockedCopy.status, QStringLiteral("插入图片失败：路径中有一项不是文件夹"));
    const ImageInsertionResult blockedPaste = ImageInsertion::insertPastedImage(saved(), png, m_clock);
    EXPECT_FALSE(blockedPaste.inserted);
    EXPECT_TRUE(blockedPaste.markdown.isEmpty());
    // Copy and paste share the reason but each puts its own command in front of it.
    EXPECT_EQ(blockedPaste.status, QStringLiteral("粘贴图片失败：路径中有一项不是文件夹"));
}

} // namespace
} // namespace tarnel
