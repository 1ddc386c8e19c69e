// Where image files go, what they are called, and storing them in real folders.
#include "core/images/ImageStore.h"

#include "FileTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

using namespace tarnel::testing;
using Code = FileError::Code;

// Gives each test a folder of its own on the real file system, so that clashes, permissions and
// links behave as they do for users.
class ImageStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // QTemporaryDir makes a folder that only its owner may enter. The tests that switch to
        // another user need to get through it, or they would be refused here and not at the folder
        // they are about.
        setMode(m_dir.path(), 0755);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(ImageStoreTest, ImagesGoBesideASavedDocumentOrIntoTheClipboardFolder) {
    const QString clipboard = path("share/Tarnel/clipboard-images");
    // The absolute folder comes first, then the relative name used in references.
    EXPECT_EQ(ImageStore::imagesDirectory(path("a/b/notes.md"), clipboard),
              (ImagesDirectory{path("a/b/images"), QStringLiteral("images")}));
    EXPECT_EQ(ImageStore::imagesDirectory(std::nullopt, clipboard),
              (ImagesDirectory{clipboard, std::nullopt}));
    // An empty path means the same as no path: the document is unsaved.
    EXPECT_EQ(ImageStore::imagesDirectory(QString(), clipboard), (ImagesDirectory{clipboard, std::nullopt}));
    // Asking creates nothing.
    EXPECT_TRUE(entriesOf(m_dir.path()).isEmpty());
}

