// The preview's page scripts as composed for a page: whatever a token, a page query or a patch's HTML
// holds reaches the page as data (the value the bridge passes back, the query compared, the blocks
// shown) and runs nothing.
#include "app/preview/PreviewScripts.h"

#include "MainWindowTestSupport.h"
#include "PreviewTestSupport.h"
#include "app/preview/PreviewBridge.h"

#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Quotes of every kind, backslashes, the end of a script element, the two line terminators JSON allows
// in a string and JavaScript did not, a template substitution, and ways out of a string literal into code
// that would set window.hit.
const QString kHostile = QStringLiteral(u"\"'`</script><script>window.hit=1</script>\\\\\\\" \u2028\u2029 "
                                        u"${window.hit=2} '+(window.hit=3)+' \")+(window.hit=4);//\\");

// Whether no script of the test set window.hit, in the page's world or the application's.
bool nothingRan(QWebEnginePage* page) {
    return evaluate(page, QStringLiteral("typeof window.hit")).toString() == QStringLiteral("undefined") &&
           evaluateInApplicationWorld(page, QStringLiteral("typeof window.hit")).toString() ==
               QStringLiteral("undefined");
}

} // namespace

class PreviewScriptsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostileStringsArriveAsData();
};

void PreviewScriptsTest::hostileStringsArriveAsData() {
    QWebEngineProfile profile; // off the record
    PreviewBridge bridge;
    QWebChannel channel;
    channel.registerObject(QStringLiteral("tarnelBridge"), &bridge);
    QWebEngineView view;
    auto* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    page->setWebChannel(&channel, QWebEngineScript::ApplicationWorld);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy parsed(&bridge, &PreviewBridge::parsed);
    QSignalSpy drawn(&bridge, &PreviewBridge::drawn);

    QWebEngineScript script;
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(PreviewScripts::bridge(kHostile, {}, 0, {}));
    page->scripts().insert(script);
    // The page's query holds characters a URL keeps as they are (parentheses, '+', ';', '/'), so that
    // the query that fits is no plain word either.
    page->setHtml(QStringLiteral("<!DOCTYPE html><html><body><div class=\"wrap\"><p>one</p><p>two</p></div>"
                                 "</body></html>"),
                  QUrl(QStringLiteral("https://tarnel.invalid/page?v=1)+(1);//")));

    // The token comes back as it went in.
    QTRY_COMPARE_WITH_TIMEOUT(parsed.size(), 1, 15000);
    QCOMPARE(parsed.first().value(0).toString(), kHostile);
    const QString query = evaluate(page, QStringLiteral("location.search")).toString();
    QVERIFY2(query.contains(QStringLiteral(")+(1);//")), qPrintable(query));

    // A patch for another page is compared with this page's query, found not to fit and makes no change.
    PreviewScripts::Patch patch;
    patch.pageQuery = kHostile;
    patch.sequence = 1;
    patch.blocks.first = 0;
    patch.blocks.removed = 1;
    patch.blocks.count = 2;
    patch.blocks.html = QStringLiteral("<p>changed</p>");
    QCOMPARE(evaluateInApplicationWorld(page, PreviewScripts::patch(patch)), QVariant(false));
    QCOMPARE(shownBody(page), QStringLiteral("<p>one</p><p>two</p>"));
    QVERIFY(nothingRan(page));

    // The HTML of a patch for this page is what the page then shows, to the character.
    const QString escaped = kHostile.toHtmlEscaped();
    patch.pageQuery = query;
    patch.blocks.html = QStringLiteral("<p title=\"%1\">%1</p>\n").arg(escaped);
    QCOMPARE(evaluateInApplicationWorld(page, PreviewScripts::patch(patch)), QVariant(true));
    QCOMPARE(evaluate(page, QStringLiteral("document.querySelector('.wrap > p').title")).toString(),
             kHostile);
    QCOMPARE(evaluate(page, QStringLiteral("document.querySelector('.wrap > p').textContent")).toString(),
             kHostile);
    QCOMPARE(blockCount(page), 2);
    QCOMPARE(evaluate(page, QStringLiteral("document.querySelector('.wrap').lastElementChild.textContent"))
                 .toString(),
             QStringLiteral("two"));
    QVERIFY(nothingRan(page));
    // And the bridge reports its frame with the same token.
    QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty() && drawn.last().value(1).toInt() == 1, 15000);
    QCOMPARE(drawn.last().value(0).toString(), kHostile);
}

TARNEL_APP_TEST_MAIN(PreviewScriptsTest)
#include "PreviewScriptsTest.moc"
