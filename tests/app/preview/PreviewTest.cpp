// The preview with its real web engine: task toggles from the page, pages of any size, relative
// references, block-wise updates that equal a fresh load, scroll keeping and the navigation policy.
#include "LocalHttpServer.h"
#include "MainWindowTestSupport.h"
#include "PreviewTestSupport.h"
#include "TestSupport.h"
#include "app/editor/EditorLines.h"
#include "app/editor/MarkdownTextView.h"
#include "app/preview/PreviewPane.h"
#include "app/tabbar/TabBarView.h"
#include "core/editing/LineGroups.h"
#include "core/markdown/MarkdownRenderer.h"
#include "core/preview/PreviewGroups.h"
#include "core/preview/PreviewRenderQueue.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <cmath>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// A preview pane on its own, in a shown window, fed by its own render queue.
struct PaneFixture {
    QWidget host;
    PreviewPane pane;
    PreviewRenderQueue queue;
    QWebEngineView* view = nullptr;
    QTemporaryDir folder;
    bool exposed = false;

    PaneFixture() {
        host.resize(900, 700);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        view = pane.createView(&host);
        layout->addWidget(view);
        QObject::connect(&queue, &PreviewRenderQueue::ready, &pane, &PreviewPane::show);
        host.show();
        exposed = QTest::qWaitForWindowExposed(&host);
    }

    // Shows the document and waits until the view holds it; returns how it got there ("fullLoad",
    // "patch", "unchanged"), or "none".
    QByteArray show(const QString& markdown, const QString& key = QStringLiteral("doc")) {
        QSignalSpy updates(&pane, &PreviewPane::updated);
        queue.request({markdown, folder.path(), key});
        if (!updates.wait(15000)) {
            return "none";
        }
        return QMetaEnum::fromType<PreviewPane::Update>().valueToKey(
            int(updates.first().value(0).value<PreviewPane::Update>()));
    }

    QWebEnginePage* page() const { return view->page(); }
};

