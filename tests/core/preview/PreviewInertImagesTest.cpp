// Images the preview page cannot load become their alternative text: which sources the page loads, and
// which of the renderer's elements are rewritten and how.
#include "core/preview/PreviewInertImages.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

// A browser drops control characters and spaces before an address, removes tabs inside it and
// ignores the case of the scheme, so those spellings load. An address without a scheme resolves
// against the page's own address, which serves no images, and so counts as not loadable. The near
// misses show that the scheme must match as a whole: "httpx", a combining accent after "https" and
// a leading digit are all refused.
TEST(PreviewInertImagesTest, LoadsDataUrlsAndWebAddressesAsTheBrowserReadsThem) {
    const struct {
        const char16_t* src;
        bool loadable;
    } cases[] = {
        {u"data:image/png;base64,AA", true},
        {u"http://example.com/a.png", true},
        {u"https://example.com/a.png", true},
        {u"HTTPS://example.com/a.png", true},
        {u"Data:image/png;base64,AA", true},
        {u"  https://example.com/a.png", true},
        {u"\x01https://example.com/a.png", true},
        {u"ht\ttp://example.com/a.png", true},
        {u"http:example.com/a.png", true},
        {u"images/a.png", false},
        {u"/home/user/a.png", false},
        {u"file:///home/user/a.png", false},
        {u"//example.com/a.png", false},
        {u"tarnel-preview://preview/a.png", false},
        {u"javascript:alert(1)", false},
        {u"ftp://example.com/a.png", false},
        {u"httpx://example.com/a.png", false},
        {u"https\u0301://example.com/a.png", false},
        {u"&amp;#104;ttp://example.com/a.png", false},
        {u"1http://example.com", false},
        {u"   ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.src).toStdString());
        EXPECT_EQ(PreviewInertImages::loadable(QStringView(c.src)), c.loadable);
    }
}

// An element is rewritten only when it stands outside other tags, has alt before src and is
// complete up to its closing bracket; whatever differs stays byte for byte. The alternative text
// moves from an attribute into element content, so its angle brackets are escaped there, while
// entities already present are kept and not escaped twice.
TEST(PreviewInertImagesTest, RewritesTheRenderersElementsThatCannotLoad) {
    const QString missing = QStringLiteral("<span class=\"tarnel-missing-image\">%1</span>");
    const struct {
        const char* name;
        QString html;
        QString expected;
        // How many elements were replaced, not how many were found: the list item with four images
        // expects 2, since its web and embedded ones stay.
        qsizetype count;
    } cases[] = {
        {"a file", "<p><img alt=\"shot\" src=\"images/shot.png\"></p>", "<p>" + missing.arg("shot") + "</p>",
         1},
        {"empty alternative text", "<p>a <img alt=\"\" src=\"x.png\"> b</p>",
         "<p>a " + missing.arg("") + " b</p>", 1},
        {"several, with the web and embedded ones kept",
         "<li><img alt=\"a\" src=\"a.png\"> <img alt=\"w\" src=\"https://example.com/w.png\"> "
         "<img alt=\"d\" src=\"data:image/png;base64,AA\"><img alt=\"b\" src=\"b.png\"></li>",
         "<li>" + missing.arg("a") +
             " <img alt=\"w\" src=\"https://example.com/w.png\"> <img alt=\"d\" "
             "src=\"data:image/png;base64,AA\">" +
             missing.arg("b") + "</li>",
         2},
        {"entities stay, markup the inline rules put in the attribute stays text",
         "<p><img alt=\"&quot;a&quot; &amp; <strong>b</strong>\" src=\"a.png\"></p>",
         "<p>" + missing.arg("&quot;a&quot; &amp; &lt;strong&gt;b&lt;/strong&gt;") + "</p>", 1},
        {"inside a link", "<a href=\"https://example.com\"><img alt=\"a\" src=\"a.png\"></a>",
         "<a href=\"https://example.com\">" + missing.arg("a") + "</a>", 1},
        {"inside another tag's attribute is no element",
         "<p><a href=\"<img alt=\"a\" src=\"b.png\">\">x</a></p>",
         "<p><a href=\"<img alt=\"a\" src=\"b.png\">\">x</a></p>", 0},
        {"not the renderer's form", "<p><img src=\"a.png\" alt=\"a\"></p>",
         "<p><img src=\"a.png\" alt=\"a\"></p>", 0},
        {"cut short", "<p><img alt=\"a\" src=\"a.png\"", "<p><img alt=\"a\" src=\"a.png\"", 0},
        {"escaped text that reads like an element",
         "<code>&lt;img alt=&quot;a&quot; src=&quot;a.png&quot;&gt;</code>",
         "<code>&lt;img alt=&quot;a&quot; src=&quot;a.png&quot;&gt;</code>", 0},
        {"no images", "<h1>Title</h1>", "<h1>Title</h1>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // rewrite() changes the block in place, so each case builds its own.
        MarkdownRenderer::Block block{c.html, 0, 1, {}};
        EXPECT_EQ(PreviewInertImages::rewrite(block), c.count);
        EXPECT_EQ(block.html, c.expected);
    }
}

// The places of embedded data URLs, which the block diff reads instead of their text, move with the text.
TEST(PreviewInertImagesTest, EmbeddedDataUrlsKeepTheirPlaces) {
    const QByteArray first = "data:image/png;base64,AAAA";
    const QByteArray second = "data:image/gif;base64,BB";
    const QString html = "\n<p><img alt=\"a\" src=\"" + QString::fromLatin1(first) +
                         "\"> <img alt=\"gone\" src=\"images/a-long-name-of-a-missing-file.png\"> "
                         "<img alt=\"x &lt; <em>y</em>\" src=\"x.png\"><img alt=\"b\" src=\"" +
                         QString::fromLatin1(second) + "\"></p>";
    MarkdownRenderer::Block block{html, 0, 1, {}};
    // The places are taken from the text before the rewrite, as offsets into html, and must be in
    // the block before rewrite() runs so that it can move them.
    block.embedded = {{html.indexOf(QLatin1StringView(first)), first},
                      {html.indexOf(QLatin1StringView(second)), second}};
    // Two replacements with opposite effects on length lie between the embedded images. The "gone"
    // element shrinks from 63 characters to 46, and the next grows from 41 to 71 because its
    // markup is escaped. The second data URL therefore moves by -17 + 30 = 13, from 174 to 187,
    // while the first stays at 22.
    EXPECT_EQ(PreviewInertImages::rewrite(block), 2);
    EXPECT_EQ(block.html, "\n<p><img alt=\"a\" src=\"" + QString::fromLatin1(first) +
                              "\"> <span class=\"tarnel-missing-image\">gone</span> "
                              "<span class=\"tarnel-missing-image\">x &lt; &lt;em&gt;y&lt;/em&gt;</span>"
                              "<img alt=\"b\" src=\"" +
                              QString::fromLatin1(second) + "\"></p>");
    // The count is asserted first because the next lines index into the list.
    ASSERT_EQ(block.embedded.size(), 2);
    // Reading the text at each stored place shows that it still points to the first character of
    // its data URL, not merely that the list survived.
    EXPECT_EQ(block.html.mid(block.embedded[0].at, first.size()), QString::fromLatin1(first));
    EXPECT_EQ(block.html.mid(block.embedded[1].at, second.size()), QString::fromLatin1(second));
}

} // namespace
} // namespace tarnel
