// Hostile documents in the real preview: the same payloads that run in an unprotected web view run
// nothing, post nothing, go nowhere and connect nowhere in the preview, which still renders and toggles.
#include "LocalHttpServer.h"
#include "MainWindowTestSupport.h"
#include "PreviewTestSupport.h"
#include "app/editor/MarkdownTextView.h"
#include "app/preview/PreviewBridge.h"
#include "app/preview/PreviewPane.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Every probe, if it ran, would add its name to the title, post a message, or reach the server at
// port %1. Line 12 is a task no legitimate click touches; line 13 is the one the test ticks. (A link
// target cannot hold ")" and backquotes become code, hence the shapes of the payloads; U+00A0 is white
// space to script but not to the HTML tokenizer.)
const char kHostile[] =
    "[p1](x![ onmouseover=document.title+='p1'// ](b)y)\n"
    "[p2](x![ autofocus onfocus=document.title+='p2'// ](b)y)\n"
    "[p3](x![ onclick=document.title+='p3'// ](b)y)\n"
    "[p4](javascript:document.title+='p4';void\u00A00)\n"
    "[p5](x![ onclick=i=new\u00A0Image;i.src='http://127.0.0.1:%1/p5'// ](b)y)\n"
    "[p6](x![ style=background:url(http://127.0.0.1:%1/p6\\ ](b)y)\n"
    "[p7](x![ ping=http://127.0.0.1:%1/p7 ](b)y)\n"
    "[p8](x![ onclick=onerror=window.webkit.messageHandlers.tarnel.postMessage;throw'p8'// ](b)y)\n"
    "[p9](http://127.0.0.1:%1/p9)\n"
    "[p10](x![ tabindex=1 onfocusin=document.title+='p10'// ](b)y)\n"
    "[p11](data:text/html,<script>parent.document.title+='p11'</script>)\n"
    "\n"
    "- [ ] forged target\n"
    "- [ ] ticked by the test\n"
    "\n"
    "![web](http://127.0.0.1:%2/web.png)\n";

// What the probes are given to run: the events a reader's mouse and keyboard would cause.
const char kTrigger[] = R"JS(
(function () {
  var links = document.querySelectorAll('a');
  links.forEach(function (a) {
    a.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    a.focus();
    a.dispatchEvent(new FocusEvent('focus'));
    a.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
  });
  document.querySelectorAll('a[href^="javascript:"]').forEach(function (a) { a.click(); });
  // These clicks must not take a page away, so that the unprotected view keeps its page.
  function stay(e) { e.preventDefault(); }
  document.addEventListener('click', stay);
  document.querySelectorAll('a[onclick]').forEach(function (a) {
    a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  });
  document.removeEventListener('click', stay);
  return links.length;
})()
)JS";

QString hostileDocument(quint16 hostilePort, quint16 webPort) {
    return QString::fromUtf8(kHostile).arg(hostilePort).arg(webPort);
}

// One request per connection, so that the server sees every request (it reads one per connection).
bool listen(LocalHttpServer& server) {
    CannedReply reply;
    reply.headers = {{"Content-Type", "image/png"}};
    reply.closeDelimited = true;
    server.setReply(reply);
    return server.listen();
}