TEST(ImageStoreNames, TimeStampIsLocalTimeInFixedDigits) {
    const QDateTime local(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(ImageStore::timeStamp(local), QStringLiteral("20240305-070809"));
    // The same moment given in UTC is turned back into local time before it is formatted.
    EXPECT_EQ(ImageStore::timeStamp(local.toUTC()), QStringLiteral("20240305-070809"));
    EXPECT_EQ(ImageStore::timeStamp(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("19991231-235959"));
    // A locale with its own digits changes nothing.
    const QLocale saved;
    // This changes the default for the whole process, so it is put back below. The check in
    // between is an EXPECT because a failing ASSERT would return before that.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(ImageStore::timeStamp(local), QStringLiteral("20240305-070809"));
    QLocale::setDefault(saved);
}

TEST(ImageStoreNames, ClashCountersFollowTheNamingRules) {
    // Counter 0 means the first attempt and adds nothing to the name.
    EXPECT_EQ(ImageStore::pastedImageName("20240305-070809", 0), "paste-20240305-070809.png");
    EXPECT_EQ(ImageStore::pastedImageName("20240305-070809", 1), "paste-20240305-070809-1.png");
    EXPECT_EQ(ImageStore::pastedImageName("20240305-070809", 12), "paste-20240305-070809-12.png");
    const struct {
        // The counter goes before the last full stop, so archive.tar.gz becomes archive.tar-1.gz.
        // A name without an extension, or one that only starts with a full stop, gets the counter
        // and a full stop at its end.
        const char* name;
        int n;
        const char* expected;
    } cases[] = {
        {"photo.jpg", 0, "photo.jpg"},
        {"photo.jpg", 1, "photo-1.jpg"},
        {"photo.jpg", 2, "photo-2.jpg"},
        {"archive.tar.gz", 1, "archive.tar-1.gz"},
        // No extension: the full stop is still written.
        {"README", 1, "README-1."},
        {".hidden", 1, ".hidden-1."},
        {"my photo.png", 1, "my photo-1.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageStore::copiedImageName(QString::fromUtf8(c.name), c.n), QString::fromUtf8(c.expected))
            << c.name << " " << c.n;
}

// Each character that could disturb a Markdown reference becomes one underscore, with no merging:
// in "a*b*`c`.png" the neighbours "*" and "`" give "a_b__c_.png". Spaces, "%", "#" and "~" are
// kept.
TEST(ImageStoreNames, NamesKeepOnlyWhatAReferenceCanCarry) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"my photo.png", "my photo.png"},
        {"截图 2024.png", "截图 2024.png"},
        {"photo (1).png", "photo _1_.png"},
        {"[draft].png", "_draft_.png"},
        {"Tom & Jerry <1> \"x\".png", "Tom _ Jerry _1_ _x_.png"},
        {"a*b*`c`.png", "a_b__c_.png"},
        {"line\nbreak\t\x7f.png", "line_break__.png"},
        {"sep\u2028par\u2029.png", "sep_par_.png"},
        {"50% #1 ~x.png", "50% #1 ~x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageStore::storableName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.name;
}

TEST_F(ImageStoreTest, PastedImagesTakeTheFirstFreeName) {
    // Neither doc nor doc/images exists yet; the first store has to create both.
    const QString images = path("doc/images");
    const QByteArray png("\x89PNG\r\n\x1a\n-bytes", 13);
    const QString stamp = QStringLiteral("20240305-070809");
    QStringList stored;
    // The arguments are the same each time, so the counter rises only because the earlier files
    // are there.
    for (int i = 0; i < 3; ++i) {
        const FileResult<QString> name = ImageStore::storePastedImage(images, png, stamp);
        ASSERT_TRUE(name) << name.error().description().toStdString();
        stored << name.value();
    }
    EXPECT_EQ(stored, QStringList({"paste-20240305-070809.png", "paste-20240305-070809-1.png",
                                   "paste-20240305-070809-2.png"}));
    for (const QString& name : stored)
        EXPECT_EQ(readBytes(images + "/" + name), png);

    // A folder or a dangling link of that name is taken too.
    QDir(images).mkdir("paste-20240305-070809-3.png");
    // A check that follows links would call this name free, since the target is missing. The name
    // must count as taken all the same.
    QFile::link(path("nowhere"), images + "/paste-20240305-070809-4.png");
    const FileResult<QString> next = ImageStore::storePastedImage(images, png, stamp);
    ASSERT_TRUE(next);
    // Plain, 1 and 2 are files, 3 is a folder and 4 is the link, so 5 is the first free counter.
    EXPECT_EQ(next.value(), "paste-20240305-070809-5.png");
    // Nothing was written through the link to its target.
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
}

TEST_F(ImageStoreTest, ChosenFilesAreCopiedUnderAFreeName) {
    QDir(m_dir.path()).mkpath("doc/images");
    QDir(m_dir.path()).mkpath("pictures");
    writeBytes(path("pictures/photo.jpg"), "new photo");
    writeBytes(path("doc/images/photo.jpg"), "old photo");
    writeBytes(path("pictures/README"), "r1");
    // An unusual mode, so that the check below shows the copy takes over the permissions of its
    // source.
    setMode(path("pictures/photo.jpg"), 0600);

    const FileResult<QString> first =
        ImageStore::storeChosenFile(path("doc/images"), path("pictures/photo.jpg"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value(), "photo-1.jpg");
    EXPECT_EQ(readBytes(path("doc/images/photo-1.jpg")), "new photo");
    // The file that held the name first keeps its content.
    EXPECT_EQ(readBytes(path("doc/images/photo.jpg")), "old photo");
    EXPECT_EQ(readBytes(path("pictures/photo.jpg")), "new photo");
    EXPECT_EQ(modeOf(path("doc/images/photo-1.jpg")), mode_t(0600));

    // A file that already lies in the images folder gets a second copy.
    const FileResult<QString> again =
        ImageStore::storeChosenFile(path("doc/images"), path("doc/images/photo.jpg"));
    ASSERT_TRUE(again);
    // photo.jpg is the source itself and photo-1.jpg came from the step before, so the copy
    // becomes photo-2.jpg.
    EXPECT_EQ(again.value(), "photo-2.jpg");
    EXPECT_EQ(readBytes(path("doc/images/photo-2.jpg")), "old photo");

    // The first copy of README finds its name free; it is there to make the second one clash.
    ASSERT_TRUE(ImageStore::storeChosenFile(path("doc/images"), path("pictures/README")));
    const FileResult<QString> readme =
        ImageStore::storeChosenFile(path("doc/images"), path("pictures/README"));
    ASSERT_TRUE(readme);
    EXPECT_EQ(readme.value(), "README-1.");

    writeBytes(path("pictures/photo (1).png"), "p");
    const FileResult<QString> odd =
        ImageStore::storeChosenFile(path("doc/images"), path("pictures/photo (1).png"));
    ASSERT_TRUE(odd);
    // The name is cleaned before a free one is looked for. "photo _1_.png" is free, so no counter
    // is added.
    EXPECT_EQ(odd.value(), "photo _1_.png");
}

TEST_F(ImageStoreTest, FolderThatCannotBeCreatedIsReported) {
    QDir(m_dir.path()).mkdir("doc");
    // A plain file with the folder's name makes creating the folder fail, and it must survive the
    // attempt unchanged.
    writeBytes(path("doc/images"), "a file where the folder should be");
    const FileResult<QString> pasted = ImageStore::storePastedImage(path("doc/images"), "png", "S");
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().code(), Code::NotADirectory);
    EXPECT_EQ(pasted.error().description(), QStringLiteral("路径中有一项不是文件夹"));
    EXPECT_EQ(readBytes(path("doc/images")), "a file where the folder should be");

    QDir(m_dir.path()).mkdir("locked");
    // No write permission, so the images folder cannot be created inside it.
    setMode(path("locked"), 0555);
    // Declared out here because the result is needed after the block ends. It starts as an error
    // with another code, so PermissionDenied below can only come from the call.
    FileResult<QString> denied = FileError(Code::Other, FileOperation::Write);
    {
        // Root is not held back by permission bits, so the call runs as another user. The switch
        // lasts only for this block, and the mode is restored after it.
        AsOtherUser user;
        if (!user.ready())
            GTEST_SKIP() << "cannot drop root privileges here";
        denied = ImageStore::storePastedImage(path("locked/images"), "png", "S");
    }
    setMode(path("locked"), 0755);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code(), Code::PermissionDenied);
    EXPECT_EQ(denied.error().description(), QStringLiteral("没有权限"));
}

TEST_F(ImageStoreTest, WriteThatFailsLeavesNoFileBehind) {
    QDir(m_dir.path()).mkdir("images");
    // Here the folder exists already and it is the file inside it that cannot be created, unlike
    // the test above where the folder itself fails.
    setMode(path("images"), 0555);
    FileResult<QString> denied = FileError(Code::Other, FileOperation::Write);
    {
        AsOtherUser user;
        if (!user.ready())
            GTEST_SKIP() << "cannot drop root privileges here";
        denied = ImageStore::storePastedImage(path("images"), "png", "S");
    }
    // Must be writable again for the second half, which stores into the same folder.
    setMode(path("images"), 0755);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code(), Code::PermissionDenied);

    // Broken off in the middle: the partial file is removed.
    const QByteArray large(256 * 1024, 'p');
    // Written before the limit applies, as it is four times larger than the limit allows.
    writeBytes(path("big.png"), large);
    FileResult<QString> pasted = FileError(Code::Other, FileOperation::Write);
    FileResult<QString> copied = FileError(Code::Other, FileOperation::Write);
    {
        // 64 KiB against 256 KiB of data: the file can be created and partly written before the
        // write fails. The block keeps the limit away from the checks that follow.
        FileSizeLimit limit(64 * 1024);
        pasted = ImageStore::storePastedImage(path("images"), large, "S");
        copied = ImageStore::storeChosenFile(path("images"), path("big.png"));
    }
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().description(), QStringLiteral("文件过大"));
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().description(), QStringLiteral("文件过大"));
    // Covers both calls at once: neither the paste nor the copy leaves a partial file.
    EXPECT_TRUE(entriesOf(path("images")).isEmpty());
}

