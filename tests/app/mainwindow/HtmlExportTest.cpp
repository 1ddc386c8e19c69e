// "导出 HTML…" and "拷贝 HTML" in the real window; the export compared byte for byte with the CLI.
#include "MainWindowTestSupport.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainMenuBar.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProcess>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// The marker text keeps a missing file from comparing equal to an empty one, and it shows up in
// the output of a failed comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hands back the path so that a call can both create a file and name it. An open failure or a
// short write gives an empty string, which callers check. The file closes on return, so its bytes
// are flushed before another process reads it.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

// A timeout, a failed start or a nonzero exit comes back as text holding the program's stderr, so
// the caller's byte comparison fails and shows the reason.
QByteArray renderWithCli(const QString& base, const QString& file) {
    QProcess cli;
    cli.start(QStringLiteral(TARNEL_TEST_OUTPUT_DIR "/bin/tarnel-render"),
              {QStringLiteral("--page"), QStringLiteral("--base"), base, file});
    if (!cli.waitForFinished(30000) || cli.exitCode() != 0) {
        return "<cli failed: " + cli.readAllStandardError() + ">";
    }
    return cli.readAllStandardOutput();
}

} // namespace

class HtmlExportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportIsTheCommandLinePage_data();
    void exportIsTheCommandLinePage();
    void untitledProposesItsNameAndFailuresAreReported();
    void appendedExtensionNeverReplacesAPageUnasked();
    void copyHtmlPutsTheBodyOnTheClipboard();
};

// Both rows refer to images/dot.png, which the test itself creates next to the document.
void HtmlExportTest::exportIsTheCommandLinePage_data() {
    QTest::addColumn<QByteArray>("markdown");
    QTest::newRow("image, table, tasks, Chinese")
        << QByteArray("# 标题 & <tags>\n\n![图](images/dot.png)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                      "- [x] done\n- [ ] open\n\n```js\nif (a < b) {}\n```\n");
    QTest::newRow("CRLF") << QByteArray("# Title\r\n\r\n- a\r\n- b\r\n![dot](images/dot.png)\r\n");
}

void HtmlExportTest::exportIsTheCommandLinePage() {
    QFETCH(QByteArray, markdown);
    // Declared before the fixture, which receives its address, so it is destroyed after it.
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    MainMenuBar menus(c.window(), &c);
    // A folder whose name needs escaping in the base element.
    QDir(f.folder.path()).mkpath(QStringLiteral("my docs & notes/images"));
    const QString folder = f.folder.filePath(QStringLiteral("my docs & notes"));
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QVERIFY(dot.save(folder + QStringLiteral("/images/dot.png")));
    const QString document = writeFile(folder + QStringLiteral("/笔记.md"), markdown);
    QVERIFY(!document.isEmpty());
    chooser.openAnswers = {QStringList{document}};
    c.files().openDocument();

    // The answer has no extension; the checks below expect the page at out.html.
    chooser.exportAnswers = {folder + QStringLiteral("/out")};
    c.textView()->setFocus();
    // The export is requested only through the shortcut, so the menus and the editor's focus must
    // be in place by now.
    QTest::keyClick(c.textView(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(chooser.proposedExports, QStringList{folder + QStringLiteral("/笔记.html")});
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已导出 out.html"));
    const QByteArray exported = readFile(folder + QStringLiteral("/out.html"));
    QCOMPARE(exported, renderWithCli(folder, document));
    // Equality alone would also hold if both sides left the image as a link; this requires it to
    // be embedded.
    QVERIFY(exported.contains("data:image/png;base64,"));
}

void HtmlExportTest::untitledProposesItsNameAndFailuresAreReported() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    c.textView()->setText(QStringLiteral("# x"));
    // Answers for two exports in order: a path whose folder does not exist, then a cancelled
    // panel.
    chooser.exportAnswers = {f.folder.filePath(QStringLiteral("missing/folder/page.html")), std::nullopt};
    c.htmlExport().exportHtml();
    QCOMPARE(chooser.proposedExports, QStringList{QStringLiteral("未命名.html")});
    QVERIFY2(c.statusLabel()->text().startsWith(QStringLiteral("导出失败：")),
             qPrintable(c.statusLabel()->text()));
    // The prefix is five characters long, so a longer text means that a reason follows it.
    QVERIFY(c.statusLabel()->text().size() > 5);
    // Cancelling the panel writes nothing and says nothing.
    c.chrome().setStatus(QStringLiteral("就绪"));
    c.htmlExport().exportHtml();
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("就绪"));
}

// The chosen name is "page" but the file at risk is "page.html", so the question has to come after
// the extension is added.
void HtmlExportTest::appendedExtensionNeverReplacesAPageUnasked() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    c.textView()->setText(QStringLiteral("# 新"));
    const QString page = writeFile(f.folder.filePath(QStringLiteral("page.html")), "precious");
    QVERIFY(!page.isEmpty());
    chooser.exportAnswers = {f.folder.filePath(QStringLiteral("page")),
                             f.folder.filePath(QStringLiteral("page"))};

    c.chrome().setStatus(QStringLiteral("就绪"));
    // Set up before the export, because the prompt is answered while exportHtml() runs. Answer 1
    // keeps the old page, answer 0 replaces it.
    auto keep = answerNextPrompt(1);
    c.htmlExport().exportHtml();
    QVERIFY(keep->asked);
    QCOMPARE(keep->message, QStringLiteral("「page.html」已存在。要替换它吗？"));
    QCOMPARE(readFile(page), QByteArray("precious"));
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("就绪"));

    auto replace = answerNextPrompt(0);
    c.htmlExport().exportHtml();
    QVERIFY(replace->asked);
    const QByteArray written = readFile(page);
    QVERIFY(written.startsWith("<!DOCTYPE html>"));
    // The escaped bytes are 新 in UTF-8, so this also checks the encoding of the written file.
    QVERIFY(written.contains("<h1>\xe6\x96\xb0</h1>"));
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已导出 page.html"));
}

void HtmlExportTest::copyHtmlPutsTheBodyOnTheClipboard() {
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    MainMenuBar menus(c.window(), &c);
    const QString text = QStringLiteral("# 标题\n\n**粗体** and <b>\n- item");
    c.textView()->setText(text);
    c.textView()->setSelectedRange(0, 0);
    menus.action(QStringLiteral("copyHtml"))->trigger();
    // The clipboard owns this object and may drop it when its content changes, so the second copy
    // fetches it anew.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->html(), MarkdownRenderer::convert(text));
    QCOMPARE(data->text(), MarkdownRenderer::convert(text));
    QVERIFY(data->html().contains(QStringLiteral("<h1>标题</h1>")));

    // Nine characters from index 6 are "**粗体** an": the selection ends inside "and", and just that
    // part is converted. With the empty selection above, the whole text was.
    c.textView()->setSelectedRange(6, 9);
    menus.action(QStringLiteral("copyHtml"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->html(),
             QStringLiteral("<p><strong>粗体</strong> an</p>"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("<p><strong>粗体</strong> an</p>"));
}

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here.
TARNEL_APP_TEST_MAIN(HtmlExportTest)
#include "HtmlExportTest.moc"
