// The completion service against a real HTTP server on 127.0.0.1.
#include "core/completion/DeepSeekService.h"

#include "LocalHttpServer.h"
#include "core/settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

using namespace tarnel;
using tarnel::test::CannedReply;
using tarnel::test::LocalHttpServer;

// Makes the type storable in a QVariant, which replies_data() needs for its "canned" column. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tarnel::test::CannedReply)

namespace {

// Compared character for character with the system message in sendsTheExactRequest(), so a change
// to the service's prompt has to be repeated here.
const QString systemText = QStringLiteral(
    "你是 Tarnel 编辑器中的 Markdown 写作助手。根据光标前的上下文续写自然、简洁、符合 Markdown 语法的内容。"
    "只输出需要插入的续写正文，不要解释，不要用代码块包裹整段输出，不要重复已有内容。");

// The "echoed key is masked" row in replies_data() spells out this default key in its body, so the
// two have to change together.
AppSettings settingsFor(const QString& baseUrl, const QString& key = QStringLiteral("sk-local-test")) {
    return AppSettings(key, baseUrl, QStringLiteral("deepseek-chat"), 15, true);
}

// Wraps the text as choices[0].message.content, the place from which the service is expected to
// take the answer. The compact form matters to the truncated JSON row, which cuts a fixed number
// of bytes off the end.
QByteArray answerBody(const QString& content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}};
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

CannedReply reply(int status, const QByteArray& reason, const QByteArray& body) {
    CannedReply canned;
    canned.status = status;
    canned.reason = reason;
    canned.body = body;
    return canned;
}

// Runs one completion and waits for its one callback.
struct Call {
    std::optional<CompletionResult> result;
    // Set once complete() has returned; the callback reads it to find out whether it was run from
    // inside that call.
    bool returned = false;
    bool calledBeforeReturn = false;
    bool calledOffMainThread = false;
    // Counted separately from result because a second callback would simply overwrite the stored
    // outcome.
    int calls = 0;

    // The callback captures this object, so a Call has to stay alive until its result has arrived.
    // The tests keep it on the stack and wait before leaving the scope.
    void start(const AppSettings& settings, const QString& prefix = QStringLiteral("a"),
               const QString& suffix = QStringLiteral("b"),
               const DeepSeekService::Limits& limits = DeepSeekService::Limits{}) {
        DeepSeekService::complete(
            settings, prefix, suffix,
            [this](const CompletionResult& outcome) {
                // Combined with the old value, so that one early callback stays on record even if
                // a later one arrives properly. The thread check below works in the same way.
                calledBeforeReturn = calledBeforeReturn || !returned;
                calledOffMainThread =
                    calledOffMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
                ++calls;
                result = outcome;
            },
            limits);
        returned = true;
    }

    // Runs the event loop until a result is there or the time is up. The 20 seconds are shorter
    // than the service's default limit of 60, so a request that hangs fails the test before the
    // service itself gives up.
    bool wait(int milliseconds = 20000) {
        return QTest::qWaitFor([this] { return result.has_value(); }, milliseconds);
    }
};

} // namespace

// Tests that talk to a server start their own on the stack, so replies and recorded requests do
// not carry over from one test to the next.
class DeepSeekServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsTheExactRequest();
    void endpointPath_data();
    void endpointPath();
    void earlyFailuresMakeNoRequestAndComeLater_data();
    void earlyFailuresMakeNoRequestAndComeLater();
    void replies_data();
    void replies();
    void defaultLimits();
    void transportErrors();
    void callsRunIndependently();
};

