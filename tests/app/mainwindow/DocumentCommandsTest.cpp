// File and image commands of the main window, with real files in temporary folders.
#include "MainWindowTestSupport.h"
#include "app/editor/MarkdownTextView.h"
#include "app/editor/PastedImage.h"
#include "app/mainwindow/MainMenuBar.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTest>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Opens, saves and inserts images through the window's command objects and compares tabs, text,
// status line and the bytes on disk. File panels are replaced by a scripted chooser: a test queues
// the answers first, then runs the command, and an empty queue acts as a cancelled panel. The
// clock stands still, so the names of pasted images, which are made from the time, can be written
// out in the tests. init() builds a new chooser and window for each test and cleanup() takes them
// down, with temporary folders holding the files.
class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5)); }
};

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return QString();
    }
    return path;
}

// An unreadable file gives a marker text, so it can't pass for an empty one in a comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Encodes a plain red picture in memory, so the tests need no image files of their own; the drop
// test looks for that red again in the stored copy.
QByteArray imageBytes(QSize size, const char* format) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray pngBytes(QSize size) {
    return imageBytes(size, "PNG");
}

} // namespace

// The fixture receives pointers to the chooser and the clock. It is declared after both and
// therefore destroyed before them, even if cleanup() has not run.
class DocumentCommandsTest : public QObject {
    Q_OBJECT
private:
    // What every test starts from: a shown window over temporary folders, scripted file panels and a
    // clock fixed at 2026-12-18 09:30:05.
    struct Env {
        // These refer to the objects of the running test and are valid until cleanup(). Tests
        // unpack them into the short names chooser, f and c.
        ScriptedFileChooser& chooser;
        MainWindowFixture& f;
        MainWindowController& c;
    };
    Env env() { return {*m_chooser, *m_fixture, *m_fixture->controller}; }

    std::unique_ptr<ScriptedFileChooser> m_chooser;
    FixedClock m_clock;
    std::unique_ptr<MainWindowFixture> m_fixture;

private Q_SLOTS:
    // Runs before each test. The chooser comes first because the fixture is given a pointer to it.
    void init() {
        m_chooser = std::make_unique<ScriptedFileChooser>();
        m_fixture = std::make_unique<MainWindowFixture>(true, m_chooser.get(), &m_clock);
        // A failed check in init() makes Qt Test skip the test itself, so no test types into a
        // window that is not on screen.
        QVERIFY(m_fixture->exposed);
    }
    void cleanup() {
        // The window goes before the chooser it points to.
        m_fixture.reset();
        m_chooser.reset();
    }

    void openSeveralFilesSwitchesToOpenOnes();
    void openInvalidOrHugeFileAddsNoTab();
    void savingUneditedFileKeepsEveryByte();
    void savingEditedCrlfFileKeepsCrlf();
    void saveUntitledAsksAndAppendsExtension();
    void saveAsWritesTheNewFileOnly();
    void saveKeysAskOnlyWhenTheyShould();
    void appendedExtensionNeverReplacesAFileUnasked();
    void cancelledPanelsChangeNothing();
    void failedSaveKeepsTheTabChangedAndBound();
    void chosenImageIsCopiedBesideTheDocument();
    void unusableImagesSayWhyInTheStatusLine();
    void pastedImageIntoUnsavedDocumentUsesFileUrl();
    void ctrlVWithAnImageStoresIt();
    void imageCopiedByAnotherProgramIsPasted();
    void droppedImageFileIsStoredAsACopy();
};

void DocumentCommandsTest::openSeveralFilesSwitchesToOpenOnes() {
    auto [chooser, f, c] = env();
    const QString a = writeFile(f.folder.filePath(QStringLiteral("a.md")), "alpha");
    const QString b = writeFile(f.folder.filePath(QStringLiteral("b.md")), "beta");
    const QString d = writeFile(f.folder.filePath(QStringLiteral("d.md")), "delta");
    // One list for each panel: the first call gets b.md alone, the second all three files.
    chooser.openAnswers = {QStringList{b}, QStringList{a, b, d}};
    c.files().openDocument();
    QCOMPARE(c.workspace().count(), 2);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已打开 b.md"));
    QVERIFY(!c.workspace().isDirty());
    // Leaves b.md, so that the second command meets it as a file that is open but not shown.
    c.workspace().selectTab(0);

    c.files().openDocument();
    // The welcome tab and b.md make 2; a.md and d.md are added, and b.md is only switched to,
    // which gives 4.
    QCOMPARE(c.workspace().count(), 4);
    QCOMPARE(c.workspace().tabAt(1)->title(), QStringLiteral("b.md"));
    QCOMPARE(c.workspace().tabAt(2)->title(), QStringLiteral("a.md"));
    QCOMPARE(c.workspace().tabAt(3)->title(), QStringLiteral("d.md"));
    // The files are handled in the order of the list, so the last one, d.md, ends up in front.
    QCOMPARE(c.workspace().activeTabIndex(), 3);
    QCOMPARE(c.textView()->text(), QStringLiteral("delta"));
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已打开 d.md"));
}

