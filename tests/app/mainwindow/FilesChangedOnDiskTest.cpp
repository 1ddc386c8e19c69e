// Files changed by another process while open: the question before saving over them, reloading an
// unedited tab in place, and keeping an edited one.
#include "MainWindowTestSupport.h"
#include "app/editor/MarkdownTextView.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>

using namespace tarnel;
using namespace tarnel::test;

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Another program changes the file: a shell, so the change comes from a different process.
bool otherProgram(const QString& script, const QString& path) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), path});
    return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit &&
           shell.exitCode() == 0;
}

} // namespace

class FilesChangedOnDiskTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savingOverAnotherVersionAsksFirst();
    void removedFileIsWrittenAgainWithoutAsking();
    void uneditedTabReloadsInPlace_data();
    void uneditedTabReloadsInPlace();
    void editedTabKeepsItsEdits();
};

void FilesChangedOnDiskTest::savingOverAnotherVersionAsksFirst() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    const QString path = writeFile(f.folder.filePath(QStringLiteral("a.md")), "ours");
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    c.textView()->setSelectedRange(4, 0);
    c.textView()->setFocus();
    QTest::keyClicks(c.textView(), QStringLiteral("!"));
    // Same size and written within the same second: only the content tells.
    QVERIFY(otherProgram(QStringLiteral("printf 'them!' > \"$1\""), path));

    auto cancel = answerNextPrompt(1);
    c.files().saveDocument();
    QVERIFY(cancel->asked);
    QCOMPARE(cancel->message, QStringLiteral("「a.md」已被其他程序修改。"));
    QCOMPARE(cancel->informativeText, QStringLiteral("覆盖磁盘上的版本，还是取消保存？"));
    QCOMPARE(cancel->buttons, (QStringList{QStringLiteral("覆盖"), QStringLiteral("取消")}));
    QCOMPARE(readFile(path), QByteArray("them!"));
    QCOMPARE(c.textView()->text(), QStringLiteral("ours!"));
    QVERIFY(c.workspace().isDirty());

    auto overwrite = answerNextPrompt(0);
    c.files().saveDocument();
    QVERIFY(overwrite->asked);
    QCOMPARE(readFile(path), QByteArray("ours!"));
    QVERIFY(!c.workspace().isDirty());
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已保存 a.md"));

    // Our own save is the version on disk now: the next save does not ask.
    QTest::keyClicks(c.textView(), QStringLiteral("?"));
    auto none = answerNextPrompt(1);
    c.files().saveDocument();
    QVERIFY(!none->asked);
    QCOMPARE(readFile(path), QByteArray("ours!?"));
}

void FilesChangedOnDiskTest::removedFileIsWrittenAgainWithoutAsking() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    const QString path = writeFile(f.folder.filePath(QStringLiteral("gone.md")), "text");
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    c.textView()->setFocus();
    QTest::keyClicks(c.textView(), QStringLiteral("new "));
    QVERIFY(otherProgram(QStringLiteral("rm \"$1\""), path));
    auto answer = answerNextPrompt(1);
    c.files().saveDocument();
    QVERIFY(!answer->asked);
    QCOMPARE(readFile(path), QByteArray("new text"));
}

void FilesChangedOnDiskTest::uneditedTabReloadsInPlace_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("rewritten in place")
        << QStringLiteral("printf 'line one\\nline two\\nline three\\n' > \"$1\"");
    // An editor's atomic save: a new file renamed over the old one, which a watcher can lose.
    QTest::newRow("replaced by rename") << QStringLiteral(
        "printf 'line one\\nline two\\nline three\\n' > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"");
}

void FilesChangedOnDiskTest::uneditedTabReloadsInPlace() {
    QFETCH(QString, script);
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    QVERIFY(f.exposed);
    MainWindowController& c = *f.controller;
    const QString path = writeFile(f.folder.filePath(QStringLiteral("r.md")), "line one\nline two\n");
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    c.textView()->setSelectedRange(12, 0); // inside "line two"

    QVERIFY(otherProgram(script, path));
    QTRY_COMPARE(c.statusLabel()->text(), QStringLiteral("已重新载入 r.md"));
    QCOMPARE(c.textView()->text(), QStringLiteral("line one\nline two\nline three\n"));
    QCOMPARE(c.textView()->selectedRange().location, 12);
    QVERIFY(!c.workspace().isDirty());
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("r.md"));

    // Reloaded text is the saved text: a later change is reloaded again, and saving does not ask.
    QVERIFY(otherProgram(QStringLiteral("printf 'short\\n' > \"$1\""), path));
    QTRY_COMPARE(c.textView()->text(), QStringLiteral("short\n"));
    // The caret was in the replaced part: it stays at that part's end, before the unchanged "\n".
    QCOMPARE(c.textView()->selectedRange().location, 5);
    auto answer = answerNextPrompt(1);
    c.files().saveDocument();
    QVERIFY(!answer->asked);
}

void FilesChangedOnDiskTest::editedTabKeepsItsEdits() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    QVERIFY(f.exposed);
    MainWindowController& c = *f.controller;
    const QString path = writeFile(f.folder.filePath(QStringLiteral("e.md")), "mine");
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    c.textView()->setSelectedRange(4, 0);
    c.textView()->setFocus();
    QTest::keyClicks(c.textView(), QStringLiteral(" edited"));

    QVERIFY(otherProgram(QStringLiteral("printf 'theirs' > \"$1\""), path));
    QTRY_COMPARE(c.statusLabel()->text(), QStringLiteral("e.md 已在磁盘上被修改"));
    QCOMPARE(c.textView()->text(), QStringLiteral("mine edited"));
    QVERIFY(c.workspace().isDirty());
    // Told once per change, not on every look.
    c.chrome().setStatus(QStringLiteral("就绪"));
    c.diskWatcher().checkFiles();
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("就绪"));
}

TARNEL_APP_TEST_MAIN(FilesChangedOnDiskTest)
#include "FilesChangedOnDiskTest.moc"