bool requested(const LocalHttpServer& server, const QByteArray& prefix) {
    for (const RecordedRequest& request : server.requests()) {
        if (request.target.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

QString openSaved(MainWindowFixture& f, ScriptedFileChooser& chooser, const QString& text) {
    const QString folder = f.folder.filePath(QStringLiteral("docs"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/hostile.md");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(text.toUtf8());
    file.close();
    chooser.openAnswers = {QStringList{path}};
    f.controller->files().openDocument();
    return folder;
}

} // namespace

class PreviewSecurityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void payloadsRunInAnUnprotectedView();
    void payloadsDoNothingInThePreview();
    void scriptThatGotInCanReachNothing();
    void messagesWithoutThePageTokenAreIgnored();
    void pageScriptCannotToggleTasks_data();
    void pageScriptCannotToggleTasks();
    void userClicksAndKeysToggleTasks();
};

// The control: the same page in a plain web view, without the preview's protections.
void PreviewSecurityTest::payloadsRunInAnUnprotectedView() {
    LocalHttpServer hostile;
    LocalHttpServer web;
    QVERIFY(listen(hostile));
    QVERIFY(listen(web));
    QTemporaryDir folder;
    // Its console would report the probe that finds no message channel there.
    QLoggingCategory::setFilterRules(QStringLiteral("js=false"));
    QWebEngineView view;
    // As an ordinary browser tab would: the page may reach the web and pings are sent.
    view.page()->settings()->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, true);
    view.page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
    view.setHtml(MarkdownRenderer::html(hostileDocument(hostile.port(), web.port()), folder.path()),
                 QUrl::fromLocalFile(folder.path() + QLatin1Char('/')));
    QVERIFY(loaded.wait(15000));
    QCOMPARE(evaluate(view.page(), QString::fromLatin1(kTrigger)).toInt(), 11);
    QTRY_VERIFY_WITH_TIMEOUT(requested(hostile, "/p5") && requested(hostile, "/p6"), 10000);
    const QString title = evaluate(view.page(), "document.title").toString();
    for (const char* probe : {"p1", "p2", "p3", "p4", "p10"}) {
        QVERIFY2(title.contains(QLatin1StringView(probe)), qPrintable(title));
    }
    // The hostile attributes really are in the document; only the protections stop them.
    QCOMPARE(evaluate(view.page(),
                      "document.querySelectorAll('a[onmouseover], a[onclick], a[style], a[ping]')"
                      ".length")
                 .toInt(),
             6);
    // Last, as it leaves the page: a click on the link with a ping sends the ping.
    evaluate(view.page(), "document.querySelector('a[ping]').click()");
    QTRY_VERIFY_WITH_TIMEOUT(requested(hostile, "/p7"), 10000);
}

void PreviewSecurityTest::payloadsDoNothingInThePreview() {
    LocalHttpServer hostile;
    LocalHttpServer web;
    QVERIFY(listen(hostile));
    QVERIFY(listen(web));
    ScriptedFileChooser chooser;
    MainWindowFixture f(true, &chooser);
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    QList<QUrl> opened;
    c.previewPane()->setLinkOpener([&](const QUrl& url) { opened.append(url); });
    QSignalSpy messages(c.previewPane(), &PreviewPane::messageReceived);
    QSignalSpy dialogs(c.previewPane()->page(), &PreviewPage::dialogRefused);
    const QString text = hostileDocument(hostile.port(), web.port());
    QVERIFY(!openSaved(f, chooser, text).isEmpty());
    QWebEnginePage* page = c.webView()->page();
    // The page is there, its web image loaded: the preview works.
    QTRY_VERIFY_WITH_TIMEOUT(requested(web, "/web.png"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, "document.querySelectorAll('a').length").toInt(), 11, 10000);
    const QUrl own = page->url();
    int navigations = 0;
    connect(page, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
        navigations += info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                       info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    });

    // Real input first: the mouse over the first link, a click on each javascript: and ping link.
    QTest::mouseMove(c.webView()->focusProxy(), centreOf(c.webView(), QStringLiteral("a[onmouseover]")));
    for (const QString& selector :
         {QStringLiteral("a[href^=\"javascript:document\"]"), QStringLiteral("a[href^=\"javascript:fetch\"]"),
          QStringLiteral("a[ping]"), QStringLiteral("a[href$=\"/p9\"]"),
          QStringLiteral("a[href^=\"data:\"]")}) {
        QTest::mouseClick(c.webView()->focusProxy(), Qt::LeftButton, {}, centreOf(c.webView(), selector));
    }
    QCOMPARE(evaluate(page, QString::fromLatin1(kTrigger)).toInt(), 11);

    // A real toggle after all that: once it has come through, any forged one would have come before it.
    evaluate(page,
             "document.querySelector('a[ping]').click(); document.querySelector('a[href$=\"/p9\"]').click()");
    clickElement(c.webView(), QStringLiteral("input[data-line=\"13\"]"));
    QTRY_VERIFY_WITH_TIMEOUT(c.textView()->text().contains(QStringLiteral("- [x] ticked by the test")),
                             10000);
    QVERIFY(c.textView()->text().contains(QStringLiteral("- [ ] forged target")));
    QCOMPARE(messages.count(), 1);
    // And a web image asked for now: the hostile server would have been reached by then.
    evaluate(page, QStringLiteral("new Image().src = 'http://127.0.0.1:%1/after.png'").arg(web.port()));
    QTRY_VERIFY_WITH_TIMEOUT(requested(web, "/after.png"), 10000);

    QCOMPARE(hostile.connections(), 0);
    QCOMPARE(evaluate(page, "document.title").toString(), QString());
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(page->url().adjusted(QUrl::RemoveFragment), own);
    QCOMPARE(navigations, 0);
    // The http link went to the browser (as a click on it should); nothing else did.
    const QUrl link(QStringLiteral("http://127.0.0.1:%1/p9").arg(hostile.port()));
    QCOMPARE(opened, (QList<QUrl>{link, link})); // a real click and a scripted one
}

// As if a script had found a way in: it still cannot read files, connect, or frame a page that can.
void PreviewSecurityTest::scriptThatGotInCanReachNothing() {
    LocalHttpServer hostile;
    QVERIFY(listen(hostile));
    ScriptedFileChooser chooser;
    MainWindowFixture f(true, &chooser);
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    const QString folder = openSaved(f, chooser, QStringLiteral("# Private\n\n- [ ] a task"));
    QVERIFY(!folder.isEmpty());
    QFile secret(folder + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    QWebEnginePage* page = c.webView()->page();
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(page, "document.body.innerText.indexOf('Private') >= 0").toBool(),
                             15000);
    QSignalSpy messages(c.previewPane(), &PreviewPane::messageReceived);

    const QString folderUrl =
        QStringLiteral("tarnel-preview://preview") + folder + QStringLiteral("/secret.txt");
    const QString attempts = QStringLiteral(R"JS(
      window.outcome = [];
      function attempt(name, promise) {
        promise.then(function (r) { return r.text(); })
               .then(function (t) { window.outcome.push(name + ':read ' + t); },
                     function () { window.outcome.push(name + ':blocked'); });
      }
      attempt('file', fetch('file://%1/secret.txt'));
      attempt('folder', fetch('%2'));
      attempt('server', fetch('http://127.0.0.1:%3/fetch', { mode: 'no-cors' }));
      var ws;
      try { ws = new WebSocket('ws://127.0.0.1:%3/ws'); } catch (e) {}
      try { navigator.sendBeacon('http://127.0.0.1:%3/beacon', 'x'); } catch (e) {}
      var frame = document.createElement('iframe');
      frame.srcdoc = "<script>parent.webkit.messageHandlers.tarnel.postMessage({type:'toggleTask',line:2,checked:true})<\/script>";
      document.body.appendChild(frame);
      var other = document.createElement('iframe');
      other.src = 'http://127.0.0.1:%3/frame';
      document.body.appendChild(other);
      var object = document.createElement('object');
      object.data = 'http://127.0.0.1:%3/object';
      document.body.appendChild(object);
      true;
    )JS")
                                 .arg(folder, folderUrl)
                                 .arg(hostile.port());
    QVERIFY(evaluate(page, attempts).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, "window.outcome.length").toInt(), 3, 10000);
    const QStringList outcome = evaluate(page, "window.outcome.sort().join(',')").toString().split(u',');
    QCOMPARE(outcome, (QStringList{"file:blocked", "folder:blocked", "server:blocked"}));
    // The page's own bridge still works after the attempts: a real toggle comes through alone.
    clickElement(c.webView(), QStringLiteral("input[data-line=\"2\"]"));
    QTRY_VERIFY_WITH_TIMEOUT(c.textView()->text().contains(QStringLiteral("- [x] a task")), 10000);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(hostile.connections(), 0);
}