// Opens `text` as a saved document in a folder of the fixture and waits for its first page.
QString openSaved(MainWindowFixture& f, ScriptedFileChooser& chooser, const QString& name,
                  const QByteArray& text) {
    const QString folder = f.folder.filePath(QStringLiteral("docs"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return QString();
    }
    file.close();
    chooser.openAnswers = {QStringList{path}};
    f.controller->files().openDocument();
    return path;
}

void setEditorText(MainWindowController& c, const QString& text) {
    c.textView()->replaceRange(0, c.textView()->text().size(), text);
}

// Whether the shown page contains `text`.
bool shows(MainWindowController& c, const char* text) {
    return evaluate(c.webView()->page(), QStringLiteral("document.body.innerText.indexOf(%1) >= 0")
                                             .arg(QStringLiteral("'%1'").arg(QString::fromUtf8(text))))
        .toBool();
}

QString taskDocument() {
    return QStringLiteral("# Tasks\n\nIntro text\n- [ ] first\n- [x] second\n  * [X] third\n\nEnd");
}

// A PNG of noise that compresses badly: `side` × `side` pixels, about 3 × side² bytes.
QByteArray noisePng(int side) {
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* line = image.scanLine(y);
        for (int x = 0; x < side * 3; ++x) {
            line[x] = uchar(random.bounded(256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A document of `count` one-line paragraphs, block i on line 2i.
QString paragraphs(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines.append(QStringLiteral("Paragraph %1 of a long document.").arg(i));
    }
    return lines.join(QStringLiteral("\n\n"));
}

// Where block `index` of the page is in the view: [top, bottom] in view pixels, and the view height.
QList<double> blockBox(QWebEnginePage* page, int index) {
    QList<double> box;
    for (const QVariant& v :
         evaluate(page,
                  QStringLiteral("(function () { var r = document.querySelector('%1')"
                                 ".getBoundingClientRect(); return [r.top, r.bottom, window.innerHeight];"
                                 " })()")
                      .arg(blockSelector(page, index)))
             .toList()) {
        box.append(v.toDouble());
    }
    return box;
}

bool blockInView(QWebEnginePage* page, int index) {
    const QList<double> box = blockBox(page, index);
    return box.size() == 3 && box[0] >= 0 && box[1] <= box[2];
}

// While it lives, pages are served in groups of `size` blocks (0: none is), whatever their length, and
// far groups are skipped only when `skipFar`.
struct ForcedGroups {
    explicit ForcedGroups(int size, bool skipFar = false) { PreviewGroups::forceSize(size, skipFar); }
    ~ForcedGroups() { PreviewGroups::forceSize(std::nullopt); }
    ForcedGroups(const ForcedGroups&) = delete;
    ForcedGroups& operator=(const ForcedGroups&) = delete;
};

// How many blocks each group of the page holds, "3 3 1"; empty for a page without groups.
QString groupSizes(QWebEnginePage* page) {
    return evaluate(page, QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.wrap > .%1'), "
                                         "function (g) { return g.childElementCount; }).join(' ')")
                              .arg(PreviewGroups::kClass))
        .toString();
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clickingATaskRewritesItsLine();
    void toggleKeepsEarlierUndoHistory();
    void toggleMessages_data();
    void toggleMessages();
    void pagesOverTwoMegabytesDisplay();
    void imagesReachThePageEmbeddedOnly();
    void patchesDoNotWaitForImages();
    void incrementalUpdateEqualsFreshLoad_data();
    void incrementalUpdateEqualsFreshLoad();
    void randomEditsStayEqualToFreshLoads_data();
    void randomEditsStayEqualToFreshLoads();
    void groupedPageLooksTheSame_data();
    void groupedPageLooksTheSame();
    void groupsStayBalancedThroughPatches();
    void skippedGroupsLookTheSameInView();
    void checkboxesAddedByAnUpdatePostMessages();
    void scrollPositionSurvivesRefreshes();
    void ownStyleMovesNothing();
    void patchFollowWaitsForTheNextFrame();
    void linksOpenOutsideAndNothingElseNavigates();
    void previewFollowsTheEditor_data();
    void previewFollowsTheEditor();
    void clickOnABlockPutsTheCaretOnItsLine_data();
    void clickOnABlockPutsTheCaretOnItsLine();
    void followsLinesShownInPieces();
    void followsLinesHeldInGroups();
    void screenshotWithTasks();
};

void PreviewTest::clickingATaskRewritesItsLine() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    setEditorText(c, taskDocument());
    QTRY_VERIFY_WITH_TIMEOUT(shows(c, "Intro text"), 15000);
    c.textView()->setSelectedRange(2, 5);
    QSignalSpy refreshes(&c.preview(), &PreviewController::refreshed);

    clickElement(c.webView(), QStringLiteral("input[data-line=\"3\"]"));
    const QString expected =
        QStringLiteral("# Tasks\n\nIntro text\n- [x] first\n- [x] second\n  * [X] third\n\nEnd");
    QTRY_COMPARE_WITH_TIMEOUT(c.textView()->text(), expected, 10000);
    QCOMPARE(c.workspace().activeTab()->content(), expected);
    QCOMPARE(c.textView()->selectedRange(), (TextRange{2, 5}));
    QVERIFY(c.workspace().isDirty());
    QCOMPARE(c.tabBar()->items().value(1)->findChild<QAbstractButton*>(QStringLiteral("tabTitle"))->text(),
             QStringLiteral("未命名.md •"));
    QCOMPARE(c.window()->property("subtitle").toString(), QStringLiteral("未命名.md · 已编辑"));
    QCOMPARE(c.metaLabel()->text(),
             QStringLiteral("%1 字符 · 2 标签 · DeepSeek 未配置").arg(expected.size()));

    // The page is rendered again from the new source, at once and only once.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(c.webView()->page(),
                 "document.querySelector('input[data-line=\"3\"]').hasAttribute('checked')")
            .toBool(),
        10000);
    QCOMPARE(refreshes.count(), 1);
    // Nor is another one on its way.
    QVERIFY(!c.preview().debounce().isActive());
    QVERIFY(
        evaluate(c.webView()->page(), "document.querySelector('input[data-line=\"3\"]').parentNode.className")
            .toString()
            .contains(QStringLiteral("checked")));

    // Unticking the upper-case item writes a space; the indentation stays.
    clickElement(c.webView(), QStringLiteral("input[data-line=\"5\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(
        c.textView()->text(),
        QStringLiteral("# Tasks\n\nIntro text\n- [x] first\n- [x] second\n  * [ ] third\n\nEnd"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(checkboxStates(c.webView()->page()), QStringLiteral("110"), 10000);
}

void PreviewTest::toggleKeepsEarlierUndoHistory() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    c.textView()->setFocus();
    QTest::keyClicks(c.textView(), QStringLiteral("- [ ] a"));
    // Return continues the task list.
    QTest::keyClick(c.textView(), Qt::Key_Return);
    QTest::keyClicks(c.textView(), QStringLiteral("tail"));
    const QString typed = c.textView()->text();
    QCOMPARE(typed, QStringLiteral("- [ ] a\n- [ ] tail"));

    c.preview().onPageMessage(QStringLiteral("tarnel"),
                              QJsonObject{{"type", "toggleTask"}, {"line", 0}, {"checked", true}});
    QTRY_COMPARE(c.textView()->text(), QStringLiteral("- [x] a\n- [ ] tail"));
    // One undo takes back the toggle alone; the typing before it is still there to undo.
    QTest::keyClick(c.textView(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(c.textView()->text(), typed);
    QTest::keyClick(c.textView(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(c.textView()->text().size() < typed.size());
    QTest::keyClick(c.textView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(c.textView()->text(), typed);
    QTest::keyClick(c.textView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(c.textView()->text(), QStringLiteral("- [x] a\n- [ ] tail"));
}

void PreviewTest::toggleMessages_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TextRange>("selection");

    const QString crlf = QStringLiteral("- [ ] a\r\n- [x] b\r\n");
    auto msg = [](QJsonValue line, QJsonValue checked = QJsonValue::Undefined) {
        QJsonObject body{{"type", "toggleTask"}, {"line", line}};
        if (!checked.isUndefined()) {
            body.insert("checked", checked);
        }
        return QJsonValue(body);
    };
    QTest::newRow("CRLF keeps carriage returns")
        << crlf << "tarnel" << msg(1, false) << QStringLiteral("- [ ] a\r\n- [ ] b\r\n") << TextRange{0, 18};
    QTest::newRow("selection reaching the end stays")
        << crlf << "tarnel" << msg(0, true) << QStringLiteral("- [x] a\r\n- [x] b\r\n") << TextRange{3, 15};
    QTest::newRow("fractional line truncated")
        << crlf << "tarnel" << msg(0.9, true) << QStringLiteral("- [x] a\r\n- [x] b\r\n") << TextRange{1, 0};
    QTest::newRow("without checked unticks")
        << crlf << "tarnel" << msg(1) << QStringLiteral("- [ ] a\r\n- [ ] b\r\n") << TextRange{1, 0};
    QTest::newRow("another name") << crlf << "other" << msg(0, true) << crlf << TextRange{1, 0};
    QTest::newRow("not a task line") << crlf << "tarnel" << msg(2, true) << crlf << TextRange{1, 0};
    QTest::newRow("past the end") << crlf << "tarnel" << msg(3, true) << crlf << TextRange{1, 0};
    QTest::newRow("negative") << crlf << "tarnel" << msg(-1, true) << crlf << TextRange{1, 0};
    QTest::newRow("line as text") << crlf << "tarnel" << msg("0", true) << crlf << TextRange{1, 0};
    QTest::newRow("body not an object")
        << crlf << "tarnel" << QJsonValue("toggleTask") << crlf << TextRange{1, 0};
}

void PreviewTest::toggleMessages() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QJsonValue, body);
    QFETCH(QString, expected);
    QFETCH(TextRange, selection);
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    c.files().newDocument();
    setEditorText(c, text);
    c.textView()->setSelectedRange(selection);
    const bool wasDirty = c.workspace().isDirty();

    c.preview().onPageMessage(name, body);
    // Deferred: nothing happens inside the callback itself.
    QCOMPARE(c.textView()->text(), text);
    QCoreApplication::processEvents();
    QCOMPARE(c.textView()->text(), expected);
    QCOMPARE(c.workspace().activeTab()->content(), expected);
    QCOMPARE(c.textView()->selectedRange(), selection);
    QCOMPARE(c.workspace().isDirty(), wasDirty || expected != text);
}

void PreviewTest::pagesOverTwoMegabytesDisplay() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(true, &chooser);
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    const QString folder = f.folder.filePath(QStringLiteral("docs"));
    QDir().mkpath(folder);
    const QByteArray png = noisePng(1000);
    QVERIFY(png.size() > 2 * 1024 * 1024);
    QVERIFY(writeFile(folder + QStringLiteral("/photo.png"), png));
    const QByteArray text = "# Big page\n\n![photo](photo.png)\n\n- [ ] after the photo\n";
    const QString path = openSaved(f, chooser, QStringLiteral("big.md"), text);
    QVERIFY(!path.isEmpty());
    QVERIFY(MarkdownRenderer::html(QString::fromUtf8(text), folder).toUtf8().size() > 2 * 1024 * 1024);

    QTRY_VERIFY_WITH_TIMEOUT(evaluate(c.webView()->page(),
                                      "(function () { var i = document.querySelector('img');"
                                      " return i && i.complete ? i.naturalWidth : 0; })()")
                                     .toInt() == 1000,
                             20000);
    QCOMPARE(evaluate(c.webView()->page(), "document.querySelector('img').src.substring(0, 22)").toString(),
             QStringLiteral("data:image/png;base64,"));
    QCOMPARE(evaluate(c.webView()->page(), "document.querySelector('h1').textContent").toString(),
             QStringLiteral("Big page"));
    // The big page still toggles.
    clickElement(c.webView(), QStringLiteral("input[data-line=\"4\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(c.textView()->text(),
                              QStringLiteral("# Big page\n\n![photo](photo.png)\n\n- [x] after the photo\n"),
                              10000);
}

void PreviewTest::imagesReachThePageEmbeddedOnly() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(true, &chooser);
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    const QString folder = f.folder.filePath(QStringLiteral("docs"));
    QDir().mkpath(folder + QStringLiteral("/images"));
    const QByteArray png = noisePng(8);
    // Named by address ("%20" for a space), beside, above and outside the document's folder.
    QVERIFY(writeFile(folder + QStringLiteral("/images/in folder.png"), png));
    QVERIFY(writeFile(f.folder.filePath(QStringLiteral("out side.png")), png));
    // Files the page cannot have: missing, too large to embed, not a regular file; and an address of the
    // page's own scheme.
    QFile large(folder + QStringLiteral("/images/large.png"));
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(qint64(64 << 20) + 1));
    large.close();
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/images/folder.png")));
    const QByteArray text = "![in](images/in%20folder.png)\n\n![out](../out%20side.png)\n\n![abs](" +
                            QUrl::toPercentEncoding(f.folder.filePath(QStringLiteral("out side.png")), "/") +
                            ")\n\n![missing](images/missing.png) ![large](images/large.png) "
                            "![folder](images/folder.png) ![own](tarnel-preview://preview/x.png)\n";
    QVERIFY(!openSaved(f, chooser, QStringLiteral("refs.md"), text).isEmpty());
    const QString widths =
        QStringLiteral("(function () { var all = document.querySelectorAll('img'); var out = [];"
                       " for (var i = 0; i < all.length; ++i) { if (!all[i].complete) return '';"
                       " out.push(all[i].naturalWidth); } return out.join(','); })()");
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(c.webView()->page(), widths).toString(), QStringLiteral("8,8,8"),
                              20000);
    const QString sources =
        QStringLiteral("Array.prototype.map.call(document.querySelectorAll('img'), function (i) {"
                       " return i.getAttribute('src').substring(0, 22); }).join(',')");
    QCOMPARE(evaluate(c.webView()->page(), sources).toString(),
             QStringLiteral("data:image/png;base64,,data:image/png;base64,,data:image/png;base64,"));
    // The others are no image elements, so nothing asks for them: they stand as their text, in a box.
    QCOMPARE(
        evaluate(c.webView()->page(),
                 "Array.prototype.map.call(document.querySelectorAll('.tarnel-missing-image'), function (s) {"
                 " var style = getComputedStyle(s); return s.textContent + ' ' + style.borderTopWidth +"
                 " ' ' + style.display; }).join(',')")
            .toString(),
        QStringLiteral("missing 1px inline-block,large 1px inline-block,folder 1px inline-block,"
                       "own 1px inline-block"));
    // An address of the folder under the preview's scheme serves nothing: no file is loaded by address.
    const QString address =
        QStringLiteral("tarnel-preview://preview") +
        QString::fromLatin1(QUrl::toPercentEncoding(folder + "/images/in folder.png", "/"));
    const QString fetched =
        QStringLiteral(
            "(function () { var i = new Image(); i.src = '%1'; window.fetchedImage = i; return i.src; })()")
            .arg(address);
    QCOMPARE(evaluate(c.webView()->page(), fetched).toString(), address);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(c.webView()->page(), "window.fetchedImage.complete").toBool(), 10000);
    QCOMPARE(evaluate(c.webView()->page(), "window.fetchedImage.naturalWidth").toInt(), 0);
}

// Edits reach a page as soon as it has been parsed: images still on their way hold back its load event,
// not the patches.
void PreviewTest::patchesDoNotWaitForImages() {
    LocalHttpServer server;
    QVERIFY(server.listen());
    CannedReply held;
    held.behaviour = CannedReply::Behaviour::silent;
    server.setReply(held);
    PaneFixture f;
    QSignalSpy loads(&f.pane, &PreviewPane::loaded);
    QStringList lines{QStringLiteral("![slow](%1)").arg(server.baseUrl(QStringLiteral("/slow.png")))};
    for (int i = 0; i < 2000; ++i) {
        lines.append(QStringLiteral("Paragraph %1 ![missing %1](images/missing-%1.png)").arg(i));
    }
    const QString text = lines.join(QStringLiteral("\n\n"));
    QCOMPARE(f.show(text), "fullLoad");
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
    QCOMPARE(f.show(text + QStringLiteral("\n\nTyped at the end")), "patch");
    QCOMPARE(lastBlockText(f.page()), QStringLiteral("Typed at the end"));
    QCOMPARE(evaluate(f.page(), "document.readyState").toString(), QStringLiteral("interactive"));
    QVERIFY(loads.isEmpty());

    // The image arrives: the load ends, and the patched page stays as it is and takes more patches.
    CannedReply png;
    png.headers = {{"Content-Type", "image/png"}};
    png.body = noisePng(4);
    server.answerPending(png);
    QVERIFY(loads.wait(15000));
    QCOMPARE(loads.first().value(0).toBool(), true);
    QCOMPARE(f.show(text + QStringLiteral("\n\nTyped again")), "patch");
    QCOMPARE(lastBlockText(f.page()), QStringLiteral("Typed again"));
    QCOMPARE(evaluate(f.page(), "document.querySelector('img').naturalWidth").toInt(), 4);
}

void PreviewTest::incrementalUpdateEqualsFreshLoad_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QByteArray>("how");

    QStringList paragraphs;
    for (int i = 0; i < 12; ++i) {
        paragraphs.append(QStringLiteral("Paragraph %1 with **bold** and `code`.").arg(i));
    }
    const QString text = paragraphs.join(u'\n');
    QString edited = text;
    edited.replace(QStringLiteral("Paragraph 5"), QStringLiteral("Paragraph five"));
    const QByteArray patch = "patch";
    QTest::newRow("edit one paragraph") << text << edited << patch;
    QTest::newRow("insert a paragraph") << text << text + QStringLiteral("\nnew\nlast") << patch;
    QTest::newRow("delete two paragraphs")
        << text
        << QString(text).replace(
               QStringLiteral(
                   "Paragraph 3 with **bold** and `code`.\nParagraph 4 with **bold** and `code`.\n"),
               QString())
        << patch;
    QTest::newRow("emphasis added inside a paragraph")
        << text
        << QString(text).replace(QStringLiteral("Paragraph 7 with"), QStringLiteral("Paragraph *7* with"))
        << patch;
    QTest::newRow("code span text edited")
        << text
        << QString(text).replace(QStringLiteral("Paragraph 2 with **bold** and `code`"),
                                 QStringLiteral("Paragraph 2 with **bold** and `c0de`"))
        << patch;
    QTest::newRow("nothing changed") << text << text << QByteArray("unchanged");
    QTest::newRow("most blocks differ")
        << text << QString(text).replace(QStringLiteral("bold"), QStringLiteral("BOLD"))
        << QByteArray("fullLoad");

    const QString tasks =
        QStringLiteral("# T\n\n- [ ] a\n- [x] b\n- [ ] c\n- [ ] d\n\ntext\n\n1. one\n2. two");
    QTest::newRow("tick an item") << tasks
                                  << QString(tasks).replace(QStringLiteral("- [ ] c"),
                                                            QStringLiteral("- [x] c"))
                                  << patch;
    QTest::newRow("add an item") << tasks
                                 << QString(tasks).replace(QStringLiteral("- [ ] d"),
                                                           QStringLiteral("- [ ] d\n- [ ] e"))
                                 << patch;
    QTest::newRow("remove an item") << tasks << QString(tasks).replace(QStringLiteral("- [x] b\n"), QString())
                                    << patch;
    QTest::newRow("task list becomes a bullet list")
        << tasks
        << QString(tasks).replace(QStringLiteral("- [ ] a\n- [x] b\n- [ ] c\n- [ ] d"),
                                  QStringLiteral("- a\n- b\n- c"))
        << patch;
    QTest::newRow("ordered item edited")
        << tasks << QString(tasks).replace(QStringLiteral("2. two"), QStringLiteral("2. zwei")) << patch;

    const QString links =
        QStringLiteral("[a](one.md) x\n[b](two.md)\n![c](http://127.0.0.1:9/c.png)\np\nq\nr");
    QTest::newRow("link target edited")
        << links << QString(links).replace(QStringLiteral("one.md"), QStringLiteral("1.md")) << patch;
    QTest::newRow("image source edited")
        << links << QString(links).replace(QStringLiteral("c.png"), QStringLiteral("d.png")) << patch;
    const QString mixed =
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nlet x = '<b>';\n```\n> quote\n---\n"
                       "[t](x![ onmouseover=document.title=1// ](b)y)\n![img](missing.png)\n#### h4\nlast");
    QTest::newRow("table row added") << mixed
                                     << QString(mixed).replace(QStringLiteral("| 1 | 2 |"),
                                                               QStringLiteral("| 1 | 2 |\n| 3 | 4 |"))
                                     << patch;
    QTest::newRow("code edited") << mixed
                                 << QString(mixed).replace(QStringLiteral("let x"), QStringLiteral("const x"))
                                 << patch;
    QTest::newRow("hostile anchor edited")
        << mixed << QString(mixed).replace(QStringLiteral("title=1"), QStringLiteral("title=2")) << patch;
    // A lone table line followed by a dashed line leaves an empty piece: the body starts with text.
    const QString leading = QStringLiteral("a | b\n---\np1\np2\np3");
    QTest::newRow("text before the first element")
        << leading << QString(leading).replace(QStringLiteral("p2"), QStringLiteral("P2")) << patch;
    QTest::newRow("first block edited")
        << leading << QString(leading).replace(QStringLiteral("---\np1"), QStringLiteral("---\nP1")) << patch;
}

void PreviewTest::incrementalUpdateEqualsFreshLoad() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QByteArray, how);
    // Every case also on a page of groups of two, so that changes meet group boundaries.
    for (const int group : {0, 2}) {
        const ForcedGroups groups(group);
        PaneFixture shown;
        PaneFixture fresh;
        QCOMPARE(shown.show(before), "fullLoad");
        QCOMPARE(shown.show(after), how);
        QCOMPARE(fresh.show(after), "fullLoad");
        const QString expected = shownBody(fresh.page());
        QVERIFY(!expected.isEmpty());
        QCOMPARE(shownBody(shown.page()), expected);
        QCOMPARE(checkboxStates(shown.page()), checkboxStates(fresh.page()));
        if (group == 0) {
            QCOMPARE(evaluate(shown.page(), "document.body.firstElementChild.childNodes.length").toInt(),
                     evaluate(fresh.page(), "document.body.firstElementChild.childNodes.length").toInt());
        }
    }
}

void PreviewTest::randomEditsStayEqualToFreshLoads_data() {
    QTest::addColumn<int>("group");
    QTest::newRow("blocks") << 0;
    QTest::newRow("groups of three") << 3;
}

void PreviewTest::randomEditsStayEqualToFreshLoads() {
    QFETCH(int, group);
    const ForcedGroups groups(group);
    static const char* const kLines[] = {
        "# Heading",
        "## Sub",
        "text line",
        "- item",
        "* other item",
        "- [ ] task",
        "- [x] done",
        "1. first",
        "2. second",
        "> quote",
        "---",
        "",
        "",
        "| a | b |",
        "|---|---|",
        "| 1 | 2 |",
        "```",
        "code <b>",
        "**bold** and *em*",
        "[link](http://example.com)",
        "![img](pic.png)",
        "[t](x![ onclick=x ](b)y)",
    };
    QRandomGenerator random(4242);
    auto line = [&] { return QString::fromLatin1(kLines[random.bounded(int(std::size(kLines)))]); };
    QStringList lines;
    for (int i = 0; i < 60; ++i) {
        lines.append(line());
    }
    PaneFixture shown;
    PaneFixture fresh;
    QCOMPARE(shown.show(lines.join(u'\n')), "fullLoad");
    int patches = 0;
    for (int round = 0; round < 25; ++round) {
        const int at = random.bounded(int(lines.size()));
        switch (random.bounded(3)) {
        case 0:
            lines[at] = line();
            break;
        case 1:
            lines.insert(at, line());
            break;
        default:
            if (lines.size() > 5) {
                lines.removeAt(at);
            }
        }
        const QString text = lines.join(u'\n');
        const QByteArray how = shown.show(text);
        QVERIFY(how != "none");
        patches += how == "patch";
        QCOMPARE(fresh.show(text, QStringLiteral("fresh-%1").arg(round)), "fullLoad");
        QCOMPARE(shownBody(shown.page()), shownBody(fresh.page()));
    }
    // The rounds exercised the block-wise path, not only loads.
    QVERIFY(patches > 10);
}