// Feeds in untidy settings and checks what goes over the wire. The base URL has blanks around it
// and a trailing slash, and the key has whitespace on both sides, yet the target must be
// /v1/chat/completions and the header must hold the bare key.
void DeepSeekServiceTest::sendsTheExactRequest() {
    LocalHttpServer server;
    QVERIFY(server.listen());
    // The newlines and blanks around the text must be gone from the result, while the text itself
    // stays as it is.
    server.setReply(reply(200, "OK", answerBody(QStringLiteral("\n\n  续写的内容。 \n"))));

    AppSettings settings =
        settingsFor(QStringLiteral("  ") + server.baseUrl(QStringLiteral("/v1/")) + QStringLiteral(" \n"),
                    QStringLiteral(" \tsk-secret-42 \n"));
    settings.deepseekModel = QStringLiteral("deepseek-reasoner");
    Call call;
    // An empty suffix is the case at the end of a document: the expected message then carries a
    // fixed end-of-document note between the cursor and end markers.
    call.start(settings, QStringLiteral("# 标题\n\n正文"), QString());
    QVERIFY(call.wait());
    QCOMPARE(*call.result, CompletionResult::success(QStringLiteral("续写的内容。")));
    QVERIFY(!call.calledBeforeReturn);
    QVERIFY(!call.calledOffMainThread);
    QCOMPARE(call.calls, 1);

    QCOMPARE(server.requests().size(), 1);
    const auto& request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/v1/chat/completions"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer sk-secret-42"));

    QJsonParseError error;
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject expected{
        {QStringLiteral("model"), QStringLiteral("deepseek-reasoner")},
        {QStringLiteral("temperature"), 0.6},
        {QStringLiteral("max_tokens"), 800},
        {QStringLiteral("messages"),
         QJsonArray{
             QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                         {QStringLiteral("content"), systemText}},
             QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                         {QStringLiteral("content"),
                          QStringLiteral(
                              "请续写下面 Markdown 文档中光标位置的内容。\n\n<<<BEFORE>>>\n# 标题\n\n正文\n"
                              "<<<CURSOR>>>\n（文档结尾）\n<<<END>>>")}},
         }},
    };
    // Comparing parsed objects ignores key order and spacing, but a missing or additional key
    // still fails.
    QCOMPARE(body.object(), expected);
    // The raw bytes are checked too, because the parsed comparison cannot tell 800 from another
    // spelling of the same number, such as 800.0.
    QVERIFY(request.body.contains("\"max_tokens\":800"));
    // Line breaks inside the prompts are escaped in JSON, so a real newline byte would mean that
    // the body was written in indented form.
    QVERIFY(!request.body.contains('\n'));
}

// A base with no path and one with a lone slash must give the same target, so joining may neither
// drop the slash nor double it.
void DeepSeekServiceTest::endpointPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("host only") << QString() << QByteArray("/chat/completions");
    QTest::newRow("one trailing slash") << QStringLiteral("/") << QByteArray("/chat/completions");
    QTest::newRow("path segment") << QStringLiteral("/proxy/v1") << QByteArray("/proxy/v1/chat/completions");
}

void DeepSeekServiceTest::endpointPath() {
    QFETCH(QString, path);
    QFETCH(QByteArray, target);
    LocalHttpServer server;
    QVERIFY(server.listen());
    server.setReply(reply(200, "OK", answerBody(QStringLiteral("ok"))));
    Call call;
    call.start(settingsFor(server.baseUrl(path)));
    QVERIFY(call.wait());
    QVERIFY(call.result->isSuccess());
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().target, target);
}

// The base column holds small templates that the test fills in: "local" stands for the running
// server's URL and %1 for its port. The code 0 in the expected texts goes with a failure that
// happens before there is an HTTP status.
void DeepSeekServiceTest::earlyFailuresMakeNoRequestAndComeLater_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("description");
    // The key consists of whitespace only and must count as missing. The base URL is valid here,
    // so the key alone causes the failure.
    QTest::newRow("blank key") << QStringLiteral(" \n\t") << QStringLiteral("local")
                               << QStringLiteral("请先在设置中配置 DeepSeek API Key");
    QTest::newRow("no scheme") << QStringLiteral("sk-1") << QStringLiteral("127.0.0.1:%1")
                               << QStringLiteral("DeepSeek 请求失败 (0): 无效 Base URL");
    QTest::newRow("empty base") << QStringLiteral("sk-1") << QString()
                                << QStringLiteral("DeepSeek 请求失败 (0): 无效 Base URL");
}

