// The recovery journal in real temporary folders: what is written, who may read it, what comes back.
#include "core/documents/RecoveryJournal.h"

#include "FileTestSupport.h"
#include "core/documents/RecoveryJournalWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnel {
namespace {

using namespace tarnel::testing;

// Every call draws a new random id, so two calls with the same text give two separate journal
// entries. To update or revert an entry, a test has to reuse or copy the one it already has. The
// fingerprint and format keep their defaults unless the test sets them.
RecoveryEntry entry(const QString& text, int order, std::optional<QString> file = std::nullopt) {
    RecoveryEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.order = order;
    e.filePath = std::move(file);
    return e;
}

// The comparison handed to the writer for telling whether a text equals its saved version. It is
// exact, so a difference in a single character counts as unsaved.
bool sameText(const QString& a, const QString& b) {
    return a == b;
}

class RecoveryJournalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Nested and not created by the fixture, so the journal has to make the missing parents itself
    // unless a test does it first.
    QString folder() const { return m_dir.filePath(QStringLiteral("data/Tarnel/recovery")); }
    QTemporaryDir m_dir;
};

TEST_F(RecoveryJournalTest, EntriesComeBackExactlyInTabOrder) {
    RecoveryJournal journal(folder());
    const QString doc = m_dir.filePath(QStringLiteral("notes.md"));
    ASSERT_TRUE(writeBytes(doc, "saved"));

    // Texts that a lossy path would mangle: CJK, emoji, carriage returns, NUL, no-break space, an
    // unpaired surrogate, and an empty text.
    RecoveryEntry first =
        entry(QStringLiteral("# 标题\r\n😀\u00a0") + QChar(u'\0') + QStringLiteral("end"), 2);
    RecoveryEntry second =
        entry(QStringLiteral("lone ") + QChar(char16_t(0xD800)) + QStringLiteral(" half"), 0, doc);
    // Needs the file written above: without it the fingerprint would be empty, and the comparison
    // after reading would hold without proving anything.
    second.fingerprint = FileFingerprint::of(doc);
    second.format.byteOrderMark = true;
    second.format.lineEndings = LineEndings(LineEndings::Style::CrLf);
    RecoveryEntry third = entry(QString(), 1);
    // A write returns an error only on failure, hence the ASSERT_FALSE. The entries go in with
    // orders 2, 0 and 1, so the order of writing cannot pass for tab order.
    for (const RecoveryEntry& e : {first, second, third}) {
        ASSERT_FALSE(journal.write(e));
    }
    // The active tab is the first one; the index lists them second, third, first.
    ASSERT_FALSE(journal.writeIndex({second.id, QUuid::createUuid(), third.id, first.id}, second.id));

    const RecoverySession session = journal.read();
    // The index also names a random id that has no entry. It is passed over and leaves no gap, so
    // three entries come back at positions 0, 1 and 2.
    ASSERT_EQ(session.entries.size(), 3);
    EXPECT_EQ(session.entries[0].id, second.id);
    EXPECT_EQ(session.entries[1].id, third.id);
    EXPECT_EQ(session.entries[2].id, first.id);
    EXPECT_EQ(session.activeIndex, 0);
    EXPECT_EQ(session.entries[2].text, first.text);
    EXPECT_EQ(session.entries[0].text, second.text);
    EXPECT_TRUE(session.entries[1].text.isEmpty());
    EXPECT_EQ(session.entries[0].filePath, doc);
    EXPECT_EQ(session.entries[0].fingerprint, second.fingerprint);
    EXPECT_EQ(session.entries[0].format, second.format);
    // No file must come back as no value, not as an empty path.
    EXPECT_FALSE(session.entries[2].filePath);
    EXPECT_FALSE(session.entries[2].fingerprint);
}

