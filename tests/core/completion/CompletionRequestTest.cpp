/*
 * These tests fix what is sent to the completion service for given settings and the text on both
 * sides of the cursor. CompletionRequest::make returns a variant, either a finished request or a
 * DeepSeekError, and the tests cover both outcomes: a blank key or an unusable base URL ends in an
 * error. For good settings they check the authorization header and parse the JSON body back to
 * compare its members. The endpoint and the user message are also tested directly through
 * endpointFor and userMessage, where edge cases are easier to state.
 */
#include "core/completion/CompletionRequest.h"

#include "core/settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tarnel;

namespace {

// Compared in full with the system message in the body, so a change to the prompt's wording has to
// be made here too.
const QString systemText = QStringLiteral(
    "你是 Tarnel 编辑器中的 Markdown 写作助手。根据光标前的上下文续写自然、简洁、符合 Markdown 语法的内容。"
    "只输出需要插入的续写正文，不要解释，不要用代码块包裹整段输出，不要重复已有内容。");

// The last two settings stay the same throughout, so a difference between requests comes from the
// key, the address or the model.
AppSettings settingsWith(const QString& key, const QString& baseUrl,
                         const QString& model = QStringLiteral("deepseek-chat")) {
    return AppSettings(key, baseUrl, model, 15, true);
}

// For tests that expect success. ASSERT macros need a function returning void, so a failed make is
// recorded with EXPECT and a default request is returned; std::get on the wrong alternative would
// throw and hide the real cause.
CompletionRequest requestFor(const AppSettings& settings, const QString& prefix = QStringLiteral("a"),
                             const QString& suffix = QStringLiteral("b")) {
    auto made = CompletionRequest::make(settings, prefix, suffix);
    EXPECT_TRUE(std::holds_alternative<CompletionRequest>(made));
    return std::holds_alternative<CompletionRequest>(made) ? std::get<CompletionRequest>(made)
                                                           : CompletionRequest{};
}

// Rebuilds the message layout independently of the code under test. The line breaks around the
// markers belong to the layout, so a text that ends in a line break is followed by a second one.
QString expectedMessage(const QString& before, const QString& after) {
    return QStringLiteral("请续写下面 Markdown 文档中光标位置的内容。\n\n<<<BEFORE>>>\n") + before +
           QStringLiteral("\n<<<CURSOR>>>\n") + after + QStringLiteral("\n<<<END>>>");
}

// Index 1 is the user message, as the system message comes first. Qt's JSON accessors return empty
// values for missing members, so a malformed body yields an empty string and a failed comparison,
// not a crash.
QString sentUserMessage(const CompletionRequest& request) {
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QStringLiteral("messages"))
        .toArray()
        .at(1)
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

TEST(CompletionRequestTest, BlankKeyFailsBeforeAnyRequestAndKeyIsSentTrimmed) {
    // A null string, plain spaces and a mix with the ideographic space U+3000 all count as blank,
    // so the check has to use Unicode whitespace and not just ASCII.
    for (const QString& blank : {QString(), QStringLiteral("  "), QStringLiteral("\n\t \u3000")}) {
        auto made = CompletionRequest::make(settingsWith(blank, QStringLiteral("https://api.deepseek.com")),
                                            u"a", u"b");
        // Must be fatal, since std::get would throw if a request had been made.
        ASSERT_TRUE(std::holds_alternative<DeepSeekError>(made));
        EXPECT_EQ(std::get<DeepSeekError>(made), DeepSeekError::missingKey());
    }
    // The same trimming applies to a usable key: a tab or line break left in it would end up
    // inside an HTTP header value.
    const CompletionRequest request =
        requestFor(settingsWith(QStringLiteral(" \tsk-abc\n"), QStringLiteral("https://api.deepseek.com")));
    EXPECT_EQ(request.authorization, QByteArray("Bearer sk-abc"));
}

TEST(CompletionRequestTest, EndpointFollowsTheBaseUrlRules) {
    const std::vector<std::pair<QString, QString>> valid{
        {QStringLiteral("https://api.deepseek.com"),
         QStringLiteral("https://api.deepseek.com/chat/completions")},
        {QStringLiteral("  https://api.deepseek.com/ \n"),
         QStringLiteral("https://api.deepseek.com/chat/completions")},
        {QStringLiteral("https://proxy.example/v1"),
         QStringLiteral("https://proxy.example/v1/chat/completions")},
        {QStringLiteral("https://proxy.example/v1/"),
         QStringLiteral("https://proxy.example/v1/chat/completions")},
        {QStringLiteral("https://proxy.example//"),
         QStringLiteral("https://proxy.example//chat/completions")},
        {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080/chat/completions")},
    };
    for (const auto& [base, endpoint] : valid) {
        const std::optional<QUrl> url = CompletionRequest::endpointFor(base);
        // Stops before the optional is dereferenced, and names the address that was refused.
        ASSERT_TRUE(url.has_value()) << base.toStdString();
        EXPECT_EQ(url->toString(), endpoint) << base.toStdString();
    }
    for (const QString& invalid :
         {QString(), QStringLiteral("   "), QStringLiteral("api.deepseek.com"), QStringLiteral("https://"),
          QStringLiteral("ftp://files.example"), QStringLiteral("file:///etc"),
          QStringLiteral("https://bad host.example"), QStringLiteral("/v1")}) {
        EXPECT_FALSE(CompletionRequest::endpointFor(invalid).has_value()) << invalid.toStdString();
        // The key is set to "k" so that the missing-key error cannot hide the one about the
        // address.
        auto made = CompletionRequest::make(settingsWith(QStringLiteral("k"), invalid), u"a", u"b");
        ASSERT_TRUE(std::holds_alternative<DeepSeekError>(made));
        EXPECT_EQ(std::get<DeepSeekError>(made),
                  DeepSeekError::badResponse(0, QStringLiteral("无效 Base URL")));
    }
}

TEST(CompletionRequestTest, BodyHasExactlyTheFourMembers) {
    const CompletionRequest request =
        requestFor(settingsWith(QStringLiteral("k"), QStringLiteral("https://h.example")),
                   QStringLiteral("前文"), QStringLiteral("后文"));
    // A line break would mean indented JSON; the body must be in the compact form.
    EXPECT_FALSE(request.body.contains('\n'));
    // Checked in the raw text because parsing hides the spelling: 800 and 800.0 would read back as
    // the same double.
    EXPECT_TRUE(request.body.contains("\"max_tokens\":800")) << request.body.toStdString();
    EXPECT_TRUE(request.body.contains("\"temperature\":0.6")) << request.body.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // QJsonObject gives its keys in sorted order, so this list is alphabetical, and a fifth member
    // would make it differ.
    EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("max_tokens"), QStringLiteral("messages"),
                                        QStringLiteral("model"), QStringLiteral("temperature")}));
    EXPECT_EQ(body.value(QStringLiteral("model")), QJsonValue(QStringLiteral("deepseek-chat")));
    EXPECT_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.6);
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toDouble(), 800);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    // Guards the indexing of both messages below.
    ASSERT_EQ(messages.size(), 2);
    // Whole objects are compared, so an extra member next to role and content fails too.
    EXPECT_EQ(messages[0].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                                   {QStringLiteral("content"), systemText}}));
    EXPECT_EQ(messages[1].toObject(),
              (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                           {QStringLiteral("content"),
                            expectedMessage(QStringLiteral("前文"), QStringLiteral("后文"))}}));
}