void DeepSeekServiceTest::earlyFailuresMakeNoRequestAndComeLater() {
    QFETCH(QString, key);
    QFETCH(QString, base);
    QFETCH(QString, description);
    LocalHttpServer server;
    QVERIFY(server.listen());
    server.setReply(reply(200, "OK", answerBody(QStringLiteral("never"))));
    // The port is known only once the server listens, so the address is completed here and not in
    // the data rows. An empty base passes through unchanged.
    const QString baseUrl = base == u"local"      ? server.baseUrl()
                            : base.contains(u'%') ? base.arg(server.port())
                                                  : base;
    Call call;
    call.start(settingsFor(baseUrl, key));
    // The error can be known at once, yet it must be delivered from the event loop like any other
    // outcome, so a caller can finish its own setup before the callback runs.
    QVERIFY(!call.result.has_value());
    QVERIFY(call.wait());
    QVERIFY(!call.calledBeforeReturn);
    QVERIFY(!call.calledOffMainThread);
    QCOMPARE(call.result->errorDescription(), description);
    QVERIFY(call.result->deepSeekError() != nullptr);
    // Give a request that should not exist every chance to arrive.
    QTest::qWait(100);
    // Checks connections and not requests, so even one that was opened without sending anything
    // would fail.
    QCOMPARE(server.connections(), 0);
    QCOMPARE(call.calls, 1);
}