void PreviewTest::checkboxesAddedByAnUpdatePostMessages() {
    PaneFixture f;
    QSignalSpy messages(&f.pane, &PreviewPane::messageReceived);
    const QString text = QStringLiteral("a\n\nb\n\nc\n\nd\n\ne");
    QCOMPARE(f.show(text), "fullLoad");
    QCOMPARE(f.show(text + QStringLiteral("\n- [ ] new")), "patch");
    clickElement(f.view, QStringLiteral("input[data-line=\"9\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 10000);
    QCOMPARE(messages.first().value(0).toString(), QStringLiteral("tarnel"));
    QCOMPARE(messages.first().value(1).value<QJsonValue>().toObject(),
             (QJsonObject{{"type", "toggleTask"}, {"line", 9}, {"checked", true}}));
    // An update brings every box back to what its source says.
    QCOMPARE(f.show(text + QStringLiteral("\n- [ ] new")), "unchanged");
    QCOMPARE(checkboxStates(f.page()), QStringLiteral("0"));
}

void PreviewTest::scrollPositionSurvivesRefreshes() {
    PaneFixture f;
    QStringList paragraphs;
    for (int i = 0; i < 300; ++i) {
        paragraphs.append(QStringLiteral("Paragraph %1 of a long document.").arg(i));
    }
    QString text = paragraphs.join(u'\n');
    QCOMPARE(f.show(text), "fullLoad");
    evaluate(f.page(), "window.scrollTo(0, 2000)");
    QTRY_COMPARE(f.page()->scrollPosition().y(), 2000.0);

    // A block far below the view changes: nothing moves.
    text.replace(QStringLiteral("Paragraph 290 "), QStringLiteral("Paragraph two-ninety "));
    QCOMPARE(f.show(text), "patch");
    QCOMPARE(evaluate(f.page(), "window.scrollY").toDouble(), 2000.0);

    // Every block changes: the page is loaded again at the same place.
    text.replace(QStringLiteral("long"), QStringLiteral("LONG"));
    QCOMPARE(f.show(text), "fullLoad");
    QTRY_COMPARE(evaluate(f.page(), "window.scrollY").toDouble(), 2000.0);

    // At the end, typing at the end keeps the end in view.
    evaluate(f.page(), "window.scrollTo(0, document.documentElement.scrollHeight)");
    const QString atEnd = QStringLiteral("window.scrollY > 0 && window.scrollY + window.innerHeight >= "
                                         "document.documentElement.scrollHeight - 1");
    QTRY_VERIFY(evaluate(f.page(), atEnd).toBool());
    QTRY_VERIFY(f.page()->scrollPosition().y() > 2000);
    text += QStringLiteral("\nOne more line at the end\nAnd another");
    QCOMPARE(f.show(text), "patch");
    // In the frame after the patch.
    QTRY_VERIFY(evaluate(f.page(), atEnd).toBool());
    text.replace(QStringLiteral("LONG"), QStringLiteral("long"));
    QCOMPARE(f.show(text), "fullLoad");
    QTRY_VERIFY(evaluate(f.page(), atEnd).toBool());

    // Another document starts at the top.
    QCOMPARE(f.show(text, QStringLiteral("other")), "fullLoad");
    QCOMPARE(evaluate(f.page(), "window.scrollY").toDouble(), 0.0);
}

namespace {

// The box of every element in the wrapper (groups of blocks aside) and the document's scroll size, as
// one string.
const char kGeometry[] = R"JS(
(function () {
  var all = Array.prototype.slice.call(document.querySelectorAll('.wrap, .wrap *:not(.tarnel-group)'));
  var root = document.documentElement;
  return all.map(function (e) {
    var r = e.getBoundingClientRect();
    return [e.nodeName, r.left, r.top, r.width, r.height].join(' ');
  }).join('\n') + '\n' + root.scrollWidth + ' ' + root.scrollHeight;
})()
)JS";

} // namespace

// Each block is a layer of the preview's own, and the page looks as the frame alone lays it out: every
// element keeps its box, wide content still overflows, margins still collapse.
void PreviewTest::ownStyleMovesNothing() {
    PaneFixture f;
    const QString wide = QStringLiteral("https://example.com/") + QString(300, u'a');
    const QString text =
        QStringLiteral("# Title\n\nA paragraph with **bold** and `code`.\n\n") + wide +
        QStringLiteral("\n\n- [ ] open task\n- [x] done task\n\n> a quote\n\n1. one\n2. two\n\n"
                       "```\n") +
        QString(200, u'x') +
        QStringLiteral("\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n## End\n\nLast.");
    QCOMPARE(f.show(text), "fullLoad");
    QCOMPARE(evaluate(f.page(), "Array.prototype.every.call(document.querySelector('.wrap').children, "
                                "function (b) { return getComputedStyle(b).position === 'relative'; })")
                 .toBool(),
             true);
    const QString layered = evaluate(f.page(), QString::fromLatin1(kGeometry)).toString();
    QVERIFY(layered.count(u'\n') > 20);
    // The long line still widens the page, as it does without the preview's style.
    QVERIFY(evaluate(f.page(), "document.documentElement.scrollWidth > window.innerWidth").toBool());
    QVERIFY(evaluateInApplicationWorld(f.page(), "document.adoptedStyleSheets = []; true").toBool());
    QCOMPARE(evaluate(f.page(), "getComputedStyle(document.querySelector('.wrap > p')).position").toString(),
             QStringLiteral("static"));
    QCOMPARE(evaluate(f.page(), QString::fromLatin1(kGeometry)).toString(), layered);
}

namespace {

// A page of every kind of block, `copies` times over: headings, paragraphs, lists, a task list, a quote,
// code, a table and a rule meet group boundaries everywhere.
QString mixedBlocks(int copies) {
    QString text;
    for (int i = 0; i < copies; ++i) {
        text +=
            QStringLiteral("# Title %1\n\nA paragraph with **bold** and `code`.\n\n## Sub\n\n- one\n- two\n\n"
                           "- [ ] open task\n- [x] done task\n\n> a quote\n\n1. one\n2. two\n\n"
                           "```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n#### Small\n\n"
                           "Last %1.\n\n")
                .arg(i);
    }
    return text;
}

} // namespace

// Blocks in groups look as blocks without them: every element keeps its box (the first block's margin,
// margins collapsing across group boundaries), and the page its size; the groups are the layers.
void PreviewTest::groupedPageLooksTheSame_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("group");
    QTest::newRow("groups of three") << mixedBlocks(3) << 3;
    QTest::newRow("groups of five") << mixedBlocks(3) << 5;
}

