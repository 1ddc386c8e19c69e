// Markdown files on real disks: what is read, what is written back, and what a failure leaves.
#include "core/documents/DocumentFile.h"

#include "FileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel {
namespace {

using namespace tarnel::testing;
using Code = FileError::Code;
using Style = LineEndings::Style;

// std::string keeps NUL bytes and is printed readably by gtest when a comparison fails.
std::string bytesOf(const QString& path) {
    return readBytes(path).toStdString();
}

// gtest builds a new fixture object for each test, so tests get their own empty folder and cannot
// see one another's files.
class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // folder that does not exist.
        ASSERT_TRUE(m_dir.isValid());
        // Reachable by the other user that the permission tests switch to.
        setMode(m_dir.path(), 0755);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A private copy of a fixture, so that writing to it leaves the fixture alone.
    QString copyOf(const QString& fixture) {
        // The copy keeps the fixture's file name but not its subfolder: "valid/crlf.md" becomes
        // crlf.md directly in the temporary folder.
        const QString copy = path(QFileInfo(fixture).fileName());
        EXPECT_TRUE(writeBytes(copy, readBytes(fixturePath(fixture))));
        return copy;
    }

    // Deletes the folder and its contents when the fixture object is destroyed.
    QTemporaryDir m_dir;
};

// A checkout that rewrote line endings would make every round trip below pass for the wrong
// reason; these bytes prove the fixtures are still what they were made to be.
TEST(DocumentFixtures, AreStillByteExact) {
    // Equal counts of CRLF and LF, 4 each, mean that no LF stands without a CR before it.
    EXPECT_EQ(readBytes(fixturePath("valid/crlf.md")).count("\r\n"), 4);
    EXPECT_EQ(readBytes(fixturePath("valid/crlf.md")).count('\n'), 4);
    EXPECT_FALSE(readBytes(fixturePath("valid/cr.md")).contains('\n'));
    // In order the breaks are CRLF, LF, CR, CRLF, CRLF, LF. The expectations for this fixture
    // below depend on that order and on CRLF being the most frequent.
    EXPECT_EQ(readBytes(fixturePath("valid/mixed.md")), QByteArray("a\r\nb\nc\rd\r\n\r\ne\n"));
    // The length 6 is given because a C string would end at the first NUL, after "a".
    EXPECT_EQ(readBytes(fixturePath("valid/nul.md")), QByteArray("a\0b\n\0\n", 6));
    EXPECT_TRUE(readBytes(fixturePath("valid/bom.md")).startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(readBytes(fixturePath("valid/no-final-newline.md")).endsWith('\n'));
}

// Joins the temporary folder with a file name as the parameter, so a failing fixture is reported
// as a test of its own.
class ValidFixture : public DocumentFileTest, public ::testing::WithParamInterface<const char*> {};

// Opened and saved without an edit: the same bytes, whatever they were.
TEST_P(ValidFixture, SavedWithoutEditsIsWrittenBackByteForByte) {
    const QString file = copyOf(QStringLiteral("valid/") + GetParam());
    // Taken before the write, since the file is overwritten in place of its copy.
    const std::string original = bytesOf(file);
    const FileResult<LoadedDocument> loaded = DocumentFile::read(file);
    ASSERT_TRUE(loaded) << loaded.error().description().toStdString();
    // The editor text has no CR left, so what is needed to restore the old breaks must travel in
    // the format.
    EXPECT_FALSE(loaded->editorText.contains(u'\r'));

    // The last argument is the text as it was loaded. Comparing it with the text to save shows
    // which stretch was edited; here they are equal, so even a mixed file gets each break back in
    // its own kind.
    const FileResult<DocumentFormat> saved =
        DocumentFile::write(file, loaded->editorText, loaded->format, loaded->editorText);
    ASSERT_TRUE(saved) << saved.error().description().toStdString();
    EXPECT_EQ(bytesOf(file), original);
    // The returned format describes the file as written, and without edits it must equal the
    // loaded one.
    EXPECT_EQ(saved.value(), loaded->format);
}

// This list is kept by hand: a new file in the valid folder runs here only once its name is added.
INSTANTIATE_TEST_SUITE_P(EveryFixture, ValidFixture,
                         ::testing::Values("crlf.md", "cr.md", "mixed.md", "cr-before-crlf.md", "bom.md",
                                           "bom-crlf.md", "double-bom.md", "nbsp.md", "separators.md",
                                           "nul.md", "no-final-newline.md", "empty.md", "only-newlines.md",
                                           "unicode.md"));

// One expectation for reading: the text handed to the editor and what is remembered about the
// bytes that text no longer shows.
struct ReadCase {
    const char* fixture;
    // A UTF-16 string with its own length, so it can hold NUL and U+FFFF and compare them.
    std::u16string editorText;
    bool byteOrderMark;
    bool mixed;
    Style dominant;
};

TEST(DocumentFileRead, GivesTheEditorLineFeedsOnlyAndKeepsEveryOtherCharacter) {
    // A file without a line break, such as empty.md, reports LF as dominant. The mark is reported
    // in the format and removed from the text, while U+FEFF further in, as in unicode.md, stays.
    // U+2028 and U+2029 are text, not line breaks. In cr-before-crlf.md two CR and two CRLF tie,
    // and the kind that came first wins.
    const ReadCase cases[] = {
        {"crlf.md", u"# Title\n\nline one\nline two\n", false, false, Style::CrLf},
        {"cr.md", u"# Old Mac\nline\nlast", false, false, Style::Cr},
        // Three CRLF, two LF, one CR.
        {"mixed.md", u"a\nb\nc\nd\n\ne\n", false, true, Style::CrLf},
        // A lone CR before a CRLF is a line break of its own; two of each, the CR came first.
        {"cr-before-crlf.md", u"a\n\nb\n\n", false, true, Style::Cr},
        {"bom.md", u"# 标题\n正文\n", true, false, Style::Lf},
        // Only the first mark belongs to the file; a second one is text.
        {"double-bom.md", u"\uFEFFx", true, false, Style::Lf},
        {"nbsp.md", u"a\u00A0b\n\u00A0\n", false, false, Style::Lf},
        {"separators.md", u"one\u2028two\u2029three\n", false, false, Style::Lf},
        {"nul.md", std::u16string(u"a\0b\n\0\n", 6), false, false, Style::Lf},
        {"no-final-newline.md", u"first\nlast line", false, false, Style::Lf},
        {"empty.md", u"", false, false, Style::Lf},
        {"unicode.md", u"中文 😀 e\u0301 \uFFFF \uFEFFend\n", false, false, Style::CrLf},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const FileResult<LoadedDocument> loaded =
            DocumentFile::read(fixturePath(QStringLiteral("valid/") + c.fixture));
        ASSERT_TRUE(loaded);
        // Compared by length and content, so text after a NUL counts too.
        EXPECT_EQ(loaded->editorText.toStdU16String(), c.editorText);
        EXPECT_EQ(loaded->format.byteOrderMark, c.byteOrderMark);
        EXPECT_EQ(loaded->format.lineEndings.isMixed(), c.mixed);
        EXPECT_EQ(loaded->format.lineEndings.dominant(), c.dominant);
    }
}

// Needs no temporary folder, because the fixtures are only read.
class InvalidFixture : public ::testing::TestWithParam<const char*> {};

// Decoding is strict: one bad sequence refuses the whole file. Opening it with replacement
// characters would write those back on the next save and lose the original bytes.
TEST_P(InvalidFixture, IsRefusedAsNotUtf8) {
    const FileResult<LoadedDocument> loaded =
        DocumentFile::read(fixturePath(QStringLiteral("invalid/") + GetParam()));
    ASSERT_FALSE(loaded);
    // The seven kinds of damage share one code and one message.
    EXPECT_EQ(loaded.error().code(), Code::InvalidUtf8);
    EXPECT_EQ(loaded.error().description(), QStringLiteral("不是有效的 UTF-8 文本"));
}

INSTANTIATE_TEST_SUITE_P(EveryFixture, InvalidFixture,
                         ::testing::Values("overlong.md", "surrogate.md", "beyond-unicode.md", "truncated.md",
                                           "stray-continuation.md", "latin1.md", "utf16le-bom.md"));

TEST_F(DocumentFileTest, ReadFailuresSayWhatIsWrong) {
    // A regular file that a case below also uses as if it were a folder, in "plain.md/inner.md".
    writeBytes(path("plain.md"), "x");
    QDir(m_dir.path()).mkdir("folder.md");
    // The target is never created. Opening such a link fails with the same system error as a
    // missing file, so telling the two apart takes a look at the link itself.
    QFile::link(path("gone.md"), path("dangling.md"));
    // The setup must succeed, or the pipe case would quietly test a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.md")).constData(), 0644), 0);

    // The code and the text are both checked, as callers can branch on the code while the user
    // sees the text.
    const struct {
        const char* name;
        Code code;
        const char* description;
    } cases[] = {
        {"missing.md", Code::NotFound, "文件不存在"},
        {"folder.md", Code::IsDirectory, "是文件夹，不是文件"},
        {"dangling.md", Code::BrokenLink, "链接指向的文件不存在"},
        // Opening a pipe would block until someone writes to it.
        {"pipe.md", Code::NotRegularFile, "不是普通文件"},
        {"plain.md/inner.md", Code::NotADirectory, "路径中有一项不是文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same call for each case; the kind of entry at the path alone decides the error.
        const FileResult<LoadedDocument> loaded = DocumentFile::read(path(c.name));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().code(), c.code);
        EXPECT_EQ(loaded.error().description(), QString::fromUtf8(c.description));
    }
}

// A sparse file claims the size without taking the disk; reading it would take gigabytes of memory.
TEST_F(DocumentFileTest, FileAboveTheEditingLimitIsRefusedFromItsSizeAlone) {
    QFile file(path("huge.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused. Growing the file with
    // resize leaves a hole instead of written data.
    ASSERT_TRUE(file.resize(DocumentFile::kLargestEditableFile + 1));
    file.close();
    const FileResult<LoadedDocument> loaded = DocumentFile::read(path("huge.md"));
    ASSERT_FALSE(loaded);
    // This code differs from FileTooLarge, which the tests below expect when the system stops a
    // write.
    EXPECT_EQ(loaded.error().code(), Code::TooLargeToEdit);
    EXPECT_EQ(loaded.error().description(), QStringLiteral("文件过大（超过 512 MB）"));
}

TEST_F(DocumentFileTest, UnreadableFileIsPermissionDenied) {
    writeBytes(path("secret.md"), "# private\n");
    // No permission bits at all, so an ordinary user cannot open the file.
    setMode(path("secret.md"), 0000);
    // FileResult starts with an error that no check expects, so if the read were not reached the
    // test would fail on the code.
    FileResult<LoadedDocument> loaded = FileError(Code::Other, FileOperation::Read);
    {
        // Root can read a file whatever its mode, so the read has to run as another user. The
        // block keeps that change around the one call, and the checks follow after it.
        AsOtherUser user;
        if (!user.ready())
            GTEST_SKIP() << "cannot drop root privileges here";
        loaded = DocumentFile::read(path("secret.md"));
    }
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code(), Code::PermissionDenied);
    EXPECT_EQ(loaded.error().description(), QStringLiteral("没有权限"));
}

// An edit maps the loaded text to the text to save; expected is the complete file afterwards, not
// just the changed part.
struct EditCase {
    const char* fixture;
    std::function<QString(QString)> edit;
    // A QByteArray, not a C string, because the nul.md row has to give its length.
    QByteArray expected;
};

// After an edit a file keeps its kind of line breaks and every character nobody touched.
TEST_F(DocumentFileTest, EditedFileKeepsItsLineBreaksAndUntouchedCharacters) {
    // The mixed.md text is "a\nb\nc\nd\n\ne\n". Inserting at 4 lands before c, so the new break
    // becomes CRLF while the LF before it and the CR after it stay. Removing 2 characters at 2
    // takes "b\n" and its LF together. Replacing everything leaves no old break to keep, so the
    // single new one is CRLF. The nbsp.md literal is split because a hex escape would otherwise
    // take in the following b.
    const EditCase cases[] = {
        {"crlf.md", [](QString t) { return t + "new line\n"; },
         "# Title\r\n\r\nline one\r\nline two\r\nnew line\r\n"},
        {"cr.md", [](QString t) { return "inserted\n" + t; }, "inserted\r# Old Mac\rline\rlast"},
        {"bom-crlf.md", [](QString t) { return t.replace(u'y', u'z'); }, "\xEF\xBB\xBFx\r\nz\r\n"},
        {"nbsp.md", [](QString t) { return t + "c"; },
         "a\xC2\xA0"
         "b\n\xC2\xA0\nc"},
        {"separators.md", [](QString t) { return "# " + t; }, "# one\xE2\x80\xA8two\xE2\x80\xA9three\n"},
        {"nul.md", [](QString t) { return t.replace(u'b', u'B'); }, QByteArray("a\0B\n\0\n", 6)},
        // Mixed files: a line break outside the edited stretch keeps its own kind ...
        {"mixed.md", [](QString t) { return t.replace(u'c', u'C'); }, "a\r\nb\nC\rd\r\n\r\ne\n"},
        // ... and one typed in it gets the most frequent kind (CRLF here).
        {"mixed.md", [](QString t) { return t.insert(4, "new\n"); }, "a\r\nb\nnew\r\nc\rd\r\n\r\ne\n"},
        {"mixed.md", [](QString t) { return t.remove(2, 2); }, "a\r\nc\rd\r\n\r\ne\n"},
        {"mixed.md", [](QString) { return QStringLiteral("x\ny"); }, "x\r\ny"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString file = copyOf(QStringLiteral("valid/") + c.fixture);
        const FileResult<LoadedDocument> loaded = DocumentFile::read(file);
        ASSERT_TRUE(loaded);
        const QString edited = c.edit(loaded->editorText);
        // The loaded text goes along with the edited one; without it, the breaks of a mixed file
        // could not be matched to their old places.
        const FileResult<DocumentFormat> saved =
            DocumentFile::write(file, edited, loaded->format, loaded->editorText);
        ASSERT_TRUE(saved);
        EXPECT_EQ(bytesOf(file), c.expected.toStdString());
        // What the tab now holds is what the file says.
        const FileResult<LoadedDocument> reread = DocumentFile::read(file);
        // Reading the file again must give the editor text, so a later save can use that text as
        // its starting point.
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->editorText.toStdU16String(), edited.toStdU16String());
    }
}

// Two saves in a row without reading the file in between, as happens while a document stays open.
TEST_F(DocumentFileTest, SuccessiveSavesOfAMixedFileKeepTheUntouchedBreaks) {
    const QString file = copyOf("valid/mixed.md");
    const FileResult<LoadedDocument> loaded = DocumentFile::read(file);
    ASSERT_TRUE(loaded);
    // The saved text and the format form a pair: the format holds the breaks of exactly this text,
    // so the two must move on together.
    QString saved = loaded->editorText;
    DocumentFormat format = loaded->format;
    // Two lambdas have different types, so both are wrapped in std::function to fit one list.
    for (const auto& edit : {std::function<QString(QString)>([](QString t) { return t.insert(0, "top\n"); }),
                             std::function<QString(QString)>([](QString t) { return t + "end"; })}) {
        const QString edited = edit(saved);
        FileResult<DocumentFormat> result = DocumentFile::write(file, edited, format, saved);
        ASSERT_TRUE(result);
        // Taking over the returned format is what makes the second save right. After "top\n" is
        // inserted the text has one break more, and the old format would assign the kinds one
        // place off.
        format = result.value();
        saved = edited;
    }
    // The break after "top" got the dominant CRLF in the first save and the six old ones kept
    // their kinds through both.
    EXPECT_EQ(bytesOf(file), "top\r\na\r\nb\nc\rd\r\n\r\ne\nend");
}

TEST_F(DocumentFileTest, NewDocumentIsPlainUtf8WithoutMark) {
    // A default format with no earlier text is how a new document is saved: LF breaks and no byte
    // order mark.
    const FileResult<DocumentFormat> saved =
        DocumentFile::write(path("new.md"), QStringLiteral("# 标题\n\n正文"), DocumentFormat{}, QString());
    ASSERT_TRUE(saved);
    // The expected bytes are spelled out in hex, so they do not depend on the encoder being
    // tested.
    EXPECT_EQ(bytesOf(path("new.md")), "# \xE6\xA0\x87\xE9\xA2\x98\n\n\xE6\xAD\xA3\xE6\x96\x87");
}

TEST_F(DocumentFileTest, SavingKeepsThePermissionsOfTheFile) {
    writeBytes(path("notes.md"), "old\n");
    // 0640 differs from the usual modes for new files, 0644 and 0600, so it can only be there
    // afterwards if the save carried it over.
    setMode(path("notes.md"), 0640);
    ASSERT_TRUE(DocumentFile::write(path("notes.md"), QStringLiteral("new\n"), DocumentFormat{}, u"old\n"));
    EXPECT_EQ(modeOf(path("notes.md")), mode_t(0640));
    EXPECT_EQ(bytesOf(path("notes.md")), "new\n");
}

// The path given to write is a link. Moving a new file onto that path would replace the link with
// a regular file and leave the real document with its old text.
TEST_F(DocumentFileTest, SavingThroughALinkWritesItsTargetAndKeepsTheLink) {
    QDir(m_dir.path()).mkdir("real");
    // CRLF in the target shows that the format, too, was read through the link: "new\n" is written
    // as "new\r\n".
    writeBytes(path("real/target.md"), "old\r\n");
    // A relative link, as users make them.
    ASSERT_EQ(::symlink("real/target.md", QFile::encodeName(path("link.md")).constData()), 0);

    const FileResult<LoadedDocument> loaded = DocumentFile::read(path("link.md"));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(
        DocumentFile::write(path("link.md"), QStringLiteral("new\n"), loaded->format, loaded->editorText));

    // The link must still be a link and point to the same target as before.
    EXPECT_TRUE(QFileInfo(path("link.md")).isSymLink());
    EXPECT_EQ(QFileInfo(path("link.md")).symLinkTarget(), path("real/target.md"));
    EXPECT_EQ(bytesOf(path("real/target.md")), "new\r\n");
    // Nothing else may be left in the link's folder, such as a temporary file from the save.
    EXPECT_EQ(entriesOf(m_dir.path()), QStringList({"link.md", "real"}));
}

TEST_F(DocumentFileTest, SaveFailuresSayWhyAndLeaveEverythingAsItWas) {
    writeBytes(path("plain.md"), "x");
    // The folder gets a subfolder, so the check at the end can show that its contents survived.
    QDir(m_dir.path()).mkpath("folder.md/inside");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.md")).constData(), 0644), 0);
    // Saving to a missing folder is FolderNotFound, not NotFound: a missing file is fine when
    // saving, a missing parent is not.
    const struct {
        const char* name;
        Code code;
        const char* description;
    } cases[] = {
        {"folder.md", Code::IsDirectory, "是文件夹，不是文件"},
        {"no-such-folder/notes.md", Code::FolderNotFound, "文件夹不存在"},
        {"plain.md/notes.md", Code::NotADirectory, "路径中有一项不是文件夹"},
        {"pipe.md", Code::NotRegularFile, "不是普通文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileResult<DocumentFormat> saved =
            DocumentFile::write(path(c.name), QStringLiteral("text\n"), DocumentFormat{}, QString());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().code(), c.code);
        EXPECT_EQ(saved.error().description(), QString::fromUtf8(c.description));
    }
    // The exact listing proves that the missing folder was not created and that no temporary file
    // stayed behind.
    EXPECT_EQ(entriesOf(m_dir.path()), QStringList({"folder.md", "pipe.md", "plain.md"}));
    EXPECT_EQ(entriesOf(path("folder.md")), QStringList({"inside"}));
    EXPECT_EQ(bytesOf(path("plain.md")), "x");
}

TEST_F(DocumentFileTest, ReadOnlyFolderLeavesTheOldFileIntact) {
    QDir(m_dir.path()).mkdir("locked");
    writeBytes(path("locked/notes.md"), "old\n");
    // The file is writable for everyone, so the refusal can only come from the folder. Writing
    // into the file directly would succeed here, so the expected error also fixes that a save
    // needs to create an entry in the folder.
    setMode(path("locked/notes.md"), 0666);
    // Mode 0555 allows listing and entering the folder but not adding or renaming entries in it.
    setMode(path("locked"), 0555);
    FileResult<DocumentFormat> saved = FileError(Code::Other, FileOperation::Write);
    {
        // Root ignores these bits, so the save must run as another user.
        AsOtherUser user;
        if (!user.ready())
            GTEST_SKIP() << "cannot drop root privileges here";
        saved =
            DocumentFile::write(path("locked/notes.md"), QStringLiteral("new\n"), DocumentFormat{}, u"old\n");
    }
    // Gives the write permission back so that the temporary folder can be cleaned up.
    setMode(path("locked"), 0755);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code(), Code::PermissionDenied);
    EXPECT_EQ(saved.error().description(), QStringLiteral("没有权限"));
    // A refused save must leave the old content, and the folder must list that file alone.
    EXPECT_EQ(bytesOf(path("locked/notes.md")), "old\n");
    EXPECT_EQ(entriesOf(path("locked")), QStringList({"notes.md"}));
}

// The folder would let a replacement be moved over it, but the file itself says read-only.
TEST_F(DocumentFileTest, ReadOnlyFileIsNotReplaced) {
    // With 0777 the other user may create and rename files here, so nothing but the file's own
    // mode stands in the way.
    setMode(m_dir.path(), 0777);
    writeBytes(path("notes.md"), "old\n");
    // Renaming over a file asks for permission on the folder, not on the file, so the system would
    // allow it. The save has to look at the file's mode itself.
    setMode(path("notes.md"), 0444);
    FileResult<DocumentFormat> saved = FileError(Code::Other, FileOperation::Write);
    {
        AsOtherUser user;
        if (!user.ready())
            GTEST_SKIP() << "cannot drop root privileges here";
        saved = DocumentFile::write(path("notes.md"), QStringLiteral("new\n"), DocumentFormat{}, u"old\n");
    }
    setMode(m_dir.path(), 0755);
    ASSERT_FALSE(saved);
    // A code of its own, apart from PermissionDenied, so that the user learns that the file is the
    // obstacle and not the folder.
    EXPECT_EQ(saved.error().code(), Code::ReadOnlyFile);
    EXPECT_EQ(saved.error().description(), QStringLiteral("文件是只读的"));
    EXPECT_EQ(bytesOf(path("notes.md")), "old\n");
    EXPECT_EQ(modeOf(path("notes.md")), mode_t(0444));
}

// The line number makes lines differ, so a lost, repeated or swapped piece shows. A line mixes
// characters of 1, 3 and 4 bytes in UTF-8 and takes about 48 bytes at five digits.
QString largeText(qsizetype lines) {
    QString text;
    for (qsizetype i = 0; i < lines; ++i)
        text += QStringLiteral("line %1 中文 😀 text to fill the file up\n").arg(i);
    return text;
}

// The write breaks off in the middle (the file may not grow past 64 KiB).
TEST_F(DocumentFileTest, WriteBrokenOffMidwayLeavesTheOldFileIntact) {
    writeBytes(path("notes.md"), "old\n");
    FileResult<DocumentFormat> saved = FileError(Code::Other, FileOperation::Write);
    {
        // 40000 lines are about 1.9 MB, far beyond 64 KiB, so the write starts well and then
        // fails. The limit is confined to this block, before the results are checked.
        FileSizeLimit limit(64 * 1024);
        saved = DocumentFile::write(path("notes.md"), largeText(40000), DocumentFormat{}, u"old\n");
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code(), Code::FileTooLarge);
    EXPECT_EQ(saved.error().description(), QStringLiteral("文件过大"));
    // The old content can only survive if the new text went to another file first; writing in
    // place would already have destroyed it.
    EXPECT_EQ(bytesOf(path("notes.md")), "old\n");
    // The half-written file has to be removed again, not just abandoned.
    EXPECT_EQ(entriesOf(m_dir.path()), QStringList({"notes.md"}));
}

// Like the broken-off write, but the space runs out instead of the size limit being reached, which
// must give its own message.
TEST_F(DocumentFileTest, FullDiskLeavesTheOldFileIntact) {
    QDir(m_dir.path()).mkdir("disk");
    const QString file = path("disk/notes.md");
    // The outcome comes back from inTinyFileSystem as one string, so the lambda packs the error,
    // the state of the old file and the folder listing into it, and the checks follow outside.
    const std::string report = inTinyFileSystem(path("disk"), 64, [&] {
        // The old file is 8 KiB of one letter, which makes damage easy to detect; the new text of
        // 20000 lines is close to 1 MB.
        writeBytes(file, QByteArray(8 * 1024, 'o'));
        const FileResult<DocumentFormat> saved =
            DocumentFile::write(file, largeText(20000), DocumentFormat{}, u"");
        // Read inside the lambda, while the small file system is still in place.
        const bool intact = readBytes(file) == QByteArray(8 * 1024, 'o');
        return saved ? std::string("saved")
                     : saved.error().description().toStdString() + (intact ? " intact " : " damaged ") +
                           entriesOf(path("disk")).join(u',').toStdString();
    });
    // rfind from position 0 tests for a prefix. Where the file system cannot be set up, the test
    // is skipped and the reason shown.
    if (report.rfind("skip:", 0) == 0)
        GTEST_SKIP() << report;
    // One comparison covers three facts: the right error, an unharmed old file and no leftover
    // next to it.
    EXPECT_EQ(report, "磁盘已满 intact notes.md");
}

TEST_F(DocumentFileTest, LargeFileRoundTripsAcrossWorkingChunks) {
    // About 3 MB of CRLF lines with multi-byte characters, so chunk edges fall inside them.
    const QString text = largeText(60000);
    // The text itself keeps its LF breaks, as it is also the expected editor text; only the bytes
    // get CRLF.
    QByteArray bytes = text.toUtf8();
    bytes.replace("\n", "\r\n");
    writeBytes(path("large.md"), bytes);

    const FileResult<LoadedDocument> loaded = DocumentFile::read(path("large.md"));
    ASSERT_TRUE(loaded);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(loaded->editorText == text);
    // Equal to a plain CRLF value, so the file is not taken as mixed. A CR and LF parted by a
    // chunk edge and read as two breaks would show up here.
    EXPECT_EQ(loaded->format.lineEndings, LineEndings(Style::CrLf));
    ASSERT_TRUE(
        DocumentFile::write(path("large.md"), loaded->editorText, loaded->format, loaded->editorText));
    EXPECT_TRUE(readBytes(path("large.md")) == bytes);
}

TEST_F(DocumentFileTest, SameFileIsRecognisedThroughLinksAndSpellings) {
    QDir(m_dir.path()).mkdir("sub");
    writeBytes(path("a.md"), "a");
    // The same content as a.md, so sameness cannot be judged by comparing contents.
    writeBytes(path("b.md"), "a");
    QFile::link(path("a.md"), path("sub/link.md"));
    // A hard link is a second name for the same file, and neither name is a link to the other.
    ASSERT_EQ(
        ::link(QFile::encodeName(path("a.md")).constData(), QFile::encodeName(path("hard.md")).constData()),
        0);

    EXPECT_TRUE(DocumentFile::isSameFile(path("a.md"), path("sub/link.md")));
    EXPECT_TRUE(DocumentFile::isSameFile(path("a.md"), path("sub/../a.md")));
    // Resolving paths does not help here, because both names are canonical already; the identity
    // has to come from the file system.
    EXPECT_TRUE(DocumentFile::isSameFile(path("a.md"), path("hard.md")));
    EXPECT_FALSE(DocumentFile::isSameFile(path("a.md"), path("b.md")));
    // A file that exists and one that does not are different, and the failed lookup must not count
    // as a match.
    EXPECT_FALSE(DocumentFile::isSameFile(path("a.md"), path("missing.md")));
    // Neither path exists, so there is no file to compare, and the cleaned-up paths decide.
    EXPECT_TRUE(DocumentFile::isSameFile(path("missing.md"), path("sub/../missing.md")));

    // The expected value is canonical as well, since the temporary folder itself may be reached
    // through a link on some systems.
    EXPECT_EQ(DocumentFile::canonicalPath(path("sub/link.md")), QFileInfo(path("a.md")).canonicalFilePath());
    // Qt returns an empty canonical path for a missing file. Falling back to the cleaned absolute
    // path keeps a document usable as a key before its first save.
    EXPECT_EQ(DocumentFile::canonicalPath(path("sub/../missing.md")),
              QFileInfo(path("missing.md")).absoluteFilePath());
}

} // namespace
} // namespace tarnel