TEST_F(ImageStoreTest, SourceThatCannotBeCopiedIsReportedAndCreatesNoFolder) {
    QDir(m_dir.path()).mkdir("folder.png");
    writeBytes(path("secret.png"), "s");
    // Mode 0000 keeps everyone but root from reading the file, which is why the attempt below runs
    // as another user.
    setMode(path("secret.png"), 0000);
    const struct {
        const char* source;
        Code code;
        const char* description;
    } cases[] = {
        {"missing.png", Code::NotFound, "文件不存在"},
        {"folder.png", Code::IsDirectory, "是文件夹，不是文件"},
    };
    for (const auto& c : cases) {
        // The target folder does not exist, and a source that cannot be used must not bring it
        // into being.
        const FileResult<QString> copied = ImageStore::storeChosenFile(path("doc/images"), path(c.source));
        ASSERT_FALSE(copied) << c.source;
        EXPECT_EQ(copied.error().code(), c.code);
        EXPECT_EQ(copied.error().description(), QString::fromUtf8(c.description));
    }
    // Checks the parent too: neither doc nor doc/images was made on the way.
    EXPECT_FALSE(QFileInfo::exists(path("doc")));

    FileResult<QString> denied = FileError(Code::Other, FileOperation::Copy);
    {
        AsOtherUser user;
        if (!user.ready())
            GTEST_SKIP() << "cannot drop root privileges here";
        // Uses a folder name not tried before in this test, so the last check can tell whether
        // this call created it.
        denied = ImageStore::storeChosenFile(path("images"), path("secret.png"));
    }
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code(), Code::PermissionDenied);
    EXPECT_FALSE(QFileInfo::exists(path("images")));
}

} // namespace
} // namespace tarnel