void PreviewTest::groupedPageLooksTheSame() {
    QFETCH(QString, text);
    QFETCH(int, group);
    QString flat;
    {
        const ForcedGroups none(0);
        PaneFixture f;
        QCOMPARE(f.show(text), "fullLoad");
        QCOMPARE(groupSizes(f.page()), QString());
        flat = evaluate(f.page(), QString::fromLatin1(kGeometry)).toString();
    }
    QVERIFY(flat.count(u'\n') > 40);
    const ForcedGroups forced(group);
    PaneFixture f;
    QCOMPARE(f.show(text), "fullLoad");
    const QStringList sizes = groupSizes(f.page()).split(u' ');
    QVERIFY2(sizes.size() > 2, qPrintable(sizes.join(u' ')));
    QCOMPARE(sizes.first(), QString::number(group));
    QVERIFY(evaluate(f.page(),
                     QStringLiteral("Array.prototype.every.call(document.querySelector('.wrap').children, "
                                    "function (g) { return g.classList.contains('%1') && "
                                    "getComputedStyle(g).position === 'relative'; })")
                         .arg(PreviewGroups::kClass))
                .toBool());
    QCOMPARE(evaluate(f.page(), QString::fromLatin1(kGeometry)).toString(), flat);
}

namespace {

// Scrolls element `index` of the wrapper (groups aside) to the top of the view unless it is in view,
// and says whether it is and every group the view shows is laid out as a near one.
const char kScrollToElement[] = R"JS(
(function (index) {
  var e = document.querySelectorAll('.wrap *:not(.%1)')[index];
  var r = e.getBoundingClientRect();
  if (r.bottom <= 0 || r.top >= window.innerHeight) {
    e.scrollIntoView();
    return false;
  }
  return Array.prototype.every.call(document.querySelectorAll('.wrap > .%1'), function (g) {
    var b = g.getBoundingClientRect();
    return b.bottom <= 0 || b.top >= window.innerHeight || g.classList.contains('%2');
  });
})(%3)
)JS";

