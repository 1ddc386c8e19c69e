// The preview page's content policy: only the renderer's own style sheet and script, stated first.
#include "core/preview/PreviewContentPolicy.h"

#include "core/markdown/MarkdownRenderer.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

// Gives the base64 SHA-256 of the UTF-8 bytes between the first `open` and the next `close`, the
// form a hash source takes in a content policy. The hash covers the exact text, line breaks
// included. Both marks must occur in the page: a failed search returns -1 and would shift the
// range without any error.
QString hashOf(const QString& page, const QString& open, const QString& close) {
    const qsizetype start = page.indexOf(open) + open.size();
    const QByteArray content = page.mid(start, page.indexOf(close, start) - start).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toBase64());
}

TEST(PreviewContentPolicyTest, AllowsOnlyThePagesOwnStyleAndScript) {
    const QString page = MarkdownRenderer::html(u"# x\n\n- [ ] task", QStringLiteral("/tmp"));
    const QString policy = PreviewContentPolicy::policy();
    // The closing quote and semicolon are part of the search, so the hash must also be the last
    // source of its directive.
    EXPECT_TRUE(policy.contains("script-src 'sha256-" + hashOf(page, "<script>", "</script>") + "';"));
    EXPECT_TRUE(policy.contains("style-src 'sha256-" + hashOf(page, "<style>", "</style>") + "';"));
    for (const char* directive :
         {"default-src 'none'", "base-uri 'none'", "form-action 'none'", "img-src data: http: https:"}) {
        EXPECT_TRUE(policy.contains(QLatin1StringView(directive))) << directive;
    }
    // Images come embedded or from the web, never from the page's own address.
    for (const char* loophole : {"unsafe-inline", "unsafe-eval", "unsafe-hashes", "*", "file:", "'self'"}) {
        EXPECT_FALSE(policy.contains(QLatin1StringView(loophole))) << loophole;
    }
}

TEST(PreviewContentPolicyTest, ComesFirstInTheHeadAndLeavesTheRestAlone) {
    const QString page = MarkdownRenderer::html(u"text", QStringLiteral("/tmp"));
    const QString guarded = PreviewContentPolicy::apply(page);
    const QString meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + PreviewContentPolicy::policy() + "\">\n";
    const qsizetype at = guarded.indexOf(meta);
    // Stops here when the tag is missing, because left(-1) below would return the whole page.
    ASSERT_GT(at, 0);
    EXPECT_EQ(guarded.left(at),
              QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"));
    // A policy in a meta element governs only what follows it, so it has to precede the base
    // element for base-uri to cover it.
    EXPECT_LT(at, guarded.indexOf(QStringLiteral("<base ")));
    EXPECT_EQ(QString(guarded).remove(at, meta.size()), page);
    // A page of another shape still gets the policy before its content.
    EXPECT_TRUE(PreviewContentPolicy::apply(u"<p>x</p>").startsWith(meta));
    // The expected place is 13: twelve characters of "<html><head>" and the line feed after them.
    EXPECT_EQ(PreviewContentPolicy::apply(u"<html><head>\n<p>x</p>").indexOf(meta), 13);
}

} // namespace
} // namespace tarnel
