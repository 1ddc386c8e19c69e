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

Q_DECLARE_METATYPE(tarnel::test::CannedReply)

namespace {

const QString systemText = QStringLiteral(
    "你是 Tarnel 编辑器中的 Markdown 写作助手。根据光标前的上下文续写自然、简洁、符合 Markdown 语法的内容。"
    "只输出需要插入的续写正文，不要解释，不要用代码块包裹整段输出，不要重复已有内容。");

AppSettings settingsFor(const QString& baseUrl, const QString& key = QStringLiteral("sk-local-test")) {
    return AppSettings(key, baseUrl, QStringLiteral("deepseek-chat"), 15, true);
}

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
    bool returned = false;
    bool calledBeforeReturn = false;
    bool calledOffMainThread = false;
    int calls = 0;

    void start(const AppSettings& settings, const QString& prefix = QStringLiteral("a"),
               const QString& suffix = QStringLiteral("b"),
               const DeepSeekService::Limits& limits = DeepSeekService::Limits{}) {
        DeepSeekService::complete(
            settings, prefix, suffix,
            [this](const CompletionResult& outcome) {
                calledBeforeReturn = calledBeforeReturn || !returned;
                calledOffMainThread =
                    calledOffMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
                ++calls;
                result = outcome;
            },
            limits);
        returned = true;
    }

    bool wait(int milliseconds = 20000) {
        return QTest::qWaitFor([this] { return result.has_value(); }, milliseconds);
    }
};

} // namespace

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
    void echoedKeyNeverReachesTheMessage();
    void redirectIsAnsweredNotFollowed();
    void transportErrors();
    void timeLimitCountsTheWholeRequest();
    void replyBodyIsBounded();
    void callsRunIndependently();
};

void DeepSeekServiceTest::sendsTheExactRequest() {
    LocalHttpServer server;
    QVERIFY(server.listen());
    server.setReply(reply(200, "OK", answerBody(QStringLiteral("\n\n  续写的内容。 \n"))));

    AppSettings settings =
        settingsFor(QStringLiteral("  ") + server.baseUrl(QStringLiteral("/v1/")) + QStringLiteral(" \n"),
                    QStringLiteral(" \tsk-secret-42 \n"));
    settings.deepseekModel = QStringLiteral("deepseek-reasoner");
    Call call;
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
    QCOMPARE(body.object(), expected);
    QVERIFY(request.body.contains("\"max_tokens\":800"));
    QVERIFY(!request.body.contains('\n'));
}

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

void DeepSeekServiceTest::earlyFailuresMakeNoRequestAndComeLater_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("description");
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
    const QString baseUrl = base == u"local"      ? server.baseUrl()
                            : base.contains(u'%') ? base.arg(server.port())
                                                  : base;
    Call call;
    call.start(settingsFor(baseUrl, key));
    QVERIFY(!call.result.has_value());
    QVERIFY(call.wait());
    QVERIFY(!call.calledBeforeReturn);
    QVERIFY(!call.calledOffMainThread);
    QCOMPARE(call.result->errorDescription(), description);
    QVERIFY(call.result->deepSeekError() != nullptr);
    // Give a request that should not exist every chance to arrive.
    QTest::qWait(100);
    QCOMPARE(server.connections(), 0);
    QCOMPARE(call.calls, 1);
}