// Every element's box in the wrapper (groups aside) with its top taken from element `index`'s, "-" for
// an element of a group that is not near the view; then the document's scroll width.
const char kGeometryFrom[] = R"JS(
(function (index) {
  var all = Array.prototype.slice.call(document.querySelectorAll('.wrap *:not(.%1)'));
  var top = all[index].getBoundingClientRect().top;
  return all.map(function (e) {
    var g = e.closest('.%1');
    if (g && !g.classList.contains('%2')) {
      return '-';
    }
    var r = e.getBoundingClientRect();
    return [e.nodeName, r.left, r.top - top, r.width, r.height].join(' ');
  }).join('\n') + '\n' + document.documentElement.scrollWidth;
})(%3)
)JS";

QString pageScript(const char* script, int index) {
    return QString::fromLatin1(script).arg(PreviewGroups::kClass, PreviewGroups::kNearClass,
                                           QString::number(index));
}

// Where the view is at element `index` of the page, once the page has settled there.
QStringList geometryAt(QWebEnginePage* page, int index) {
    if (!QTest::qWaitFor([&] { return evaluate(page, pageScript(kScrollToElement, index)).toBool(); },
                         10000)) {
        return {QStringLiteral("the view never settled at element %1").arg(index)};
    }
    return evaluate(page, pageScript(kGeometryFrom, index)).toString().split(u'\n');
}

} // namespace