TEST(CompletionRequestTest, ModelIsSentAsItStandsOrDefaultsWhenEmpty) {
    // Unlike the key and the base URL, the model is not trimmed: " custom " is sent with its
    // blanks, and the default replaces an empty name alone.
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), QStringLiteral("deepseek-chat")},
        {QStringLiteral("deepseek-reasoner"), QStringLiteral("deepseek-reasoner")},
        {QStringLiteral(" custom "), QStringLiteral(" custom ")},
    };
    for (const auto& [model, sent] : cases) {
        const CompletionRequest request =
            requestFor(settingsWith(QStringLiteral("k"), QStringLiteral("https://h.example"), model));
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("model")).toString(),
                  sent);
    }
}

TEST(CompletionRequestTest, EmptySidesGetPlaceholdersAndBlanksAreKept) {
    // A side with no text is replaced by a note saying that the document starts or ends there, so
    // the model does not see an empty section.
    EXPECT_EQ(CompletionRequest::userMessage(u"", u"after"),
              expectedMessage(QStringLiteral("（文档开头）"), QStringLiteral("after")));
    EXPECT_EQ(CompletionRequest::userMessage(u"before", u""),
              expectedMessage(QStringLiteral("before"), QStringLiteral("（文档结尾）")));
    EXPECT_EQ(CompletionRequest::userMessage(u"", u""),
              expectedMessage(QStringLiteral("（文档开头）"), QStringLiteral("（文档结尾）")));
    // Blanks are real context, for instance a cursor after an indent, so they neither get trimmed
    // nor trigger the placeholder.
    EXPECT_EQ(CompletionRequest::userMessage(u" \n", u"\t"),
              expectedMessage(QStringLiteral(" \n"), QStringLiteral("\t")));
}

// The limits are 4000 characters before the cursor and 1500 after it. The text before loses its
// start and the text after loses its end, so what is nearest the cursor stays.
TEST(CompletionRequestTest, ContextIsCutByUserPerceivedCharactersFromTheCursorOutwards) {
    const QString thumbsUp = QStringLiteral("👍🏽");
    // 4001 characters before: the first one goes. An emoji with a modifier counts as one.
    EXPECT_EQ(CompletionRequest::userMessage(QString(u'x') + QString(u'y').repeated(4000), u"z"),
              expectedMessage(QString(u'y').repeated(4000), QStringLiteral("z")));
    // One emoji and 3999 letters are 4000 characters to a reader but 4003 UTF-16 units. A limit
    // counted in units would cut into this text; here it must pass unchanged.
    const QString before = thumbsUp + QString(u'a').repeated(3999);
    EXPECT_EQ(CompletionRequest::userMessage(before, u"z"), expectedMessage(before, QStringLiteral("z")));
    // With one letter more the emoji goes as a unit; half a surrogate pair or a lone skin tone
    // modifier must not remain.
    EXPECT_EQ(CompletionRequest::userMessage(thumbsUp + QString(u'a').repeated(4000), u"z"),
              expectedMessage(QString(u'a').repeated(4000), QStringLiteral("z")));

    // 1499 letters and the emoji fill the 1500 exactly, so "cut" is dropped and the emoji at the
    // edge survives whole.
    const QString after = QString(u'b').repeated(1499) + thumbsUp;
    EXPECT_EQ(CompletionRequest::userMessage(u"a", after + QStringLiteral("cut")),
              expectedMessage(QStringLiteral("a"), after));
    // Through the whole request as well.
    const CompletionRequest request =
        requestFor(settingsWith(QStringLiteral("k"), QStringLiteral("https://h.example")),
                   QString(u'p').repeated(9000), QString(u's').repeated(9000));
    // Shows that make applies the same limits to both sides: 9000 characters each become 4000 and
    // 1500.
    EXPECT_EQ(sentUserMessage(request),
              expectedMessage(QString(u'p').repeated(4000), QString(u's').repeated(1500)));
}

} // namespace
