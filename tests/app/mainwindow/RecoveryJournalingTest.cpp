// Unsaved text journaled by a real window into a temporary journal, and restored by the next window.
#include "MainWindowTestSupport.h"
#include "app/editor/MarkdownTextView.h"
#include "core/documents/RecoveryJournal.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

using namespace tarnel;
using namespace tarnel::test;

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

QStringList journaledTexts(const RecoveryJournal& journal) {
    QStringList texts;
    for (const RecoveryEntry& entry : journal.read().entries) {
        texts << entry.text;
    }
    return texts;
}

// Key presses carrying the text, one character each (QTest::keyClicks knows only ASCII).
void type(MainWindowController& c, const QString& text) {
    c.textView()->setFocus();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(c.textView(), &press);
    }
}

// The journal promises an entry within 2 s of the last edit; WorkspaceRecoveryBench measures that.
// These tests check what gets journaled, with a bound that a loaded machine cannot miss.
constexpr int kJournalDeadlineMs = 10000;

} // namespace

class RecoveryJournalingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        m_journal = std::make_unique<RecoveryJournal>(m_data->filePath(QStringLiteral("Tarnel/recovery")));
    }
    void editsAreJournaledAndSavingSettlesThem();
    void revertingAndClosingRemoveTheEntry();
    void tabsEditedTogetherAreAllJournaled();
    void restartRestoresTabsInOrderBoundAndChanged();
    void cleanQuitRemovesTheJournal();
    void endingWithoutQuestionFlushesAtOnce();

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<RecoveryJournal> m_journal;
};

void RecoveryJournalingTest::editsAreJournaledAndSavingSettlesThem() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser, nullptr, m_journal.get());
    MainWindowController& c = *f.controller;
    const QString path = writeFile(f.folder.filePath(QStringLiteral("a.md")), "disk\n");
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    c.textView()->setSelectedRange(5, 0);
    type(c, QStringLiteral("typed 你好"));

    QTRY_COMPARE_WITH_TIMEOUT(journaledTexts(*m_journal), QStringList{QStringLiteral("disk\ntyped 你好")},
                              kJournalDeadlineMs);
    const RecoveryEntry entry = m_journal->read().entries.first();
    QCOMPARE(entry.filePath, path);
    QVERIFY(entry.fingerprint.has_value());

    c.files().saveDocument();
    QTRY_VERIFY(!QFileInfo::exists(m_journal->folder()));
}

void RecoveryJournalingTest::revertingAndClosingRemoveTheEntry() {
    MainWindowFixture f(false, nullptr, nullptr, m_journal.get());
    MainWindowController& c = *f.controller;
    c.files().newDocument();
    type(c, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(journaledTexts(*m_journal), QStringList{QStringLiteral("x")},
                              kJournalDeadlineMs);
    // Back to its saved text: nothing to recover.
    QTest::keyClick(c.textView(), Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_journal->folder()), kJournalDeadlineMs);

    type(c, QStringLiteral("again"));
    QTRY_COMPARE_WITH_TIMEOUT(journaledTexts(*m_journal), QStringList{QStringLiteral("again")},
                              kJournalDeadlineMs);
    const auto answer = answerNextPrompt(0);
    Q_EMIT c.tabBar()->tabCloseRequested(1);
    QVERIFY(answer->asked);
    QTRY_VERIFY(!QFileInfo::exists(m_journal->folder()));
}

void RecoveryJournalingTest::tabsEditedTogetherAreAllJournaled() {
    // Each tab comes due while the one before it is copied; none waits for a delay of its own after that.
    MainWindowFixture f(false, nullptr, nullptr, m_journal.get());
    MainWindowController& c = *f.controller;
    QStringList typed;
    for (int tab = 0; tab < 4; ++tab) {
        c.files().newDocument();
        typed << QStringLiteral("tab %1 你好").arg(tab);
        type(c, typed.last());
    }
    QTRY_COMPARE_WITH_TIMEOUT(journaledTexts(*m_journal).size(), 4, kJournalDeadlineMs);
    QStringList texts = journaledTexts(*m_journal);
    texts.sort();
    QCOMPARE(texts, typed);
}