// A long page skips the layout of its groups far from the view; those in and near the view are laid
// out exactly as the page without groups lays them out (margins collapse across their edges, a wide
// line still widens the page), at the top, in the middle, at the end and after a patch that adds groups.
void PreviewTest::skippedGroupsLookTheSameInView() {
    const int copies = int(PreviewGroups::kGroupedFrom) / 12 + 2; // 12 blocks a copy
    const QString wide = QStringLiteral("https://example.com/") + QString(300, u'w');
    QString text = mixedBlocks(copies / 2) + wide + QStringLiteral("\n\n") + mixedBlocks(copies - copies / 2);
    // The top, the wide line, the first block of a group in the middle (the margins across the group
    // boundary above it are near the view), the end.
    QStringList flat[4];
    int stops[4] = {0, 0, 0, 0};
    const int group = PreviewGroups::groupSize(MarkdownRenderer::convertBlocks(text).size());
    QVERIFY(group > 0);
    {
        const ForcedGroups none(0);
        PaneFixture f;
        QCOMPARE(f.show(text), "fullLoad");
        const int elements = evaluate(f.page(), "document.querySelectorAll('.wrap *').length").toInt();
        stops[1] = evaluate(f.page(), "Array.prototype.findIndex.call(document.querySelectorAll('.wrap *'), "
                                      "function (e) { return e.textContent.indexOf('wwwww') === 20; })")
                       .toInt();
        const int blocks = blockCount(f.page());
        stops[2] =
            evaluate(f.page(),
                     QStringLiteral("Array.prototype.indexOf.call(document.querySelectorAll('.wrap *'), "
                                    "document.querySelector('.wrap').children[%1])")
                         .arg(group * (blocks / group / 2)))
                .toInt();
        stops[3] = elements - 1;
        QVERIFY(stops[1] > 100 && stops[2] > 100);
        for (int i = 0; i < 4; ++i) {
            flat[i] = geometryAt(f.page(), stops[i]);
        }
        QVERIFY(evaluate(f.page(), "document.documentElement.scrollWidth > window.innerWidth").toBool());
    }
    PaneFixture f;
    QCOMPARE(f.show(text), "fullLoad");
    QVERIFY(PreviewGroups::skipsFarGroups(PreviewGroups::kGroupedFrom));
    const QString farGroups =
        QStringLiteral(
            "Array.prototype.filter.call(document.querySelectorAll('.wrap > .%1'), function (g) {"
            " return !g.classList.contains('%2') && getComputedStyle(g).contentVisibility === 'auto';"
            " }).length")
            .arg(PreviewGroups::kClass, PreviewGroups::kNearClass);
    QStringList widths;
    for (int i = 0; i < 4; ++i) {
        const QStringList grouped = geometryAt(f.page(), stops[i]);
        QCOMPARE(grouped.size(), flat[i].size());
        int inView = 0;
        for (qsizetype k = 0; k + 1 < grouped.size(); ++k) {
            if (grouped[k] != QLatin1String("-")) {
                QCOMPARE(grouped[k], flat[i][k]);
                ++inView;
            }
        }
        QVERIFY2(inView > 20, qPrintable(QString::number(inView)));
        // Most of the page is skipped.
        QVERIFY(evaluate(f.page(), farGroups).toInt() > 10);
        if (i == 1) {
            widths = {grouped.last(), flat[i].last()};
        }
    }

    // The wide line widens the page as it does without groups.
    QCOMPARE(widths.first(), widths.last());

    // Blocks added at the end make new groups there; those in view are near ones too.
    QStringList added;
    for (int i = 0; i < 200; ++i) {
        added.append(QStringLiteral("Added %1").arg(i));
    }
    const int before = blockCount(f.page());
    const qsizetype groups = groupSizes(f.page()).split(u' ').size();
    text += QStringLiteral("\n\n") + added.join(QStringLiteral("\n\n"));
    QCOMPARE(f.show(text), "patch");
    QCOMPARE(blockCount(f.page()), before + 200);
    const int last =
        evaluate(
            f.page(),
            QStringLiteral("document.querySelectorAll('.wrap *:not(.%1)').length").arg(PreviewGroups::kClass))
            .toInt() -
        1;
    QVERIFY(QTest::qWaitFor([&] { return evaluate(f.page(), pageScript(kScrollToElement, last)).toBool(); },
                            10000));
    QVERIFY(groupSizes(f.page()).split(u' ').size() >= groups + 4);
}

// Patches that add and remove blocks across group boundaries, empty groups and overfill one: the page
// still equals a fresh load without groups (content and every box), no group is left empty, none holds
// more than twice its size, and the blocks keep answering clicks by their index.
void PreviewTest::groupsStayBalancedThroughPatches() {
    QStringList blocks;
    for (int i = 0; i < 24; ++i) {
        blocks.append(QStringLiteral("Paragraph %1").arg(i));
    }
    std::optional<ForcedGroups> groups(std::in_place, 4);
    PaneFixture shown;
    PaneFixture fresh;
    QCOMPARE(shown.show(blocks.join(QStringLiteral("\n\n"))), "fullLoad");
    QCOMPARE(groupSizes(shown.page()), QStringLiteral("4 4 4 4 4 4"));

    struct Step {
        const char* what;
        int at;
        int removed;
        QStringList inserted;
        const char* sizes;
    };
    QStringList many;
    for (int i = 0; i < 10; ++i) {
        many.append(QStringLiteral("Inserted %1").arg(i));
    }
    const QList<Step> steps = {
        {"ten blocks into the second group: it is cut into groups of four", 5, 0, many, "4 4 4 4 2 4 4 4 4"},
        {"blocks across three groups go, and a whole group with them", 2, 8, {}, "2 2 4 2 4 4 4 4"},
        {"the first group empties", 0, 2, {}, "2 4 2 4 4 4 4"},
        {"a heading before the first block", 0, 0, {QStringLiteral("# Top")}, "3 4 2 4 4 4 4"},
        {"the last block of a group and the first of the next replaced",
         6,
         2,
         {QStringLiteral("> q"), QStringLiteral("- l")},
         "3 4 2 4 4 4 4"},
        {"the end changes and grows",
         23,
         2,
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
         "3 4 2 4 4 4 5"},
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.removed; ++i) {
            blocks.removeAt(step.at);
        }
        for (int i = 0; i < step.inserted.size(); ++i) {
            blocks.insert(step.at + i, step.inserted[i]);
        }
        const QString text = blocks.join(QStringLiteral("\n\n"));
        QCOMPARE(shown.show(text), "patch");
        groups.emplace(0);
        QCOMPARE(fresh.show(text, QStringLiteral("fresh-%1").arg(&step - steps.data())), "fullLoad");
        groups.emplace(4);
        QCOMPARE(shownBody(shown.page()), shownBody(fresh.page()));
        QCOMPARE(groupSizes(shown.page()), QString::fromLatin1(step.sizes));
        QCOMPARE(evaluate(shown.page(), QString::fromLatin1(kGeometry)).toString(),
                 evaluate(fresh.page(), QString::fromLatin1(kGeometry)).toString());
    }
    QCOMPARE(blockCount(shown.page()), int(blocks.size()));
    // Block 9 is the first of the fourth group now: a click on it names its source line.
    QSignalSpy clicks(&shown.pane, &PreviewPane::blockClicked);
    clickElement(shown.view, blockSelector(shown.page(), 9));
    QVERIFY(clicks.wait(10000));
    QCOMPARE(clicks.first().value(0).toInt(), 18);
}