// Each row pairs what the server does with the result the caller must get. Replies with a status
// other than 200 become badResponse with the body's text, a 200 without usable text becomes empty,
// and trouble below HTTP becomes a TransportError.
void DeepSeekServiceTest::replies_data() {
    QTest::addColumn<CannedReply>("canned");
    QTest::addColumn<CompletionResult>("expected");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("timeoutMs"); // 0: the default limit
    // Bounds on what the server got to send before the client stopped reading; -1: not checked.
    QTest::addColumn<qint64>("minSent");
    QTest::addColumn<qint64>("maxSent");
    // The defaults describe the plain case: http, the service's own time limit and no check on how
    // much was sent. Only rows about TLS, time or size pass more.
    auto addRow = [](const char* name, const CannedReply& canned, const CompletionResult& expected,
                     const QString& scheme = QStringLiteral("http"), int timeoutMs = 0, qint64 minSent = -1,
                     qint64 maxSent = -1) {
        QTest::newRow(name) << canned << expected << scheme << timeoutMs << minSent << maxSent;
    };
    // For rows in which the way the server acts matters and not the reply's content; the other
    // fields keep their defaults.
    auto behaving = [](CannedReply::Behaviour behaviour) {
        CannedReply canned;
        canned.behaviour = behaviour;
        return canned;
    };

    // The text before the run of k is 21 bytes long, so the first 200 characters are those 21
    // followed by 179 of the 300 k, and the closing quote and braces are cut off.
    const QByteArray longBody = QByteArray(R"({"error":{"message":")") + QByteArray(300, 'k') + "\"}}";
    addRow(
        "401 quotes the first 200 characters", reply(401, "Unauthorized", longBody),
        CompletionResult::failure(DeepSeekError::badResponse(401, QString::fromLatin1(longBody.left(200)))));
    addRow("500 with an empty body", reply(500, "Internal Server Error", QByteArray()),
           CompletionResult::failure(DeepSeekError::badResponse(500, QString())));
    // A success status in HTTP terms, but anything other than 200 is reported as a bad response,
    // here and in the next row.
    addRow("204 no content", reply(204, "No Content", QByteArray()),
           CompletionResult::failure(DeepSeekError::badResponse(204, QString())));
    // The body holds a usable answer, which must not be taken as one because of the status; it is
    // quoted as error text instead.
    addRow("201 is not 200", reply(201, "Created", answerBody(QStringLiteral("x"))),
           CompletionResult::failure(
               DeepSeekError::badResponse(201, QString::fromUtf8(answerBody(QStringLiteral("x"))))));
    // One invalid byte sequence drops the whole text, including the readable word before it.
    addRow("404 invalid UTF-8", reply(404, "Not Found", QByteArray("missing \xff\xfe")),
           CompletionResult::failure(DeepSeekError::badResponse(404, QString())));
    // From here on the status is 200 but no text can be taken from the body. Whether the list is
    // empty, the content has the wrong type or the JSON is broken, the caller gets the same empty
    // error.
    addRow("200 empty choices", reply(200, "OK", R"({"choices":[]})"),
           CompletionResult::failure(DeepSeekError::empty()));
    addRow("200 content null", reply(200, "OK", R"({"choices":[{"message":{"content":null}}]})"),
           CompletionResult::failure(DeepSeekError::empty()));
    addRow("200 content not a string", reply(200, "OK", R"({"choices":[{"message":{"content":["x"]}}]})"),
           CompletionResult::failure(DeepSeekError::empty()));
    addRow("200 blank content", reply(200, "OK", answerBody(QStringLiteral(" \n\n\t"))),
           CompletionResult::failure(DeepSeekError::empty()));
    // The compact body ends in }}]}, and cutting exactly those four bytes leaves the whole answer
    // readable in a document that is not closed. The text must not be salvaged from it.
    addRow("200 truncated JSON", reply(200, "OK", answerBody(QStringLiteral("abc")).chopped(4)),
           CompletionResult::failure(DeepSeekError::empty()));
    // The byte c3 opens a two-byte sequence that 28 cannot complete. It sits in an ordinary
    // literal between the raw ones because raw strings do not interpret \x escapes.
    addRow("200 invalid UTF-8",
           reply(200, "OK",
                 R"({"choices":[{"message":{"content":"a)"
                 "\xc3\x28"
                 R"("}}]})"),
           CompletionResult::failure(DeepSeekError::empty()));
    addRow("200 empty body", reply(200, "OK", QByteArray()),
           CompletionResult::failure(DeepSeekError::empty()));
    // Without an announced length, the closing of the connection is the normal end of the body, so
    // this succeeds. The cut-short row below also ends by closing, but before the reply is
    // complete, and must fail.
    CannedReply closeDelimited = reply(200, "OK", answerBody(QStringLiteral("到结束为止")));
    closeDelimited.closeDelimited = true;
    addRow("200 body ended by closing", closeDelimited,
           CompletionResult::success(QStringLiteral("到结束为止")));
    CannedReply cutShort = reply(200, "OK", answerBody(QStringLiteral("never whole")));
    cutShort.behaviour = CannedReply::Behaviour::cutShort;
    addRow("connection closed mid-body", cutShort,
           CompletionResult::failure(TransportError(TransportError::Kind::connectionClosed)));

    // Error text quotes the server's body, so a key that the server repeats has to be replaced
    // before the caller sees it.
    addRow("echoed key is masked", reply(401, "Unauthorized", R"({"error":"invalid key sk-local-test"})"),
           CompletionResult::failure(DeepSeekError::badResponse(401, R"({"error":"invalid key ***"})")));
    // Following a redirect could hand the key to another host; it is answered like any status.
    // Were it followed, the result would be the refused connection to port 1 instead.
    for (const int status : {301, 302, 307, 308}) {
        CannedReply moved = reply(status, "Moved", "see elsewhere");
        moved.headers.append(
            qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:1/chat/completions")));
        addRow(
            qPrintable(QStringLiteral("redirect %1").arg(status)), moved,
            CompletionResult::failure(DeepSeekError::badResponse(status, QStringLiteral("see elsewhere"))));
    }
    // A server that does not speak TLS to a client that does.
    addRow("TLS to a plain server", behaving(CannedReply::Behaviour::notHttp),
           CompletionResult::failure(TransportError(TransportError::Kind::secureConnectionFailed)),
           QStringLiteral("https"));

    const CompletionResult timedOut =
        CompletionResult::failure(TransportError(TransportError::Kind::timedOut));
    // A limit of 400 ms keeps the timeout rows quick and well inside the 20 seconds that
    // Call::wait() allows. The trickling row also demands at least one byte sent, which shows that
    // its timeout struck while data was arriving.
    addRow("silent server times out", behaving(CannedReply::Behaviour::silent), timedOut,
           QStringLiteral("http"), 400);
    // Bytes keep arriving, but the limit is on the whole request, not on the pauses between packets.
    addRow("trickling server times out", behaving(CannedReply::Behaviour::trickle), timedOut,
           QStringLiteral("http"), 400, 1);

    // Taken from the service's defaults so that the size rows follow a changed limit. The endless
    // row allows up to 3 * limit sent, because bytes can wait in socket buffers after the client
    // has stopped reading.
    const qint64 limit = DeepSeekService::Limits{}.maxReplyBytes;
    const CompletionResult tooLarge =
        CompletionResult::failure(TransportError(TransportError::Kind::replyTooLarge));
    // The limit is inclusive: a body of exactly this size is read and its first 200 characters are
    // quoted, while one byte more in the next row is refused.
    addRow("body exactly at the limit", reply(503, "Busy", QByteArray(limit, 'q')),
           CompletionResult::failure(DeepSeekError::badResponse(503, QString(200, u'q'))));
    addRow("declared length over the limit", reply(200, "OK", QByteArray(limit + 1, ' ')), tooLarge);
    // No length announced and no end: reading stops at the limit.
    addRow("endless body", behaving(CannedReply::Behaviour::endless), tooLarge, QStringLiteral("http"), 0, -1,
           3 * limit);
}