TEST_F(RecoveryJournalTest, OnlyTheOwnerCanReadAndNothingElseLivesThere) {
    // A folder that already exists with open permissions is closed too.
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Starting from 0755 means that the 0700 found below can only come from the journal tightening
    // an existing folder.
    setMode(folder(), 0755);
    RecoveryJournal journal(folder());
    const RecoveryEntry e = entry(QStringLiteral("secret"), 0);
    ASSERT_FALSE(journal.write(e));
    ASSERT_FALSE(journal.writeIndex({e.id}, e.id));
    EXPECT_EQ(modeOf(folder()), 0700u);
    const QStringList names = entriesOf(folder());
    // One entry and the index, nothing more: a leftover temporary or lock file would raise this
    // count.
    ASSERT_EQ(names.size(), 2) << names.join(u' ').toStdString();
    for (const QString& name : names) {
        EXPECT_EQ(modeOf(folder() + QLatin1Char('/') + name), 0600u) << name.toStdString();
        EXPECT_TRUE(name.endsWith(QLatin1String(".entry")) || name == QLatin1String("session.index"));
    }
}

TEST_F(RecoveryJournalTest, DamagedEntriesAreSkipped) {
    RecoveryJournal journal(folder());
    // Written first because this also creates the folder that the damaged files are placed in.
    const RecoveryEntry good = entry(QStringLiteral("good"), 0);
    ASSERT_FALSE(journal.write(good));
    // Losing the last three bytes leaves an intact beginning, so the damage shows only if the
    // reader notices that the end is missing.
    const QByteArray whole = RecoveryJournal::encodeEntry(entry(QStringLiteral("truncated text"), 1));
    ASSERT_TRUE(writeBytes(folder() + QStringLiteral("/a.entry"), whole.left(whole.size() - 3)));
    ASSERT_TRUE(writeBytes(folder() + QStringLiteral("/b.entry"), "not a journal entry"));
    ASSERT_TRUE(writeBytes(folder() + QStringLiteral("/c.entry"), QByteArray()));

    const RecoverySession session = journal.read();
    ASSERT_EQ(session.entries.size(), 1);
    EXPECT_EQ(session.entries[0].text, QStringLiteral("good"));
    EXPECT_EQ(session.activeIndex, 0); // no index: the first entry
}