// What a patch leaves to the next frame: a reveal asked for in between wins over the patch's own, and
// keeping the end in view survives a later patch before that frame.
void PreviewTest::patchFollowWaitsForTheNextFrame() {
    PaneFixture f;
    QCOMPARE(f.show(paragraphs(300)), "fullLoad");
    QVERIFY(evaluate(f.page(), "window.scrollY").toDouble() == 0);
    const QString lastBlock = QStringLiteral("{index: 299, within: 0, fraction: 0.5, always: true}");
    const QString firstBlock = QStringLiteral("{index: 0, within: 0, fraction: 0, always: true}");
    const QString none = QStringLiteral("{index: -1, within: 0, fraction: 0, always: false}");
    QVERIFY(evaluateInApplicationWorld(
                f.page(), QStringLiteral("window.tarnel.follow(false, %1); window.tarnel.reveal(%2); "
                                         "true")
                              .arg(lastBlock, firstBlock))
                .toBool());
    QSignalSpy drawn(&f.pane, &PreviewPane::drawn);
    evaluateInApplicationWorld(f.page(), QStringLiteral("window.tarnel.drawn(0)"));
    QVERIFY(drawn.wait(10000));
    QVERIFY(blockInView(f.page(), 0));
    QVERIFY(evaluate(f.page(), "window.scrollY < 50").toBool());

    // Not at once: in the next frame, before it is drawn.
    QVERIFY(evaluateInApplicationWorld(
                f.page(), QStringLiteral("var y = window.scrollY; window.tarnel.follow(true, %1); "
                                         "window.tarnel.follow(false, %1); window.scrollY === y")
                              .arg(none))
                .toBool());
    evaluateInApplicationWorld(f.page(), QStringLiteral("window.tarnel.drawn(0)"));
    QVERIFY(drawn.wait(10000));
    QVERIFY(evaluate(f.page(), "window.scrollY + window.innerHeight >= "
                               "document.documentElement.scrollHeight - 1")
                .toBool());
}

void PreviewTest::linksOpenOutsideAndNothingElseNavigates() {
    PaneFixture f;
    QList<QUrl> opened;
    f.pane.setLinkOpener([&](const QUrl& url) { opened.append(url); });
    QSignalSpy pageLoads(&f.pane, &PreviewPane::loaded);
    QCOMPARE(f.show(QStringLiteral("[file](file:///etc/passwd) [ftp](ftp://example.com/) [doc](other.md) "
                                   "[frag](#top) [js](javascript:document.title=1) [data](data:text/html,x) "
                                   "[custom](tarnel-preview://preview/etc/passwd)\n\n"
                                   "[web](http://example.com/a) [secure](https://example.com/b) "
                                   "[mail](mailto:someone@example.com)")),
             "fullLoad");
    // Patches may come once the page is parsed; its own load ends a little later.
    QVERIFY(!pageLoads.isEmpty() || pageLoads.wait(10000));
    const QUrl own = f.page()->url();
    // A refused navigation is reported as started and stopped; none may get further.
    int loads = 0;
    connect(f.page(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
        loads += info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                 info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    });
    evaluate(f.page(),
             "Array.prototype.forEach.call(document.querySelectorAll('a'), function (a) { a.click(); })");
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
    QCOMPARE(opened, (QList<QUrl>{QUrl("http://example.com/a"), QUrl("https://example.com/b")}));
    // Real clicks take the same way; a mail link opens only on a user's gesture.
    QTest::mouseClick(f.view->focusProxy(), Qt::LeftButton, {},
                      centreOf(f.view, QStringLiteral("a[href^=\"mailto\"]")));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 3, 10000);
    QCOMPARE(opened.last(), QUrl("mailto:someone@example.com"));
    QTest::mouseClick(f.view->focusProxy(), Qt::LeftButton, {},
                      centreOf(f.view, QStringLiteral("a[href^=\"https\"]")));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 4, 10000);
    QCOMPARE(opened.last(), QUrl("https://example.com/b"));
    for (const char* other : {"file", "ftp", "tarnel"}) {
        QTest::mouseClick(f.view->focusProxy(), Qt::LeftButton, {},
                          centreOf(f.view, QStringLiteral("a[href^=\"%1\"]").arg(QLatin1StringView(other))));
    }
    // A middle click asks for a new window: none opens, the link goes to the browser.
    QTest::mouseClick(f.view->focusProxy(), Qt::MiddleButton, {},
                      centreOf(f.view, QStringLiteral("a[href^=\"http:\"]")));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 5, 10000);
    QCOMPARE(opened.last(), QUrl("http://example.com/a"));
    // "#top" resolves against the page itself and stays in it.
    QCOMPARE(f.page()->url().adjusted(QUrl::RemoveFragment), own);
    QCOMPARE(loads, 0);
    QCOMPARE(evaluate(f.page(), "document.querySelectorAll('a').length").toInt(), 10);
    // The javascript: link ran nothing.
    QCOMPARE(evaluate(f.page(), "document.title").toString(), QString());
}

void PreviewTest::previewFollowsTheEditor_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("short page") << 300;
    QTest::newRow("long page") << 2400;
}

void PreviewTest::previewFollowsTheEditor() {
    QFETCH(int, count);
    const int last = count - 1;
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    setEditorText(c, paragraphs(count));
    QWebEnginePage* page = c.webView()->page();
    QTRY_VERIFY_WITH_TIMEOUT(blockCount(page) == count, 15000);
    MarkdownTextView* editor = c.textView();
    editor->setFocus();

    // Ctrl+End: the last block comes into view; Ctrl+Home: the first.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, last), 10000);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, 0), 10000);
    QVERIFY(!blockInView(page, last));

    // The caret set on a line (as find does): its block, at about the caret's height in the editor.
    QTextCursor cursor(editor->document()->findBlockByNumber(300));
    editor->setTextCursor(cursor);
    editor->centerCursor();
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, 150), 10000);
    const QList<double> box = blockBox(page, 150);
    const double caretAt = editor->cursorRect().center().y() / double(editor->viewport()->height());
    QVERIFY2(std::abs((box[0] + box[1]) / 2 / box[2] - caretAt) < 0.15, qPrintable(QString::number(caretAt)));

    // Typing there moves nothing.
    const double before = evaluate(page, "window.scrollY").toDouble();
    QSignalSpy updates(c.previewPane(), &PreviewPane::updated);
    QTest::keyClicks(editor, QStringLiteral("typed "));
    QVERIFY(waitForUpdate(updates, PreviewPane::Update::patch));
    QTRY_VERIFY(shows(c, "typed Paragraph 150"));
    QCOMPARE(evaluate(page, "window.scrollY").toDouble(), before);

    // Typing new blocks at the end keeps the end in view.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, last), 10000);
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("Added %1").arg(i));
    }
    QTRY_VERIFY_WITH_TIMEOUT(shows(c, "Added 11"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, last + 12), 10000);

    // The editor scrolled without the caret: the block of its top line goes to the preview's top.
    QScrollBar* bar = editor->verticalScrollBar();
    bar->setValue(bar->maximum() / 3);
    const int top = editor->cursorForPosition(QPoint(0, 0)).blockNumber();
    QVERIFY(top > 20);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(blockBox(page, (top + 1) / 2).value(0, 999)) < 30, 10000);
}