void DeepSeekServiceTest::replies() {
    QFETCH(CannedReply, canned);
    QFETCH(CompletionResult, expected);
    QFETCH(QString, scheme);
    QFETCH(int, timeoutMs);
    QFETCH(qint64, minSent);
    QFETCH(qint64, maxSent);
    LocalHttpServer server;
    QVERIFY(server.listen());
    server.setReply(canned);
    // Starts from the defaults and replaces only the timeout, so rows with 0 run under the limits
    // that a caller gets without asking.
    DeepSeekService::Limits limits;
    if (timeoutMs > 0) {
        limits.timeout = std::chrono::milliseconds(timeoutMs);
    }
    Call call;
    // The address is put together here because the scheme changes by row; the TLS row needs https
    // on the server's plain port.
    call.start(settingsFor(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.port())),
               QStringLiteral("a"), QStringLiteral("b"), limits);
    QVERIFY(call.wait());
    // Comes before the full comparison because QCOMPARE prints both texts on a mismatch, while the
    // QVERIFY after it would only say false.
    QCOMPARE(call.result->errorDescription(), expected.errorDescription());
    QVERIFY(*call.result == expected);
    QCOMPARE(call.calls, 1);
    if (minSent >= 0) {
        QVERIFY(server.bodyBytesSent() >= minSent);
    }
    if (maxSent >= 0) {
        // The upper bound is exclusive, and the message shows the number of bytes sent when it is
        // exceeded.
        QVERIFY2(server.bodyBytesSent() < maxSent, qPrintable(QString::number(server.bodyBytesSent())));
    }
}

// The limits the service promises when the caller sets none.
void DeepSeekServiceTest::defaultLimits() {
    QCOMPARE(DeepSeekService::Limits{}.timeout, std::chrono::milliseconds(60000));
    // Equals 8388608 bytes. The size rows in replies_data() read the limit from the service, so
    // only this line notices when the number itself changes.
    QCOMPARE(DeepSeekService::Limits{}.maxReplyBytes, qint64(8 * 1024 * 1024));
}

void DeepSeekServiceTest::transportErrors() {
    quint16 closedPort = 0;
    {
        // Listening for a moment yields a port that was free, and leaving the scope destroys the
        // server, so the connection attempt below finds nobody there.
        LocalHttpServer gone;
        QVERIFY(gone.listen());
        closedPort = gone.port();
    }
    Call refused;
    refused.start(settingsFor(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    QVERIFY(refused.wait());
    QCOMPARE(*refused.result,
             CompletionResult::failure(TransportError(TransportError::Kind::connectionRefused)));

    Call unknownHost;
    // The .invalid top-level domain is reserved and does not resolve in the public DNS, so the
    // lookup fails without depending on a real host.
    unknownHost.start(settingsFor(QStringLiteral("http://tarnel-test-host.invalid")));
    QVERIFY(unknownHost.wait());
    QCOMPARE(*unknownHost.result,
             CompletionResult::failure(TransportError(TransportError::Kind::hostNotFound)));
}

// Has two requests under way together, one that succeeds and one that fails, and checks that each
// callback gets the outcome of its own request exactly once.
void DeepSeekServiceTest::callsRunIndependently() {
    LocalHttpServer first;
    LocalHttpServer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    first.setReply(reply(200, "OK", answerBody(QStringLiteral("一"))));
    second.setReply(reply(429, "Too Many Requests", "slow down"));
    Call one;
    Call two;
    one.start(settingsFor(first.baseUrl()));
    // Started before the first wait so that the requests overlap. Waiting for one also runs the
    // event loop for two, whose result may already be there when its own wait begins.
    two.start(settingsFor(second.baseUrl()));
    QVERIFY(one.wait());
    QVERIFY(two.wait());
    QCOMPARE(*one.result, CompletionResult::success(QStringLiteral("一")));
    QCOMPARE(*two.result,
             CompletionResult::failure(DeepSeekError::badResponse(429, QStringLiteral("slow down"))));
    QCOMPARE(one.calls, 1);
    QCOMPARE(two.calls, 1);
}

// Creates a QCoreApplication without a GUI, which is enough for networking and the event loop and
// is the object that Call compares threads with.
QTEST_GUILESS_MAIN(DeepSeekServiceTest)
#include "DeepSeekServiceTest.moc"
