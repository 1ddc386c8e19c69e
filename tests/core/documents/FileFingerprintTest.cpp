// Fingerprints of real files: what counts as changed, replaced or removed.
#include "core/documents/FileFingerprint.h"

#include "FileTestSupport.h"
#include "core/documents/DocumentFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tarnel {
namespace {

using namespace tarnel::testing;
using Change = FileFingerprint::Change;

void setModified(const QString& path, time_t seconds, long nanoseconds = 0) {
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct timespec modifiedOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

class FileFingerprintTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(FileFingerprintTest, UntouchedFileIsTheSame) {
    const QString file = path(QStringLiteral("a.md"));
    ASSERT_TRUE(writeBytes(file, "alpha"));
    const std::optional<FileFingerprint> fingerprint = FileFingerprint::of(file);
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(fingerprint->compareWith(file), Change::Same);
}

TEST_F(FileFingerprintTest, MissingFileHasNoFingerprintAndCountsAsRemoved) {
    const QString file = path(QStringLiteral("a.md"));
    EXPECT_FALSE(FileFingerprint::of(file));
    ASSERT_TRUE(writeBytes(file, "alpha"));
    const std::optional<FileFingerprint> fingerprint = FileFingerprint::of(file);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(fingerprint->compareWith(file), Change::Removed);
}

TEST_F(FileFingerprintTest, WriteWithinTheSameTickIsCaughtByTheHash) {
    // Same size, same modification time, same inode: only the content tells.
    const QString file = path(QStringLiteral("a.md"));
    ASSERT_TRUE(writeBytes(file, "alpha"));
    const struct timespec before = modifiedOf(file);
    const std::optional<FileFingerprint> fingerprint = FileFingerprint::of(file);
    ASSERT_TRUE(fingerprint->hasContentHash());
    ASSERT_TRUE(writeBytes(file, "omega"));
    setModified(file, before.tv_sec, before.tv_nsec);
    EXPECT_EQ(fingerprint->compareWith(file), Change::Changed);
}

TEST_F(FileFingerprintTest, ReplacedOrRewrittenFileIsChanged) {
    const QString file = path(QStringLiteral("a.md"));
    const QString other = path(QStringLiteral("b.md"));
    ASSERT_TRUE(writeBytes(file, "alpha"));
    setModified(file, 1'000'000'000);
    const std::optional<FileFingerprint> old = FileFingerprint::of(file);
    ASSERT_FALSE(old->hasContentHash()); // long settled: the time decides

    // Same bytes and time, but another file moved over it (an editor's atomic save).
    ASSERT_TRUE(writeBytes(other, "alpha"));
    setModified(other, 1'000'000'000);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(old->compareWith(file), Change::Changed);

    const std::optional<FileFingerprint> replaced = FileFingerprint::of(file);
    ASSERT_TRUE(writeBytes(file, "alpha")); // rewritten in place: the time moves
    EXPECT_EQ(replaced->compareWith(file), Change::Changed);
}

TEST_F(FileFingerprintTest, SettledDropsTheHashOnlyOnceTheTimeIsOld) {
    const QString file = path(QStringLiteral("a.md"));
    ASSERT_TRUE(writeBytes(file, "alpha"));
    const std::optional<FileFingerprint> fresh = FileFingerprint::of(file);
    ASSERT_TRUE(fresh->hasContentHash());
    EXPECT_FALSE(fresh->settled(file)); // still recent

    setModified(file, 1'000'000'000);
    const std::optional<FileFingerprint> aged = FileFingerprint::of(file);
    EXPECT_FALSE(aged->settled(file)); // nothing to drop
}

// Reading a file takes its fingerprint from the same open file and bytes: a recent file is hashed as it
// is read (in pieces, so a file larger than one piece too), an old one is not.
TEST_F(FileFingerprintTest, ReadingTakesTheFingerprintOfWhatWasRead) {
    const QString file = path(QStringLiteral("a.md"));
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) {
        bytes += QByteArray::number(i) + " 中文 line\r\n";
    }
    ASSERT_TRUE(writeBytes(file, bytes));
    const FileResult<LoadedDocument> fresh = DocumentFile::read(file);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->fingerprint);
    EXPECT_TRUE(fresh->fingerprint->hasContentHash());
    EXPECT_EQ(fresh->fingerprint, FileFingerprint::of(file));
    EXPECT_EQ(fresh->fingerprint->compareWith(file), Change::Same);

    // Other bytes of the same size under the same time: only the hash of what was read tells.
    const struct timespec written = modifiedOf(file);
    QByteArray other = bytes;
    other[1000] = 'X';
    ASSERT_TRUE(writeBytes(file, other));
    setModified(file, written.tv_sec, written.tv_nsec);
    EXPECT_EQ(fresh->fingerprint->compareWith(file), Change::Changed);

    setModified(file, 1'000'000'000);
    const FileResult<LoadedDocument> aged = DocumentFile::read(file);
    ASSERT_TRUE(aged && aged->fingerprint);
    EXPECT_FALSE(aged->fingerprint->hasContentHash());
    EXPECT_EQ(aged->fingerprint, FileFingerprint::of(file));
}

TEST_F(FileFingerprintTest, JsonRoundTripKeepsEveryField) {
    const QString file = path(QStringLiteral("a.md"));
    ASSERT_TRUE(writeBytes(file, "alpha"));
    const std::optional<FileFingerprint> fingerprint = FileFingerprint::of(file);
    EXPECT_EQ(FileFingerprint::fromJson(fingerprint->toJson()), fingerprint);
    EXPECT_FALSE(FileFingerprint::fromJson(QJsonObject{{QStringLiteral("size"), 5}}));
}

} // namespace
} // namespace tarnel