void PreviewTest::clickOnABlockPutsTheCaretOnItsLine_data() {
    QTest::addColumn<int>("group");
    QTest::newRow("blocks") << 0;
    QTest::newRow("groups of seven") << 7;
}

void PreviewTest::clickOnABlockPutsTheCaretOnItsLine() {
    QFETCH(int, group);
    const ForcedGroups groups(group);
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    setEditorText(c, paragraphs(60) +
                         QStringLiteral("\n\n[a link](http://example.com/x) after\n\n- [ ] a task"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(c, "a task"), 15000);
    QList<QUrl> opened;
    c.previewPane()->setLinkOpener([&](const QUrl& url) { opened.append(url); });
    MarkdownTextView* editor = c.textView();
    editor->setSelectedRange(0, 0);
    // The preview has followed the caret to the top before the clicks.
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(c.webView()->page(), 0), 10000);

    // Block 40 (line 80), scrolled into view in the preview alone.
    clickElement(c.webView(), blockSelector(c.webView()->page(), 40));
    QTRY_COMPARE_WITH_TIMEOUT(editor->textCursor().blockNumber(), 80, 10000);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
    QVERIFY(editor->textCursor().block().text().startsWith(QStringLiteral("Paragraph 40 ")));
    QVERIFY(editor->viewport()->rect().contains(editor->cursorRect()));

    // A link or a task box in a block is a link or a box: the caret stays.
    clickElement(c.webView(), QStringLiteral("a[href^=\"http\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    clickElement(c.webView(), QStringLiteral("input[data-line]"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->text().endsWith(QStringLiteral("- [x] a task")), 10000);
    QCOMPARE(editor->textCursor().blockNumber(), 80);
}

void PreviewTest::followsLinesShownInPieces() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    // Three lines of 30,000 characters at the top, each shown by the editor in several pieces, so that
    // the editor's blocks run well ahead of the text's lines below them.
    QStringList longLines;
    for (int i = 0; i < 3; ++i) {
        longLines.append(QStringLiteral("Long %1 ").arg(i) + QStringLiteral("word ").repeated(6000));
    }
    const QString text = longLines.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + paragraphs(60);
    setEditorText(c, text);
    MarkdownTextView* editor = c.textView();
    QVERIFY(editor->document()->blockCount() > text.count(QLatin1Char('\n')) + 12);
    QWebEnginePage* page = c.webView()->page();
    QTRY_VERIFY_WITH_TIMEOUT(blockCount(page) == 63, 15000);
    editor->setFocus();

    // Ctrl+Home: the top of the first long paragraph, not its middle.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, 62), 10000);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(blockBox(page, 0).value(0, -1) >= 0, 10000);

    // The caret on a line below the pieces: that line's block, at about the caret's height.
    const qsizetype paragraph = text.indexOf(QStringLiteral("Paragraph 30 "));
    editor->setSelectedRange(paragraph, 0);
    editor->centerCursor();
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, 33), 10000);
    const double caretAt = editor->cursorRect().center().y() / double(editor->viewport()->height());
    QTRY_VERIFY_WITH_TIMEOUT(std::abs((blockBox(page, 33).value(0) + blockBox(page, 33).value(1)) / 2 /
                                          blockBox(page, 33).value(2, 1) -
                                      caretAt) < 0.15,
                             10000);

    // A click on a block below the pieces: the caret goes to the start of that block's line.
    editor->setSelectedRange(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(blockBox(page, 0).value(0, -1) >= 0, 10000);
    clickElement(c.webView(), blockSelector(page, 23));
    QTRY_COMPARE_WITH_TIMEOUT(editor->selectedRange().location, text.indexOf(QStringLiteral("Paragraph 20 ")),
                              10000);
    QCOMPARE(editor->selectedRange().length, 0);
}

// A large document holds its lines in groups, many to an editor block: the preview still follows
// and answers text lines.
void PreviewTest::followsLinesHeldInGroups() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    const QString text = paragraphs(300) + QStringLiteral("\n\n- [ ] a task");
    EditorLines::setGroupedFrom(0);
    c.textView()->setText(text);
    EditorLines::setGroupedFrom(LineGroups::kGroupedFrom);
    MarkdownTextView* editor = c.textView();
    QVERIFY(editor->document()->blockCount() * 8 < text.count(QLatin1Char('\n')));
    // An edit, so that the page is rendered.
    editor->replaceRange(0, 0, QStringLiteral("#"));
    QWebEnginePage* page = c.webView()->page();
    QTRY_VERIFY_WITH_TIMEOUT(blockCount(page) == 301, 15000);
    editor->setFocus();

    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, 300), 10000);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, 0), 10000);

    // The caret on a line in the middle of a group: that line's block, at about the caret's height.
    editor->setSelectedRange(editor->text().indexOf(QStringLiteral("Paragraph 151 ")), 0);
    editor->centerCursor();
    QTRY_VERIFY_WITH_TIMEOUT(blockInView(page, 151), 10000);
    const double caretAt = editor->cursorRect().center().y() / double(editor->viewport()->height());
    QTRY_VERIFY_WITH_TIMEOUT(std::abs((blockBox(page, 151).value(0) + blockBox(page, 151).value(1)) / 2 /
                                          blockBox(page, 151).value(2, 1) -
                                      caretAt) < 0.15,
                             10000);

    // A click on a block: the caret goes to the start of its line, inside a group.
    clickElement(c.webView(), blockSelector(page, 157));
    QTRY_COMPARE_WITH_TIMEOUT(editor->selectedRange().location,
                              editor->text().indexOf(QStringLiteral("Paragraph 157 ")), 10000);
    QVERIFY(editor->viewport()->rect().contains(editor->cursorRect()));

    // The task box rewrites its own line.
    clickElement(c.webView(), QStringLiteral("input[data-line]"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->text().endsWith(QStringLiteral("\n\n- [x] a task")), 10000);
    QCOMPARE(editor->text(),
             QStringLiteral("#") + text.left(text.size() - 10) + QStringLiteral("[x] a task"));
}

void PreviewTest::screenshotWithTasks() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    setEditorText(
        c, QStringLiteral(
               "# 今日任务\n\n- [x] 写完预览\n- [ ] 检查安全策略\n- [ ] 跑基准\n\n| 项 | 状态 |\n|---|---|\n"
               "| 预览 | 完成 |\n\n> 预览中的链接在浏览器中打开。"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(c, "检查安全策略"), 15000);
    QSignalSpy drawn(c.previewPane(), &PreviewPane::drawn);
    clickElement(c.webView(), QStringLiteral("input[data-line=\"3\"]"));
    QTRY_VERIFY_WITH_TIMEOUT(c.textView()->text().contains(QStringLiteral("- [x] 检查安全策略")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(c.webView()->page(),
                 "document.querySelector('input[data-line=\"3\"]').hasAttribute('checked')")
            .toBool(),
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 10000);
    QVERIFY(saveScreenshot(c.window(), QStringLiteral("preview-tasks")));
}

TARNEL_APP_TEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