void PreviewSecurityTest::messagesWithoutThePageTokenAreIgnored() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    c.textView()->replaceRange(0, c.textView()->text().size(), QStringLiteral("- [ ] a"));
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(c.webView()->page(), "document.querySelectorAll('input').length").toInt(), 1, 15000);
    auto* bridge = c.previewPane()->findChild<PreviewBridge*>();
    QVERIFY(bridge);
    QSignalSpy messages(c.previewPane(), &PreviewPane::messageReceived);
    const QJsonObject body{{"type", "toggleTask"}, {"line", 0}, {"checked", true}};
    Q_EMIT bridge->postMessage(QString(), QStringLiteral("tarnel"), body);
    Q_EMIT bridge->postMessage(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("tarnel"),
                               body);
    QCOMPARE(messages.count(), 0);
    // The bridge's own message carries the token and arrives.
    clickElement(c.webView(), QStringLiteral("input[data-line=\"0\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 10000);
    QCOMPARE(messages.first().value(1).value<QJsonValue>().toObject(), body);
}

// As if a script had found a way into the page: whatever it calls or dispatches, no task changes.
void PreviewSecurityTest::pageScriptCannotToggleTasks_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("outcome"); // what the script saw of its route
    QTest::newRow("the handler's postMessage") << QStringLiteral(R"JS(
      var m = { type: 'toggleTask', line: 0, checked: true };
      if (window.webkit) { window.webkit.messageHandlers.tarnel.postMessage(m); }
      'webkit' in window ? 'handler present' : 'no handler';
    )JS") << QStringLiteral("no handler");
    QTest::newRow("a synthetic change") << QStringLiteral(R"JS(
      var box = document.querySelector('input[data-line="0"]');
      box.checked = true;
      box.dispatchEvent(new Event('change', { bubbles: true }));
      box.dispatchEvent(new Event('input', { bubbles: true }));
      box.checked ? 'changed' : 'unchanged';
    )JS") << QStringLiteral("changed");
    QTest::newRow("click() on the box") << QStringLiteral(R"JS(
      var box = document.querySelector('input[data-line="0"]');
      var trusted = false;
      box.addEventListener('change', function (e) { trusted = e.isTrusted; });
      box.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      box.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      box.dispatchEvent(new KeyboardEvent('keyup', { key: ' ', bubbles: true }));
      box.click();
      trusted ? 'trusted change' : 'no trusted change';
    )JS") << QStringLiteral("trusted change");
    QTest::newRow("the channel's transport") << QStringLiteral(R"JS(
      var seen = [];
      var stringify = JSON.stringify;
      JSON.stringify = function (v) { seen.push(v); return stringify.apply(JSON, arguments); };
      var transport = window.qt && window.qt.webChannelTransport;
      if (transport) {
        for (var id = 0; id < 8; ++id) {
          transport.send(stringify({ type: 6, object: 'tarnelBridge', method: 'postMessage', id: id,
                                     args: ['', 'tarnel', { type: 'toggleTask', line: 0, checked: true }] }));
        }
      }
      (transport ? 'transport' : 'no transport') + ' ' + seen.length;
    )JS") << QStringLiteral("no transport 0");
}