void RecoveryJournalingTest::restartRestoresTabsInOrderBoundAndChanged() {
    ScriptedFileChooser chooser;
    const QString file = writeFile(m_data->filePath(QStringLiteral("b.md")), "bee\r\n");
    const QString clean = writeFile(m_data->filePath(QStringLiteral("c.md")), "clean");
    {
        MainWindowFixture f(false, &chooser, nullptr, m_journal.get());
        MainWindowController& c = *f.controller;
        c.textView()->selectAll();
        type(c, QStringLiteral("welcome replaced\ttab"));
        chooser.openAnswers = {QStringList{file}, QStringList{clean}};
        c.files().openDocument();
        c.textView()->setSelectedRange(4, 0);
        type(c, QStringLiteral("more"));
        c.files().openDocument();
        Q_EMIT c.tabBar()->tabSelected(1);
        QTRY_COMPARE_WITH_TIMEOUT(journaledTexts(*m_journal).size(), 2, kJournalDeadlineMs);
        QTRY_VERIFY(QFileInfo::exists(m_journal->folder() + QStringLiteral("/session.index")));
        // The window goes without a clean quit, as in a crash: the journal stays.
    }
    MainWindowFixture f(false, &chooser, nullptr, m_journal.get());
    MainWindowController& c = *f.controller;
    const TabWorkspace& w = c.workspace();
    QCOMPARE(w.count(), 2);
    QCOMPARE(w.activeTabIndex(), 1);
    QCOMPARE(w.tabAt(0)->content(), QStringLiteral("welcome replaced\ttab"));
    QVERIFY(!w.tabAt(0)->fileURL());
    QCOMPARE(w.tabAt(1)->fileURL(), QUrl::fromLocalFile(file));
    QCOMPARE(c.textView()->text(), QStringLiteral("bee\nmore"));
    QVERIFY(w.tabAt(0)->isChanged());
    QVERIFY(w.tabAt(1)->isChanged());
    QCOMPARE(w.tabAt(1)->title(), QStringLiteral("b.md •"));
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已恢复 2 个未保存的标签页"));

    // The restored tabs are journaled again under their new ids, replacing the old entries.
    QTRY_COMPARE(m_journal->read().entries.size(), 2);
    QTRY_VERIFY(m_journal->read().entries.first().id == w.tabAt(0)->id());
    // Saving the restored file writes it with the file's own line breaks.
    c.files().saveDocument();
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("bee\r\nmore"));
}

void RecoveryJournalingTest::cleanQuitRemovesTheJournal() {
    MainWindowFixture f(false, nullptr, nullptr, m_journal.get());
    MainWindowController& c = *f.controller;
    type(c, QStringLiteral("kept until quit"));
    QTRY_VERIFY_WITH_TIMEOUT(m_journal->hasEntries(), kJournalDeadlineMs);
    c.recovery().applicationWillTerminate();
    QVERIFY(!QFileInfo::exists(m_journal->folder()));
}

void RecoveryJournalingTest::endingWithoutQuestionFlushesAtOnce() {
    MainWindowFixture f(false, nullptr, nullptr, m_journal.get());
    MainWindowController& c = *f.controller;
    c.textView()->selectAll();
    type(c, QStringLiteral("just typed"));
    c.recovery().preserveUnsavedText();
    QCOMPARE(journaledTexts(*m_journal), QStringList{QStringLiteral("just typed")});
    // The quit that follows keeps it for the next start.
    c.recovery().applicationWillTerminate();
    QCOMPARE(journaledTexts(*m_journal), QStringList{QStringLiteral("just typed")});
}

TARNEL_APP_TEST_MAIN(RecoveryJournalingTest)
#include "RecoveryJournalingTest.moc"