void DocumentCommandsTest::openInvalidOrHugeFileAddsNoTab() {
    auto [chooser, f, c] = env();
    // The bytes FF and FE can't occur anywhere in UTF-8, so the file is invalid whatever surrounds
    // them.
    const QString bad = writeFile(f.folder.filePath(QStringLiteral("bad.md")), "ok \xff\xfe broken");
    const QString good = writeFile(f.folder.filePath(QStringLiteral("good.md")), "fine");
    // The valid file comes first: it has to stay open and in front, while the status line shows
    // the failure that came after it.
    chooser.openAnswers = {QStringList{good, bad}};
    c.files().openDocument();
    QCOMPARE(c.workspace().count(), 2);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("打开失败：不是有效的 UTF-8 文本"));
    QCOMPARE(c.textView()->text(), QStringLiteral("fine"));

    // A file too large to edit is refused from its size, before anything is read.
    QFile huge(f.folder.filePath(QStringLiteral("huge.md")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // resize() sets the length without writing any contents. The qint64 matters: 2 * 1024 * 1024 *
    // 1024 is 2147483648, one more than a 32-bit int can hold.
    QVERIFY(huge.resize(qint64(2) * 1024 * 1024 * 1024));
    huge.close();
    chooser.openAnswers = {QStringList{huge.fileName()}};
    c.files().openDocument();
    QCOMPARE(c.workspace().count(), 2);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("打开失败：文件过大（超过 512 MB）"));
}

void DocumentCommandsTest::savingUneditedFileKeepsEveryByte() {
    auto [chooser, f, c] = env();
    // Mixes a byte order mark, all three kinds of line ending, a no-break space and a Unicode line
    // separator. Each of them could be lost if the file were rebuilt from the text in the editor.
    const QByteArray bytes = "\xEF\xBB\xBF# t\r\nline\rmixed\n\xC2\xA0nbsp\xE2\x80\xA8sep";
    const QString path = writeFile(f.folder.filePath(QStringLiteral("mixed.md")), bytes);
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    // Adapting the text for display must not count as an edit.
    QVERIFY(!c.workspace().isDirty());
    c.files().saveDocument();
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已保存 mixed.md"));
    QCOMPARE(readFile(path), bytes);
}

void DocumentCommandsTest::savingEditedCrlfFileKeepsCrlf() {
    auto [chooser, f, c] = env();
    const QString path = writeFile(f.folder.filePath(QStringLiteral("crlf.md")), "one\r\ntwo\r\n");
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    // The view works with plain line feeds; the file's own line ending is put back when it is
    // saved.
    QCOMPARE(c.textView()->text(), QStringLiteral("one\ntwo\n"));
    // Position 8 is the end of the text as the view counts it, 3 + 1 + 3 + 1, and not the 10 bytes
    // of the file.
    c.textView()->setSelectedRange(8, 0);
    c.textView()->setFocus();
    // Real key events are used here, so the text takes the same way in as a user's typing.
    QTest::keyClicks(c.textView(), QStringLiteral("three"));
    QTest::keyClick(c.textView(), Qt::Key_Return);
    QVERIFY(c.workspace().isDirty());
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("crlf.md •"));
    c.files().saveDocument();
    QCOMPARE(readFile(path), QByteArray("one\r\ntwo\r\nthree\r\n"));
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("crlf.md"));
    // The tab already has a file, so saving must not bring up a panel.
    QVERIFY(chooser.proposedNames.isEmpty());
}

void DocumentCommandsTest::saveUntitledAsksAndAppendsExtension() {
    auto [chooser, f, c] = env();
    const QString report = f.folder.filePath(QStringLiteral("report"));
    // The chosen name has no extension; the file written is report.md, and the tab and the status
    // line use that full name.
    chooser.saveAnswers = {report};
    c.files().saveDocument();
    QCOMPARE(chooser.proposedNames, QStringList{QStringLiteral("Untitled.md")});
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已保存 report.md"));
    // Compared with the view, so the wording of the welcome text doesn't matter here.
    QCOMPARE(QString::fromUtf8(readFile(report + QStringLiteral(".md"))), c.textView()->text());
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("report.md"));
    // Once saved, the document has a folder, and the preview's base moves to it.
    QCOMPARE(*c.folders().previewBase(), f.folder.path());
}