void DeepSeekServiceTest::replies_data() {
    QTest::addColumn<CannedReply>("canned");
    QTest::addColumn<CompletionResult>("expected");

    const QByteArray longBody = QByteArray(R"({"error":{"message":")") + QByteArray(300, 'k') + "\"}}";
    QTest::newRow("401 quotes the first 200 characters")
        << reply(401, "Unauthorized", longBody)
        << CompletionResult::failure(
               DeepSeekError::badResponse(401, QString::fromLatin1(longBody.left(200))));
    QTest::newRow("500 with an empty body")
        << reply(500, "Internal Server Error", QByteArray())
        << CompletionResult::failure(DeepSeekError::badResponse(500, QString()));
    QTest::newRow("204 no content") << reply(204, "No Content", QByteArray())
                                    << CompletionResult::failure(DeepSeekError::badResponse(204, QString()));
    QTest::newRow("201 is not 200") << reply(201, "Created", answerBody(QStringLiteral("x")))
                                    << CompletionResult::failure(DeepSeekError::badResponse(
                                           201, QString::fromUtf8(answerBody(QStringLiteral("x")))));
    QTest::newRow("404 invalid UTF-8")
        << reply(404, "Not Found", QByteArray("missing \xff\xfe"))
        << CompletionResult::failure(DeepSeekError::badResponse(404, QString()));
    QTest::newRow("200 empty choices")
        << reply(200, "OK", R"({"choices":[]})") << CompletionResult::failure(DeepSeekError::empty());
    QTest::newRow("200 content null") << reply(200, "OK", R"({"choices":[{"message":{"content":null}}]})")
                                      << CompletionResult::failure(DeepSeekError::empty());
    QTest::newRow("200 content not a string")
        << reply(200, "OK", R"({"choices":[{"message":{"content":["x"]}}]})")
        << CompletionResult::failure(DeepSeekError::empty());
    QTest::newRow("200 blank content") << reply(200, "OK", answerBody(QStringLiteral(" \n\n\t")))
                                       << CompletionResult::failure(DeepSeekError::empty());
    QTest::newRow("200 truncated JSON") << reply(200, "OK", answerBody(QStringLiteral("abc")).chopped(4))
                                        << CompletionResult::failure(DeepSeekError::empty());
    QTest::newRow("200 invalid UTF-8") << reply(200, "OK",
                                                R"({"choices":[{"message":{"content":"a)"
                                                "\xc3\x28"
                                                R"("}}]})")
                                       << CompletionResult::failure(DeepSeekError::empty());
    QTest::newRow("200 empty body") << reply(200, "OK", QByteArray())
                                    << CompletionResult::failure(DeepSeekError::empty());
    CannedReply closeDelimited = reply(200, "OK", answerBody(QStringLiteral("到结束为止")));
    closeDelimited.closeDelimited = true;
    QTest::newRow("200 body ended by closing")
        << closeDelimited << CompletionResult::success(QStringLiteral("到结束为止"));
    CannedReply cutShort = reply(200, "OK", answerBody(QStringLiteral("never whole")));
    cutShort.behaviour = CannedReply::Behaviour::cutShort;
    QTest::newRow("connection closed mid-body")
        << cutShort << CompletionResult::failure(TransportError(TransportError::Kind::connectionClosed));
}

void DeepSeekServiceTest::replies() {
    QFETCH(CannedReply, canned);
    QFETCH(CompletionResult, expected);
    LocalHttpServer server;
    QVERIFY(server.listen());
    server.setReply(canned);
    Call call;
    call.start(settingsFor(server.baseUrl()));
    QVERIFY(call.wait());
    QCOMPARE(call.result->errorDescription(), expected.errorDescription());
    QVERIFY(*call.result == expected);
    QCOMPARE(server.requests().size(), 1);
}

void DeepSeekServiceTest::echoedKeyNeverReachesTheMessage() {
    LocalHttpServer server;
    QVERIFY(server.listen());
    server.setReply(reply(401, "Unauthorized", R"({"error":"invalid key sk-local-test"})"));
    Call call;
    call.start(settingsFor(server.baseUrl()));
    QVERIFY(call.wait());
    QCOMPARE(call.result->errorDescription(),
             QStringLiteral(R"(DeepSeek 请求失败 (401): {"error":"invalid key ***"})"));
}

void DeepSeekServiceTest::redirectIsAnsweredNotFollowed() {
    LocalHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setReply(reply(200, "OK", answerBody(QStringLiteral("stolen"))));
    for (const int status : {301, 302, 307, 308}) {
        LocalHttpServer server;
        QVERIFY(server.listen());
        CannedReply moved = reply(status, "Moved", "see elsewhere");
        moved.headers.append({"Location", elsewhere.baseUrl(QStringLiteral("/chat/completions")).toUtf8()});
        server.setReply(moved);
        Call call;
        call.start(settingsFor(server.baseUrl()));
        QVERIFY(call.wait());
        QCOMPARE(*call.result, CompletionResult::failure(
                                   DeepSeekError::badResponse(status, QStringLiteral("see elsewhere"))));
    }
    QTest::qWait(100);
    QCOMPARE(elsewhere.connections(), 0);
}

