/*
 * These tests pin how a raw HTTP status and body become either a completion text or an error the
 * user can read. A table feeds pairs of status and body through CompletionReply::interpret and
 * compares whole CompletionResult values, so the kind of error, its status and its quoted text
 * must match together. A separate case passes the API key as a third argument and checks what an
 * error may quote. The last test leaves interpret out and fixes the exact wording that errors and
 * results give to the status bar.
 */
#include "core/completion/CompletionReply.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tarnel;

namespace {

struct ReplyCase {
    const char* name;
    int status;
    // An absent body and an empty one are different inputs: with status 200, nullopt gives
    // badResponse(200, "") while QByteArray() gives empty().
    std::optional<QByteArray> body;
    CompletionResult expected;
};

// The content is pasted in as raw JSON, so a caller passes the quotes of a string itself. That
// lets the same helper produce null, 42 or broken UTF-8 in the content position.
QByteArray answer(const QByteArray& content) {
    return R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":)" + content + "}}]}";
}

TEST(CompletionReplyTest, EveryReplyShapeEndsAsExpected) {
    // The quoted part of an error is measured in characters, not bytes. These 256 bytes decode to
    // 252 characters, and the first 200 are 150 e, 2 Chinese characters and 48 f; a cut at 200
    // bytes would leave just 44 f.
    const QByteArray longBody = QByteArray("e").repeated(150) + "错误" + QByteArray("f").repeated(100);
    const QString longText = QString::fromUtf8(longBody);
    const QString thumbsUp = QStringLiteral("👍🏽");
    // The emoji is the 200th character a reader sees but takes four UTF-16 units, so a cut at 200
    // units would split it. The expected text keeps it whole and drops "tail".
    const QByteArray emojiAtCut = QByteArray("a").repeated(199) + thumbsUp.toUtf8() + "tail";
    // Status 200 is the one status here that can succeed: 201 with a well-formed answer still
    // fails and quotes its body. Under 200, an unusable body ends as empty(), even when element 0
    // is good but a later element is not an object. The \n and \t inside the raw strings are JSON
    // escapes, which become blanks when the reply is parsed, before trimming.
    const std::vector<ReplyCase> cases{
        {"success", 200, answer(R"("继续写")"), CompletionResult::success(QStringLiteral("继续写"))},
        {"success trimmed", 200, answer(R"("\n\n  - item\n  \n")"),
         CompletionResult::success(QStringLiteral("- item"))},
        {"inner blanks kept", 200, answer(R"("a\n\nb")"),
         CompletionResult::success(QStringLiteral("a\n\nb"))},
        {"only element 0 is read", 200, R"({"choices":[{"message":{"content":"one"}},{"message":{}}]})",
         CompletionResult::success(QStringLiteral("one"))},
        {"blank content", 200, answer(R"(" \n\t ")"), CompletionResult::failure(DeepSeekError::empty())},
        {"content null", 200, answer("null"), CompletionResult::failure(DeepSeekError::empty())},
        {"content number", 200, answer("42"), CompletionResult::failure(DeepSeekError::empty())},
        {"no choices", 200, R"({"choices":[]})", CompletionResult::failure(DeepSeekError::empty())},
        {"choices not array", 200, R"({"choices":{"message":{"content":"x"}}})",
         CompletionResult::failure(DeepSeekError::empty())},
        {"an element not an object", 200, R"({"choices":[{"message":{"content":"x"}},3]})",
         CompletionResult::failure(DeepSeekError::empty())},
        {"message not object", 200, R"({"choices":[{"message":"x"}]})",
         CompletionResult::failure(DeepSeekError::empty())},
        {"top level array", 200, R"([{"choices":[]}])", CompletionResult::failure(DeepSeekError::empty())},
        {"truncated JSON", 200, answer(R"("abc")").chopped(3),
         CompletionResult::failure(DeepSeekError::empty())},
        {"not JSON", 200, "<html>busy</html>", CompletionResult::failure(DeepSeekError::empty())},
        {"invalid UTF-8", 200, answer("\"ok\xff\""), CompletionResult::failure(DeepSeekError::empty())},
        {"empty body 200", 200, QByteArray(), CompletionResult::failure(DeepSeekError::empty())},
        {"no body at all", 200, std::nullopt,
         CompletionResult::failure(DeepSeekError::badResponse(200, QString()))},
        {"no body, 500", 500, std::nullopt,
         CompletionResult::failure(DeepSeekError::badResponse(500, QString()))},
        {"401 long body", 401, longBody,
         CompletionResult::failure(DeepSeekError::badResponse(401, longText.left(200)))},
        {"emoji at the cut", 429, emojiAtCut,
         CompletionResult::failure(DeepSeekError::badResponse(429, QString(u'a').repeated(199) + thumbsUp))},
        {"201 with a good body", 201, answer(R"("x")"),
         CompletionResult::failure(DeepSeekError::badResponse(201, QString::fromUtf8(answer(R"("x")"))))},
        {"204 empty", 204, QByteArray(),
         CompletionResult::failure(DeepSeekError::badResponse(204, QString()))},
        {"invalid UTF-8 quoted as empty", 502, "bad \xc3\x28 gateway",
         CompletionResult::failure(DeepSeekError::badResponse(502, QString()))},
        {"redirect", 302, "moved",
         CompletionResult::failure(DeepSeekError::badResponse(302, QStringLiteral("moved")))},
    };
    for (const ReplyCase& row : cases) {
        // The row name is printed on failure, since one test body runs the whole table.
        EXPECT_EQ(CompletionReply::interpret(row.status, row.body), row.expected) << row.name;
    }
}

// Masking has to come before shortening. Cutting first would leave "sk-0123456" after the 190 x,
// which no longer matches the full key and would stay in the message.
TEST(CompletionReplyTest, KeyEchoedInAnErrorBodyIsMasked) {
    const QString key = QStringLiteral("sk-0123456789abcdef");
    // The key straddles the 200-character cut: not even its first part may stay.
    const QByteArray body = QByteArray("x").repeated(190) + key.toUtf8() + " is invalid; " + key.toUtf8();
    const CompletionResult result = CompletionReply::interpret(401, body, key);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(result.deepSeekError(), nullptr);
    const QString message = result.deepSeekError()->message();
    // 190 x, 3 asterisks and the 7 characters of " is inv" make exactly 200, so the limit applies
    // to the masked text.
    EXPECT_EQ(message, QString(190, u'x') + QStringLiteral("*** is inv"));
    // The description is a separate string built around the message, so it is checked for the key
    // as well.
    EXPECT_FALSE(result.errorDescription().contains(QStringLiteral("sk-01")));
    // A successful answer is never altered.
    EXPECT_EQ(CompletionReply::interpret(200, answer(R"("use sk-0123456789abcdef")"), key),
              CompletionResult::success(QStringLiteral("use sk-0123456789abcdef")));
}

TEST(CompletionReplyTest, DescriptionsAreTheStatusBarTexts) {
    EXPECT_EQ(DeepSeekError::badResponse(401, QStringLiteral("Unauthorized")).errorDescription(),
              QStringLiteral("DeepSeek 请求失败 (401): Unauthorized"));
    // Status 0 stands for a request that could not be built, as with an unusable base URL.
    EXPECT_EQ(DeepSeekError::badResponse(0, QStringLiteral("无效 Base URL")).errorDescription(),
              QStringLiteral("DeepSeek 请求失败 (0): 无效 Base URL"));
    // An empty message still leaves the colon and the space after it.
    EXPECT_EQ(DeepSeekError::badResponse(-1, QString()).errorDescription(),
              QStringLiteral("DeepSeek 请求失败 (-1): "));
    EXPECT_EQ(DeepSeekError::missingKey().errorDescription(),
              QStringLiteral("请先在设置中配置 DeepSeek API Key"));
    EXPECT_EQ(DeepSeekError::empty().errorDescription(), QStringLiteral("DeepSeek 返回为空"));
    // A failed result passes on the description of the error it holds, whether that is a
    // DeepSeekError or a TransportError.
    EXPECT_EQ(CompletionResult::failure(DeepSeekError::empty()).errorDescription(),
              QStringLiteral("DeepSeek 返回为空"));
    EXPECT_EQ(CompletionResult::failure(TransportError(TransportError::Kind::timedOut)).errorDescription(),
              QStringLiteral("DeepSeek 请求超时"));
    // A success has no description. Qt treats a null and an empty QString as equal, so this does
    // not tell them apart.
    EXPECT_EQ(CompletionResult::success(QStringLiteral("x")).errorDescription(), QString());
}

} // namespace