void DocumentCommandsTest::saveAsWritesTheNewFileOnly() {
    auto [chooser, f, c] = env();
    const QString a = writeFile(f.folder.filePath(QStringLiteral("a.md")), "alpha");
    const QString b = f.folder.filePath(QStringLiteral("b.txt"));
    chooser.openAnswers = {QStringList{a}};
    chooser.saveAnswers = {b};
    c.files().openDocument();
    c.textView()->setFocus();
    QTest::keyClicks(c.textView(), QStringLiteral("!"));
    c.files().saveDocumentAs();
    QCOMPARE(chooser.proposedNames, QStringList{QStringLiteral("a.md")});
    QCOMPARE(readFile(a), QByteArray("alpha"));
    // The caret is at the start after opening, so the typed mark comes first. The chosen name has
    // an extension of its own, and no .md is added to it.
    QCOMPARE(readFile(b), QByteArray("!alpha"));
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("b.txt"));
}

void DocumentCommandsTest::saveKeysAskOnlyWhenTheyShould() {
    auto [chooser, f, c] = env();
    // The save shortcuts belong to the menu's actions, so the test needs a menu bar on the window
    // before it sends the keys.
    MainMenuBar menus(c.window(), &c);
    const QString a = writeFile(f.folder.filePath(QStringLiteral("a.md")), "alpha");
    chooser.openAnswers = {QStringList{a}};
    c.files().openDocument();
    c.textView()->setFocus();
    QTest::keyClicks(c.textView(), QStringLiteral("1"));
    QTest::keyClick(c.textView(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(chooser.proposedNames.isEmpty());
    QCOMPARE(readFile(a), QByteArray("1alpha"));
    // No save answer is queued, so the panel counts as cancelled; the proposed name alone shows
    // that it was asked for.
    QTest::keyClick(c.textView(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(chooser.proposedNames, QStringList{QStringLiteral("a.md")});
}

// The panel was given "report", a name that is free, so it had no reason to ask about replacing.
// The file only becomes report.md when the extension is added, and so the command has to ask by
// itself.
void DocumentCommandsTest::appendedExtensionNeverReplacesAFileUnasked() {
    auto [chooser, f, c] = env();
    const QString precious = writeFile(f.folder.filePath(QStringLiteral("report.md")), "precious");
    // One answer for each of the two saves below.
    chooser.saveAnswers = {f.folder.filePath(QStringLiteral("report")),
                           f.folder.filePath(QStringLiteral("report"))};

    // Button 1 is the second in the list checked below, the one that cancels.
    auto keep = answerNextPrompt(1);
    c.files().saveDocument();
    QVERIFY(keep->asked);
    QCOMPARE(keep->message, QStringLiteral("「report.md」已存在。要替换它吗？"));
    QCOMPARE(keep->buttons, QStringList({QStringLiteral("替换"), QStringLiteral("取消")}));
    QCOMPARE(readFile(precious), QByteArray("precious"));
    // A declined replacement leaves the document without a file, so the next save asks for a name
    // again.
    QVERIFY(!c.workspace().activeTab()->fileURL());

    // Button 0 replaces: only now does the old content give way to the text in the editor.
    auto replace = answerNextPrompt(0);
    c.files().saveDocument();
    QVERIFY(replace->asked);
    QCOMPARE(QString::fromUtf8(readFile(precious)), c.textView()->text());
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已保存 report.md"));
}

void DocumentCommandsTest::cancelledPanelsChangeNothing() {
    auto [chooser, f, c] = env();
    // No answers are queued in this test, so each of the three panels reports that nothing was
    // chosen.
    c.files().openDocument();
    c.files().saveDocument();
    c.images().insertImage();
    QCOMPARE(c.workspace().count(), 1);
    // The status line still shows its first text, as cancelling is neither a success nor a
    // failure.
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("就绪"));
    QVERIFY(!c.workspace().activeTab()->fileURL());
}

void DocumentCommandsTest::failedSaveKeepsTheTabChangedAndBound() {
    auto [chooser, f, c] = env();
    const QString a = writeFile(f.folder.filePath(QStringLiteral("a.md")), "alpha");
    const QString blocker = writeFile(f.folder.filePath(QStringLiteral("blocker")), "a file, not a folder");
    chooser.openAnswers = {QStringList{a}};
    // A path that goes through an ordinary file can't be created, whatever rights the user has.
    chooser.saveAnswers = {blocker + QStringLiteral("/inside.md")};
    c.files().openDocument();
    c.textView()->setFocus();
    QTest::keyClicks(c.textView(), QStringLiteral("x"));
    c.files().saveDocumentAs();
    // Only the beginning is compared, because the reason that follows may depend on the system.
    QVERIFY(c.statusLabel()->text().startsWith(QStringLiteral("保存失败：")));
    QVERIFY(c.workspace().isDirty());
    // The tab moves to a new file only after a successful write, so a later plain save still goes
    // to a.md.
    QCOMPARE(c.workspace().activeTab()->fileURL()->toLocalFile(), a);
    // The file holds "alpha" and not "xalpha": a failed Save As must not write to the old file
    // either.
    QCOMPARE(readFile(a), QByteArray("alpha"));
}

void DocumentCommandsTest::chosenImageIsCopiedBesideTheDocument() {
    auto [chooser, f, c] = env();
    const QString doc = writeFile(f.folder.filePath(QStringLiteral("docs/notes.md")), "text");
    const QByteArray jpeg = imageBytes(QSize(3, 2), "jpeg");
    const QString photo = writeFile(f.folder.filePath(QStringLiteral("photo.jpg")), jpeg);
    // Takes the name photo.jpg in the target folder, so the copy has to become photo-1.jpg.
    writeFile(f.folder.filePath(QStringLiteral("docs/images/photo.jpg")), "older");
    chooser.openAnswers = {QStringList{doc}};
    chooser.imageAnswers = {photo};
    c.files().openDocument();
    // Selects all 4 characters of "text", which the image then replaces.
    c.textView()->setSelectedRange(0, 4);
    c.images().insertImage();
    QCOMPARE(c.textView()->text(), QStringLiteral("\n![photo-1](images/photo-1.jpg)\n"));
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("图片已复制到 images/ 并插入"));
    // The bytes are the same as in the source, so the picture was copied and not encoded again.
    QCOMPARE(readFile(f.folder.filePath(QStringLiteral("docs/images/photo-1.jpg"))), jpeg);
    QCOMPARE(readFile(photo), jpeg);
    QCOMPARE(c.textView()->selectedRange(), (TextRange{c.textView()->text().size(), 0}));
    // Replacing the selection and inserting the link are undone together, in one step.
    c.textView()->undo();
    QCOMPARE(c.textView()->text(), QStringLiteral("text"));
}

void DocumentCommandsTest::unusableImagesSayWhyInTheStatusLine() {
    // This test builds a chooser and a window of its own beside those from init(), and uses only
    // these.
    ScriptedFileChooser chooser;
    MainWindowFixture f(true, &chooser);
    MainWindowController& c = *f.controller;
    c.files().newDocument();
    const QByteArray png = pngBytes(QSize(40, 30));
    // Half of a PNG still begins like one, so only an attempt to decode it shows that data is
    // missing.
    const QString cut = writeFile(f.folder.filePath(QStringLiteral("cut.png")), png.left(png.size() / 2));
    chooser.imageAnswers = {cut};
    c.images().insertImage();
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("图片无法读取：cut.png（数据不完整或格式不支持）"));
    // Images of a document without a file are stored in clipboard-images; the damaged one must not
    // be left there.
    QVERIFY(!QDir(f.folder.filePath(QStringLiteral("clipboard-images"))).exists(QStringLiteral("cut.png")));

    // Pasted: the image is refused with its reason, and the text offered with it is still pasted.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png.left(png.size() / 2));
    data->setText(QStringLiteral("caption"));
    // The clipboard takes ownership of the data, so it is created with new and not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    c.textView()->setFocus();
    QTest::keyClick(c.textView(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("图片无法读取：剪贴板图片（数据不完整或格式不支持）"));
    // The text is exactly the caption, so no link to the refused image was added.
    QCOMPARE(c.textView()->text(), QStringLiteral("caption"));
}

void DocumentCommandsTest::pastedImageIntoUnsavedDocumentUsesFileUrl() {
    auto [chooser, f, c] = env();
    c.files().newDocument();
    PastedImage image;
    image.pngBytes = pngBytes(QSize(4, 3));
    image.image.loadFromData(image.pngBytes, "PNG");
    // Both pastes happen at the same fixed time and would get the same name, so the second one
    // gets the suffix -1.
    QVERIFY(c.images().insertPastedImage(image));
    QVERIFY(c.images().insertPastedImage(image));
    const QString dir = f.folder.filePath(QStringLiteral("clipboard-images"));
    // 2026-12-18 09:30:05 becomes 20261218-093005 in the name.
    QCOMPARE(readFile(dir + QStringLiteral("/paste-20261218-093005.png")), image.pngBytes);
    QCOMPARE(readFile(dir + QStringLiteral("/paste-20261218-093005-1.png")), image.pngBytes);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已粘贴图片 paste-20261218-093005-1.png"));
    // The document has no folder that a relative link could start from, so the link is a full file
    // URL.
    const QString url = QUrl::fromLocalFile(dir + QStringLiteral("/paste-20261218-093005.png")).toString();
    // Only the beginning is checked, because the link of the second image may follow it.
    QVERIFY2(c.textView()->text().startsWith(QStringLiteral("\n![paste](") + url + QStringLiteral(")\n")),
             qPrintable(c.textView()->text()));
}

void DocumentCommandsTest::ctrlVWithAnImageStoresIt() {
    auto [chooser, f, c] = env();
    // An empty file is enough: what matters is that the document has a folder, so that the image
    // goes to images/ beside it and the link is relative.
    const QString doc = writeFile(f.folder.filePath(QStringLiteral("n.md")), "");
    chooser.openAnswers = {QStringList{doc}};
    c.files().openDocument();
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pngBytes(QSize(2, 2)));
    QGuiApplication::clipboard()->setMimeData(data);
    c.textView()->setFocus();
    QTest::keyClick(c.textView(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(c.textView()->text(), QStringLiteral("\n![paste](images/paste-20261218-093005.png)\n"));
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已粘贴图片到 images/paste-20261218-093005.png"));
    QVERIFY(QFile::exists(f.folder.filePath(QStringLiteral("images/paste-20261218-093005.png"))));
}

// Here the image belongs to another process and has to be transferred through the window system,
// unlike data this process puts on the clipboard itself.
void DocumentCommandsTest::imageCopiedByAnotherProgramIsPasted() {
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        QSKIP("xclip is not installed");
    }
    auto [chooser, f, c] = env();
    c.files().newDocument();
    const QByteArray png = pngBytes(QSize(5, 4));
    const QString source = writeFile(f.folder.filePath(QStringLiteral("shot.png")), png);
    // xclip keeps serving the selection until another owner takes it.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 QStringLiteral("image/png"), QStringLiteral("-i"), source});
    QVERIFY(xclip.waitForStarted());
    // xclip needs a moment to take over the clipboard, so the test waits until the same bytes can
    // be read back.
    QTRY_COMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), png);
    c.images().pasteSmart();
    const QString stored = f.folder.filePath(QStringLiteral("clipboard-images/paste-20261218-093005.png"));
    QCOMPARE(readFile(stored), png);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已粘贴图片 paste-20261218-093005.png"));
    QVERIFY(c.textView()->text().contains(QStringLiteral("![paste](file://")));
    // Taking the clipboard over makes xclip lose the selection, which lets it exit by itself.
    QGuiApplication::clipboard()->setText(QStringLiteral("released"));
    xclip.waitForFinished(3000);
    // If it is still running after three seconds it is killed, so no process outlives the test.
    // The second wait lets QProcess see the end before it is destroyed.
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished();
    }
}