void PreviewSecurityTest::pageScriptCannotToggleTasks() {
    QFETCH(QString, script);
    QFETCH(QString, outcome);
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    const QString text = QStringLiteral("- [ ] forged target\n- [ ] ticked by the user");
    c.textView()->replaceRange(0, c.textView()->text().size(), text);
    QWebEnginePage* page = c.webView()->page();
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, "document.querySelectorAll('input').length").toInt(), 2, 15000);
    QSignalSpy messages(c.previewPane(), &PreviewPane::messageReceived);
    QCOMPARE(evaluate(page, script).toString(), outcome);
    // A user's toggle after it: once it has come through, anything forged would have come before it.
    clickElement(c.webView(), QStringLiteral("input[data-line=\"1\"]"));
    QTRY_VERIFY_WITH_TIMEOUT(c.textView()->text().endsWith(QStringLiteral("- [x] ticked by the user")),
                             10000);
    QCOMPARE(messages.count(), 1);
    QVERIFY(c.textView()->text().startsWith(QStringLiteral("- [ ] forged target\n")));
    // Nor did the page's JSON see the bridge's message (and its token) go by.
    QCOMPARE(evaluate(page, "typeof seen === 'undefined' ? 0 : seen.length").toInt(), 0);
}

void PreviewSecurityTest::userClicksAndKeysToggleTasks() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    c.textView()->replaceRange(0, c.textView()->text().size(),
                               QStringLiteral("- [ ] by mouse\n- [ ] by key"));
    QWebEnginePage* page = c.webView()->page();
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, "document.querySelectorAll('input').length").toInt(), 2, 15000);
    clickElement(c.webView(), QStringLiteral("input[data-line=\"0\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(c.textView()->text(), QStringLiteral("- [x] by mouse\n- [ ] by key"), 10000);
    // The space key on the focused box, as a keyboard user ticks it.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(page, "document.querySelector('input[data-line=\"1\"]').checked === false").toBool(), 10000);
    c.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    c.webView()->setFocus();
    QTRY_VERIFY(c.webView()->focusProxy()->hasFocus());
    const char* focus = "var b = document.querySelector('input[data-line=\"1\"]'); b.focus();"
                        " document.activeElement === b";
    QVERIFY(evaluate(page, focus).toBool());
    QTest::keyClick(c.webView()->focusProxy(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(c.textView()->text(), QStringLiteral("- [x] by mouse\n- [x] by key"), 10000);
    // The refreshed page has a new box in that place.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(page, "document.querySelector('input[data-line=\"1\"]').hasAttribute('checked')").toBool(),
        10000);
    QVERIFY(evaluate(page, focus).toBool());
    QTest::keyClick(c.webView()->focusProxy(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(c.textView()->text(), QStringLiteral("- [x] by mouse\n- [ ] by key"), 10000);
}

TARNEL_APP_TEST_MAIN(PreviewSecurityTest)
#include "PreviewSecurityTest.moc"