TEST_F(RecoveryJournalTest, RemoveAndClear) {
    RecoveryJournal journal(folder());
    const RecoveryEntry a = entry(QStringLiteral("a"), 0);
    const RecoveryEntry b = entry(QStringLiteral("b"), 1);
    ASSERT_FALSE(journal.write(a));
    ASSERT_FALSE(journal.write(b));
    journal.remove(a.id);
    ASSERT_EQ(journal.read().entries.size(), 1);
    EXPECT_EQ(journal.read().entries[0].id, b.id);
    journal.clear();
    EXPECT_FALSE(journal.hasEntries());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(RecoveryJournalTest, OneProcessAtATimeAndDeadOwnersLoseTheLock) {
    const QString locks = m_dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(locks));
    {
        RecoveryJournal first(folder());
        RecoveryJournal second(folder());
        RecoveryJournal elsewhere(m_dir.filePath(QStringLiteral("other")));
        ASSERT_TRUE(first.lock(locks));
        // The lock holds between two journals of the same process too, as long as they use the
        // same folder.
        EXPECT_FALSE(second.lock(locks));
        EXPECT_TRUE(elsewhere.lock(locks));
        EXPECT_TRUE(entriesOf(folder()).isEmpty()); // the lock never lives among the journal files
    }
    // A process that took the lock and died without releasing it.
    const pid_t child = ::fork();
    // The child reports through its exit code instead of assertions, and _exit skips destructors,
    // so the lock is left behind as after a crash. Taking it works only because the block above
    // released it at its end.
    if (child == 0) {
        RecoveryJournal journal(folder());
        const bool locked = journal.lock(locks);
        ::_exit(locked ? 0 : 1);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still exist as a zombie, and
    // the owner might not look dead.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The single file is the dead child's lock; those of the earlier journals are gone.
    ASSERT_EQ(entriesOf(locks).size(), 1);
    RecoveryJournal next(folder());
    EXPECT_TRUE(next.lock(locks));
}

TEST_F(RecoveryJournalTest, WriterReplacesWaitingTextsAndDropsSavedOnes) {
    RecoveryJournal journal(folder());
    RecoveryEntry a = entry(QStringLiteral("a1"), 0);
    const RecoveryEntry b = entry(QStringLiteral("b"), 1);
    {
        RecoveryJournalWriter writer(journal, sameText);
        writer.put(a, QStringLiteral("saved"));
        a.text = QStringLiteral("a2");
        writer.put(a, QStringLiteral("saved"));
        writer.put(b, QStringLiteral("saved"));
        writer.setIndex({b.id, a.id}, a.id);
        // Requests are carried out in the background, so the folder may be read only once the
        // queue is empty.
        writer.waitUntilIdle();
        RecoverySession session = journal.read();
        ASSERT_EQ(session.entries.size(), 2);
        // The index decides over the order field: a has order 0 and b has 1, but the index lists b
        // first, so a lands at position 1 and is the active one.
        EXPECT_EQ(session.entries[1].text, QStringLiteral("a2"));
        EXPECT_EQ(session.activeIndex, 1);

        // Edited back to its saved text: nothing left to recover for b.
        writer.put(entry(QStringLiteral("saved"), 1), QStringLiteral("saved"));
        // The put just above used a new id and so leaves no entry behind. This copy keeps b's id,
        // which is what makes the writer drop b's existing entry.
        RecoveryEntry reverted = b;
        reverted.text = QStringLiteral("saved");
        writer.put(reverted, QStringLiteral("saved"));
        writer.waitUntilIdle();
        session = journal.read();
        ASSERT_EQ(session.entries.size(), 1);
        EXPECT_EQ(session.entries[0].id, a.id);

        // A text handed over in pieces is joined by the writer.
        writer.put(a, QStringLiteral("saved"), {QStringLiteral("pi"), QString(), QStringLiteral("eces")});
        writer.waitUntilIdle();
        ASSERT_EQ(journal.read().entries.size(), 1);
        // The entry's own text is still "a2", so the pieces replace it rather than extend it, and
        // the empty one in the middle adds nothing.
        EXPECT_EQ(journal.read().entries[0].text, QStringLiteral("pieces"));

        writer.remove(a.id);
        writer.waitUntilIdle();
        EXPECT_FALSE(QFileInfo::exists(folder())); // nothing journaled: no folder at all
    }
}

TEST_F(RecoveryJournalTest, WriterReportsFailuresAndWorksAfterStop) {
    // The journal's parent is a file: no folder can be made.
    ASSERT_TRUE(writeBytes(m_dir.filePath(QStringLiteral("blocked")), "x"));
    // A path below a regular file fails whatever the user's rights, unlike a folder with its
    // permissions removed, which root could still write to.
    RecoveryJournal blocked(m_dir.filePath(QStringLiteral("blocked/recovery")));
    // Atomic because the callback can run on the writer's thread.
    std::atomic<int> failures = 0;
    {
        RecoveryJournalWriter writer(blocked, sameText, [&failures](const FileError&) { ++failures; });
        writer.put(entry(QStringLiteral("x"), 0), QString());
        writer.waitUntilIdle();
    }
    // Counted after the writer is destroyed: one failed request gives one report, and shutting
    // down adds no second one.
    EXPECT_EQ(failures, 1);

    // After stop, requests are done at once on the caller's thread: the last flush of a process.
    RecoveryJournal journal(folder());
    RecoveryJournalWriter writer(journal, sameText);
    writer.stop();
    writer.put(entry(QStringLiteral("late"), 0), QString());
    // No waitUntilIdle is needed here, since the put has finished its work by the time it returns.
    ASSERT_EQ(journal.read().entries.size(), 1);
    EXPECT_EQ(journal.read().entries[0].text, QStringLiteral("late"));
}

} // namespace
} // namespace tarnel