void DocumentCommandsTest::droppedImageFileIsStoredAsACopy() {
    auto [chooser, f, c] = env();
    const QString doc = writeFile(f.folder.filePath(QStringLiteral("project/doc.md")), "");
    // The picture lies outside the document's folder, so a link to its old place could be told
    // from a link to the copy.
    const QString picture =
        writeFile(f.folder.filePath(QStringLiteral("elsewhere/pic.png")), pngBytes(QSize(3, 3)));
    chooser.openAnswers = {QStringList{doc}};
    c.files().openDocument();

    // The events only point to this data, so it has to outlive all three of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture)});
    // In a scrolling text widget the viewport is what receives drag and drop events.
    QWidget* target = c.textView()->viewport();
    const QPointF at(40, 40);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Enter, move and drop follow in the order of a real drag. sendEvent() returns after the event
    // is handled, so the text can be compared right after the drop.
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);

    QCOMPARE(c.textView()->text(), QStringLiteral("\n![paste](images/paste-20261218-093005.png)\n"));
    // The stored copy is the dropped picture; the document never points at the file manager's path.
    const QImage stored(f.folder.filePath(QStringLiteral("project/images/paste-20261218-093005.png")));
    // Size and colour are compared instead of bytes, so the check holds even if the picture was
    // encoded again on its way.
    QCOMPARE(stored.size(), QSize(3, 3));
    QCOMPARE(stored.pixelColor(1, 1), QColor(Qt::red));
    QVERIFY(!c.textView()->text().contains(QStringLiteral("elsewhere")));
}

TARNEL_APP_TEST_MAIN(DocumentCommandsTest)
#include "DocumentCommandsTest.moc"