void DeepSeekServiceTest::transportErrors() {
    quint16 closedPort = 0;
    {
        LocalHttpServer gone;
        QVERIFY(gone.listen());
        closedPort = gone.port();
    }
    Call refused;
    refused.start(settingsFor(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    QVERIFY(refused.wait());
    QCOMPARE(*refused.result,
             CompletionResult::failure(TransportError(TransportError::Kind::connectionRefused)));
    QCOMPARE(refused.result->errorDescription(), QStringLiteral("无法连接 DeepSeek：连接被拒绝"));

    Call unknownHost;
    unknownHost.start(settingsFor(QStringLiteral("http://tarnel-test-host.invalid")));
    QVERIFY(unknownHost.wait());
    QCOMPARE(*unknownHost.result,
             CompletionResult::failure(TransportError(TransportError::Kind::hostNotFound)));

    // A server that does not speak TLS to a client that does.
    LocalHttpServer plain;
    QVERIFY(plain.listen());
    CannedReply notTls;
    notTls.behaviour = CannedReply::Behaviour::notHttp;
    plain.setReply(notTls);
    Call tls;
    tls.start(settingsFor(QStringLiteral("https://127.0.0.1:%1").arg(plain.port())));
    QVERIFY(tls.wait());
    QCOMPARE(*tls.result,
             CompletionResult::failure(TransportError(TransportError::Kind::secureConnectionFailed)));
    QVERIFY(tls.result->errorDescription().contains(QStringLiteral("TLS")));
}

void DeepSeekServiceTest::timeLimitCountsTheWholeRequest() {
    QCOMPARE(DeepSeekService::Limits{}.timeout, std::chrono::milliseconds(60000));
    const CompletionResult timedOut =
        CompletionResult::failure(TransportError(TransportError::Kind::timedOut));
    DeepSeekService::Limits limits;
    limits.timeout = std::chrono::milliseconds(400);

    LocalHttpServer silent;
    QVERIFY(silent.listen());
    CannedReply never;
    never.behaviour = CannedReply::Behaviour::silent;
    silent.setReply(never);
    Call waiting;
    waiting.start(settingsFor(silent.baseUrl()), QStringLiteral("a"), QStringLiteral("b"), limits);
    QVERIFY(waiting.wait(10000));
    QCOMPARE(*waiting.result, timedOut);
    QCOMPARE(waiting.result->errorDescription(), QStringLiteral("DeepSeek 请求超时"));

    // Bytes keep arriving, but the limit is on the whole request, not on the pauses between packets.
    LocalHttpServer trickling;
    QVERIFY(trickling.listen());
    CannedReply slow;
    slow.behaviour = CannedReply::Behaviour::trickle;
    trickling.setReply(slow);
    Call dripping;
    dripping.start(settingsFor(trickling.baseUrl()), QStringLiteral("a"), QStringLiteral("b"), limits);
    QVERIFY(dripping.wait(10000));
    QCOMPARE(*dripping.result, timedOut);
    QVERIFY(trickling.bodyBytesSent() > 0);
    QCOMPARE(dripping.calls, 1);
}

void DeepSeekServiceTest::replyBodyIsBounded() {
    constexpr qint64 limit = 8 * 1024 * 1024;
    QCOMPARE(DeepSeekService::Limits{}.maxReplyBytes, limit);
    const CompletionResult tooLarge =
        CompletionResult::failure(TransportError(TransportError::Kind::replyTooLarge));

    LocalHttpServer exact;
    QVERIFY(exact.listen());
    exact.setReply(reply(503, "Busy", QByteArray(limit, 'q')));
    Call atLimit;
    atLimit.start(settingsFor(exact.baseUrl()));
    QVERIFY(atLimit.wait());
    QCOMPARE(*atLimit.result, CompletionResult::failure(DeepSeekError::badResponse(503, QString(200, u'q'))));

    LocalHttpServer over;
    QVERIFY(over.listen());
    over.setReply(reply(200, "OK", QByteArray(limit + 1, ' ')));
    Call declared;
    declared.start(settingsFor(over.baseUrl()));
    QVERIFY(declared.wait());
    QCOMPARE(*declared.result, tooLarge);

    // No length announced and no end: reading stops at the limit.
    LocalHttpServer flood;
    QVERIFY(flood.listen());
    CannedReply endless;
    endless.behaviour = CannedReply::Behaviour::endless;
    flood.setReply(endless);
    Call flooded;
    flooded.start(settingsFor(flood.baseUrl()));
    QVERIFY(flooded.wait());
    QCOMPARE(*flooded.result, tooLarge);
    QVERIFY(tooLarge.errorDescription().contains(QStringLiteral("8 MB")));
    QVERIFY2(flood.bodyBytesSent() < 3 * limit, qPrintable(QString::number(flood.bodyBytesSent())));
}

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
    two.start(settingsFor(second.baseUrl()));
    QVERIFY(one.wait());
    QVERIFY(two.wait());
    QCOMPARE(*one.result, CompletionResult::success(QStringLiteral("一")));
    QCOMPARE(*two.result,
             CompletionResult::failure(DeepSeekError::badResponse(429, QStringLiteral("slow down"))));
    QCOMPARE(one.calls, 1);
    QCOMPARE(two.calls, 1);
}

QTEST_GUILESS_MAIN(DeepSeekServiceTest)
#include "DeepSeekServiceTest.moc"
