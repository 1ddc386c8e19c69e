// The fast renderer against the ICU reference renderer on generated input, plus a few hand-checked
// cases that pin the reference itself.
#include "DifferenceLog.h"
#include "LineGenerator.h"
#include "ReferenceRenderer.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace tarnel {
namespace {

using reference::DifferenceLog;
using reference::LineGenerator;

// Compares two independent renderers on the same input and reports where their output differs.
// Agreement proves nothing if both are wrong, so the first tests check the reference against
// literal output. The generated tests then draw input from a seeded LineGenerator, render it both
// ways and pass the pair to a DifferenceLog, stopping early once the log is full and failing if it
// counted anything. Whole pages need files on disk, so HtmlDifferentialTest first builds a folder
// of images and feeds their paths to the generator as image sources.
constexpr qsizetype kMinimumLines = 200000;

// TARNEL_DIFF_SEED reproduces a run that a log reported.
std::uint32_t seedOr(std::uint32_t fallback, const char* what) {
    std::uint32_t seed = fallback;
    // Base 0 accepts decimal as well as 0x notation. The variable replaces the seed of every test
    // that calls this, and text that is not a number, even an empty value, gives seed 0 instead of
    // the fallback.
    if (const char* text = std::getenv("TARNEL_DIFF_SEED"))
        seed = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
    // Printed and flushed before any input is made, so the seed is known even if a renderer
    // crashes. The decimal form can be put back into the variable as it is.
    std::cout << "[   seed   ] " << what << ": " << seed << std::endl;
    return seed;
}

// Reads up to the terminating zero, so a literal passed here cannot contain U+0000.
QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

// One row of a hand-checked table; the name appears in the failure message.
struct Case {
    const char* name;
    const char16_t* input;
    const char16_t* expected;
};

// ---- The reference itself, against outputs worked out by hand ----

TEST(ReferenceRendererTest, ConvertHandChecked) {
    const Case cases[] = {
        {"worked example", u"# Title\n\n- a\n- b\n\ntext",
         u"<h1>Title</h1>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<p>text</p>"},
        {"empty", u"", u""},
        {"blank lines only", u"  \n\t\r\n\u3000\u00A0", u""},
        {"fence with language", u"```js\n<\n```", u"<pre><code class=\"language-js\">&lt;</code></pre>"},
        {"fence as last line", u"```", u"<pre><code></code></pre>"},
        {"unclosed fence keeps markdown", u"``` js \n# h\n\n- [ ] t",
         u"<pre><code># h\n\n- [ ] t</code></pre>"},
        {"heading levels", u"#x\n##### y\n#### z\n#  a #",
         u"<p>#x</p>\n<p>##### y</p>\n<h4>z</h4>\n<h1> a #</h1>"},
        {"quotes are not merged", u"> a\n> b",
         u"<blockquote><p>a</p></blockquote>\n<blockquote><p>b</p></blockquote>"},
        {"rules and near rules", u"--- \n----\n- - -\n***",
         u"<p>--- </p>\n<p>----</p>\n<ul>\n<li>- -</li>\n</ul>\n<hr>"},
        {"bracket pair without space is a bullet", u"- [ ]\n- [ ] ",
         u"<ul>\n<li>[ ]</li>\n</ul>\n<ul class=\"task-list\">\n<li class=\"task-list-item\"><input "
         u"type=\"checkbox\" data-line=\"1\"><span></span></li>\n</ul>"},
        {"indented task joins the flat list", u"  - [X] t\n* [ ] u",
         u"<ul class=\"task-list\">\n<li class=\"task-list-item checked\"><input type=\"checkbox\" "
         u"data-line=\"0\" checked><span>t</span></li>\n<li class=\"task-list-item\"><input "
         u"type=\"checkbox\" "
         u"data-line=\"1\"><span>u</span></li>\n</ul>"},
        {"task line numbers count every line, CRLF too", u"a\r\n\r\n```\r\nb\r\n```\r\n* [x] done",
         u"<p>a</p>\n<pre><code class=\"language-\">b</code></pre>\n<ul class=\"task-list\">\n<li "
         u"class=\"task-list-item checked\"><input type=\"checkbox\" data-line=\"5\" "
         u"checked><span>done</span></li>\n</ul>"},
        {"ordered items", u"1. a\n2) b\n  3. c", u"<ol>\n<li>a</li>\n</ol>\n<p>2) b</p>\n<p>  3. c</p>"},
        {"ordered items with other digits and spaces", u"\u0661\u0662.\u00A0x\n\U0001D7CF.\u2003\ty",
         u"<ol>\n<li>x</li>\n<li>y</li>\n</ol>"},
        {"list kinds switch", u"- a\n1. b\n- [ ] c\n- d",
         u"<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>\n<ul class=\"task-list\">\n<li "
         u"class=\"task-list-item\"><input type=\"checkbox\" "
         u"data-line=\"2\"><span>c</span></li>\n</ul>\n<ul>\n"
         u"<li>d</li>\n</ul>"},
        {"table ended by a blank line", u"a | b\n--- | ---\nc | d\n\nx",
         u"<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>c</td><td>d</td></tr></tbody>"
         u"</table>\n<p>x</p>"},
        {"list items before tables", u"- x | y\n---", u"<ul>\n<li>x | y</li>\n</ul>\n<hr>"},
        {"lone table row is a paragraph", u"l|m\n---", u"<p>l|m</p>\n<hr>"},
        {"marker glued to a combining mark", u"- \u0301x\n```\u0301", u"<p>- \u0301x</p>\n<p>```\u0301</p>"},
        {"pipe glued to a prepend mark", u"a\u0600|b\n---", u"<p>a\u0600|b</p>\n<hr>"},
        {"CR taken by the task pattern", u"- [ ]\r\r\nz",
         u"<ul class=\"task-list\">\n<li class=\"task-list-item\"><input type=\"checkbox\" "
         u"data-line=\"0\"><span></span></li>\n</ul>\n<p>z</p>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reference::convert(s(c.input)), s(c.expected)) << c.name;
}

TEST(ReferenceRendererTest, InlineHandChecked) {
    // Later inline rules work on the output of earlier ones, and these rows pin that: links and
    // emphasis still apply inside a code span, and a pair of asterisks in a link address puts an
    // em element into the href value.
    const Case cases[] = {
        {"escaping", u"plain <b> & 'q' \"d\"", u"plain &lt;b&gt; &amp; 'q' &quot;d&quot;"},
        {"empty alt", u"![](a.png)", u"<img alt=\"\" src=\"a.png\">"},
        {"empty link text", u"[](x)", u"[](x)"},
        {"image in link", u"[![a](b.png)](u)", u"<a href=\"u\"><img alt=\"a\" src=\"b.png\"></a>"},
        {"link in code", u"`[l](u)`", u"<code><a href=\"u\">l</a></code>"},
        {"italic in code", u"`*w*`", u"<code><em>w</em></code>"},
        {"no word boundaries", u"2*3*4", u"2<em>3</em>4"},
        {"unmatched markers", u"* ` [x ![y", u"* ` [x ![y"},
        {"underscores", u"_u_ __v__", u"_u_ __v__"},
        {"quote in source", u"![a](x\"y)", u"<img alt=\"a\" src=\"x&quot;y\">"},
        {"triple asterisks", u"***t***", u"<em><strong>t</strong></em>"},
        {"emphasis inside an attribute", u"[a](u*v*w)", u"<a href=\"u<em>v</em>w\">a</a>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reference::inlineHtml(s(c.input)), s(c.expected)) << c.name;
}

TEST(ReferenceRendererTest, TableHandChecked) {
    EXPECT_EQ(reference::tableHTML({s(u"a")}), QString());
    EXPECT_EQ(reference::tableHTML({s(u"|a|b|"), s(u"|-|-|")}),
              s(u"<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody></tbody></table>"));
    // The second row is the separator and leaves no output. Body rows are not fitted to the
    // header: "1|2|3" gives three cells under two headings and "|" gives a row with none. Neither
    // a backslash nor backticks protect a pipe, but one joined to U+0600 before it or U+0301 after
    // it does not split. Cells lose Unicode spaces at both ends, such as U+00A0 and U+3000.
    EXPECT_EQ(
        reference::tableHTML({s(u"\u00A0a\u3000|\tb\u2003"), s(u":-:"), s(u"1|2|3"), s(u"|"), s(u"x||y"),
                              s(u"p\\|`q|r`"), s(u"a\u0600|b|c"), s(u"a|\u0301b")}),
        s(u"<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td><td>3</td>"
          u"</tr><tr></tr><tr><td>x</td><td></td><td>y</td></tr><tr><td>p\\</td><td>`q</td><td>r`</td></tr>"
          u"<tr><td>a\u0600|b</td><td>c</td></tr><tr><td>a|\u0301b</td></tr></tbody></table>"));
}

TEST(ReferenceRendererTest, PageFrameAndBaseElement) {
    // With no Markdown and no base folder, the page is nothing but its fixed frame, which the
    // checks below measure piece by piece.
    const QString empty = reference::html(u"", std::nullopt);
    const QString head = s(u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    const QString bodyStart = s(u"<body><div class=\"wrap\">");
    ASSERT_TRUE(empty.startsWith(head));
    // The end of the opening body markup; what lies between head and this point is mostly the
    // style sheet.
    const qsizetype styleEnd = empty.indexOf(bodyStart) + bodyStart.size();
    EXPECT_EQ(head.size(), 53);
    // Sizes in UTF-8 bytes pin the style sheet, and below the script, without a copy of their
    // text. An intended change to either needs a new number here.
    EXPECT_EQ(empty.mid(head.size(), styleEnd - head.size()).toUtf8().size(), 2062);
    EXPECT_TRUE(empty.mid(styleEnd).startsWith(s(u"</div>\n<script>\n")));
    EXPECT_EQ(empty.mid(styleEnd).toUtf8().size(), 487);
    EXPECT_TRUE(empty.endsWith(s(u"</script>\n</body>\n</html>")));
    // A base that is an empty string acts like no base at all: no base element is written.
    EXPECT_EQ(reference::html(u"", QString()), empty);

    // The folder name passes two encodings. As a URL, the space becomes %20, the double quote %22
    // and the Chinese character its three UTF-8 bytes; then HTML escaping turns the & that the URL
    // keeps into &amp;.
    const QString missing = reference::html(u"", s(u"/nonexistent dir/a&b\"c/图"));
    EXPECT_EQ(missing.mid(head.size(), missing.indexOf(u"\n<style>") - head.size()),
              s(u"<base href=\"file:///nonexistent%20dir/a&amp;b%22c/%E5%9B%BE/\">"));

    // A folder that exists is pinned separately, because its address ends in two slashes where the
    // missing folder above gets one.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + s(u"/x y");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString page = reference::html(u"", folder);
    EXPECT_TRUE(page.contains(u"%20y//\">\n<style>")) << page.left(200).toStdString();
}

TEST(ReferenceRendererTest, EmbedsImagesOutsideCodeBlocks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile image(dir.filePath(s(u"a.png")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("PNG!");
    // Flushes the bytes to disk before the renderer opens the file by its path.
    image.close();
    // Only the first image is embedded. The second source is taken whole, title included, so it
    // names no file; the third file does not exist; the one inside the fence is code and stays
    // text.
    const QString page =
        reference::html(u"![x](a.png) ![y](a.png \"t\") ![z](nope.png)\n```\n![w](a.png)\n```", dir.path());
    // The four bytes "PNG!" in base64: the first three give UE5H, the last one gives IQ==.
    const QString data = s(u"data:image/png;base64,UE5HIQ==");
    EXPECT_TRUE(page.contains(s(u"<p><img alt=\"x\" src=\"") + data +
                              s(u"\"> <img alt=\"y\" src=\"a.png &quot;t&quot;\"> "
                                u"<img alt=\"z\" src=\"nope.png\"></p>")));
    EXPECT_TRUE(page.contains(u"<pre><code class=\"language-\">![w](a.png)</code></pre>"));
}

// ---- The fast renderer against the reference ----

// One kind of generated input: how to make one, how much to make (lines of documents, or inputs), and
// the two renderings to compare.
struct Rendered {
    QString input;
    QString fast;
    QString reference;
    // What this input adds toward the budget: its number of lines for convert, 1 for the other
    // kinds.
    qsizetype weight;
};

struct GeneratedInput {
    const char* name;
    std::uint32_t seed;
    qsizetype budget;
    // A plain function pointer, so the lambdas given below cannot capture anything.
    Rendered (*render)(LineGenerator& generator);
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GeneratedInput& input, std::ostream* out) {
    *out << input.name;
}

class GeneratedInputTest : public ::testing::TestWithParam<GeneratedInput> {};

TEST_P(GeneratedInputTest, FastRendererAgreesWithReference) {
    const GeneratedInput& kind = GetParam();
    const std::uint32_t seed = seedOr(kind.seed, kind.name);
    // One generator serves the whole run, so input i depends on all the inputs before it. To get a
    // reported input again, run from the start with the same seed.
    LineGenerator generator(seed);
    DifferenceLog log;
    qsizetype made = 0;
    // The last document may overshoot the budget, as the weight is known only after rendering.
    for (int i = 0; made < kind.budget && !log.full(); ++i) {
        const Rendered rendered = kind.render(generator);
        made += rendered.weight;
        log.compare(
            QStringLiteral("%1, input %2, seed %3").arg(QLatin1StringView(kind.name)).arg(i).arg(seed),
            rendered.input, rendered.fast, rendered.reference);
    }
    EXPECT_EQ(log.count(), 0) << log.report();
}

INSTANTIATE_TEST_SUITE_P(
    RendererDifferentialTest, GeneratedInputTest,
    ::testing::Values(
        GeneratedInput{"convert", 0x5EED0001u, kMinimumLines,
                       [](LineGenerator& generator) {
                           const QString markdown = generator.document(generator.between(1, 60));
                           // A document without a line feed still counts as one line, so each
                           // round adds to the total and the loop ends.
                           return Rendered{markdown, MarkdownRenderer::convert(markdown),
                                           reference::convert(markdown), markdown.count(u'\n') + 1};
                       }},
        GeneratedInput{
            "inlineHtml", 0x5EED0002u, 50000,
            [](LineGenerator& generator) {
                const QString text = generator.line();
                return Rendered{text, MarkdownRenderer::inlineHtml(text), reference::inlineHtml(text), 1};
            }},
        // The row list is shown joined by line feeds.
        GeneratedInput{"tableHTML", 0x5EED0003u, 20000,
                       [](LineGenerator& generator) {
                           const QStringList rows = generator.tableRows();
                           return Rendered{rows.join(u'\n'), MarkdownRenderer::tableHTML(rows),
                                           reference::tableHTML(rows), 1};
                       }}),
    [](const ::testing::TestParamInfo<GeneratedInput>& info) { return std::string(info.param.name); });

TEST(RendererDifferentialTest, AgreesOnHandPickedEdgeCases) {
    // Inputs on which the two are likely to part ways: line and space characters other than LF and
    // the plain space, marks that join a marker or pipe, and asterisks and brackets that can pair
    // in more than one way.
    const char16_t* inputs[] = {u"- [ ]\r",
                                u"1.\u2028x",
                                u"\u0661. \u0085",
                                u"- [x] a\u2028",
                                u"- [x] a\u2028b",
                                u"* [X]\v",
                                u"- [x] a\r\u0085",
                                u"- [x]\u2028\u2029",
                                u"1. \r\n\r",
                                u"1.\t",
                                u"1.",
                                u"```\u0600",
                                u"``` js\u3000\nx\n```",
                                u"```\u00A0js\u2003\n```",
                                u"|\u0600",
                                u"a |\u0301 b\n---",
                                u"|\n---",
                                u"x|\n\u0600---",
                                u"x|\n-\u0301--",
                                u"x|\n---\u0301",
                                u"a|b\r\n---\r\n\r\n",
                                u"********",
                                u"**a*b**",
                                u"*a**b**c*",
                                u"***a**",
                                u"![a](b)(c)",
                                u"[a]](b)",
                                u"![[a](b)](c)",
                                u"[a](b)c](d)",
                                u"!![a](b)",
                                u"![a](*b*)![c](d)",
                                u"<img src=\"x\">",
                                u"> \u0301",
                                u"***\u0301",
                                u"*\u00A0x",
                                u"#\u3000a",
                                u"# \u0301",
                                u"12.\u00A0a",
                                u"-\u0903 a"};
    // Stays empty, so image sources in these inputs find no file under the base and only the
    // handling of the address is compared.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DifferenceLog log;
    QStringList texts;
    for (const char16_t* input : inputs)
        texts.append(s(input));
    // Lone surrogates cannot be written as literals.
    texts.append(QChar(0xD800) + s(u"|") + QChar(0xDC00) + s(u"\u0301|- "));
    // Each text goes through all four functions, whichever one it was picked for, since a table
    // row or list line is also valid inline text.
    for (const QString& text : texts) {
        const QStringList rows = text.split(u'\n');
        log.compare(QStringLiteral("convert"), text, MarkdownRenderer::convert(text),
                    reference::convert(text));
        log.compare(QStringLiteral("inlineHtml"), text, MarkdownRenderer::inlineHtml(text),
                    reference::inlineHtml(text));
        log.compare(QStringLiteral("tableHTML (rows split at \\n)"), text, MarkdownRenderer::tableHTML(rows),
                    reference::tableHTML(rows));
        log.compare(QStringLiteral("html"), text, MarkdownRenderer::html(text, dir.path()),
                    reference::html(text, dir.path()));
    }
    EXPECT_EQ(log.count(), 0) << log.report();
}

// A base folder whose name needs percent-encoding and HTML escaping, with images of several kinds.
class HtmlDifferentialTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, and a failed ASSERT here keeps the test body from
    // running. Each test thus gets fresh folders, which go away with m_root.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // The %41 is literally part of the name. It has to be encoded as %2541 in a URL; left
        // alone, it would decode to A and point to another folder.
        m_base = m_root.path() + s(u"/docs & \"quotes\" 图 %41");
        ASSERT_TRUE(QDir().mkpath(m_base + s(u"/sub")));
        // A directory with an image suffix, for a source that exists but is not a file.
        ASSERT_TRUE(QDir().mkpath(m_base + s(u"/folder.png")));
        // Lies beside m_base, not in it, so its images are reached through absolute paths and file
        // URLs instead of names relative to the base.
        const QString plain = m_root.path() + s(u"/plain");
        ASSERT_TRUE(QDir().mkpath(plain));
        for (const QString& path : {plain + s(u"/a.png"), plain + s(u"/b c.jpg")}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Each file holds its own path, so embedding the wrong file changes the output and
            // shows up as a difference.
            file.write(path.toUtf8());
        }
        for (const QString& name : {s(u"a.png"), s(u"b c.JPG"), s(u"sub/d.gif"), s(u"e&f.png"), s(u"x.svg"),
                                    s(u"noext"), s(u"empty.webp"), s(u"*a*.png")}) {
            QFile file(m_base + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // One file stays empty, to cover an image without any bytes.
            file.write(name == s(u"empty.webp") ? QByteArray() : name.toUtf8());
        }
        // Built last, since some entries contain absolute paths made from m_base and plain.
        // Whether a source such as A.PNG finds a.png depends on the file system, which does no
        // harm: both renderers look at the same disk, and no expected output is written down.
        m_sources =
            QStringList{s(u"a.png"),
                        s(u"b c.JPG"),
                        s(u"sub/d.gif"),
                        s(u"e&f.png"),
                        s(u"x.svg"),
                        s(u"noext"),
                        s(u"empty.webp"),
                        s(u"*a*.png"),
                        s(u"folder.png"),
                        s(u"missing.png"),
                        s(u"./a.png"),
                        s(u"sub/../a.png"),
                        s(u"A.PNG"),
                        s(u"a.png \"t\""),
                        s(u"http://e.com/a.png"),
                        s(u"data:image/png;base64,AA=="),
                        m_base + s(u"/a.png"),
                        plain + s(u"/a.png"),
                        plain + s(u"/b c.jpg"),
                        QUrl::fromLocalFile(plain + s(u"/b c.jpg")).toString(QUrl::FullyEncoded),
                        s(u"file://") + QUrl::fromLocalFile(m_base).toString(QUrl::FullyEncoded).mid(7) +
                            s(u"/b%20c.JPG"),
                        s(u"file:bad url"),
                        s(u"<img src=\"a.png\">")};
    }

    // Renders up to 400 whole pages both ways with the given base. Around seven in ten documents
    // are built around m_sources; the rest are general ones, so that ordinary blocks are compared
    // inside the page frame too.
    void compareDocuments(std::uint32_t seed, const std::optional<QString>& base) {
        LineGenerator generator(seed);
        DifferenceLog log;
        for (int i = 0; i < 400 && !log.full(); ++i) {
            const QString markdown =
                generator.chance(0.7) ? generator.imageDocument(m_sources) : generator.document(12);
            log.compare(QStringLiteral("html, document %1, seed %2, base %3")
                            .arg(i)
                            .arg(seed)
                            .arg(base ? reference::visible(*base) : s(u"(none)")),
                        markdown, MarkdownRenderer::html(markdown, base), reference::html(markdown, base));
        }
        EXPECT_EQ(log.count(), 0) << log.report();
    }

    // Owns everything on disk and deletes it when the fixture is destroyed, so the paths in m_base
    // and m_sources are good for one test only.
    QTemporaryDir m_root;
    QString m_base;
    QStringList m_sources;
};

// The page is rewritten in place when every element grows, and anew when one shrinks (a long source
// naming a small file): both in every order, with large files among them.
TEST_F(HtmlDifferentialTest, AgreesWhenElementsShrinkAndGrow) {
    // This source is 154 characters long and its file is empty, while the prefix
    // data:image/png;base64, takes just 22, so embedding makes the element shorter.
    const QString shrinking = QString(150, u'n') + s(u".png");
    // Fixed pseudo-random bytes, the same in each run. The top byte of the state is used because
    // the low bits of such a generator repeat after a short period. In base64 the 70000 bytes
    // become 93336 characters, so this element grows by far the most.
    const QByteArray big = [] {
        QByteArray bytes(70000, Qt::Uninitialized);
        std::uint32_t state = 12345u;
        for (char& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = char(state >> 24);
        }
        return bytes;
    }();
    for (const auto& [name, bytes] : {std::pair{shrinking, QByteArray()}, std::pair{s(u"big.png"), big}}) {
        QFile file(m_base + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A short write, on a full disk for instance, stops the test here instead of quietly
        // testing a smaller file.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Mixes the shrinking source with growing ones and with one that names no file, so a page can
    // hold them in varying order.
    const QStringList sources{shrinking, s(u"big.png"), s(u"a.png"), s(u"missing.png"), s(u"e&f.png")};
    const std::uint32_t seed = seedOr(0x5EED0007u, "html with shrinking and growing elements");
    LineGenerator generator(seed);
    DifferenceLog log;
    for (int i = 0; i < 150 && !log.full(); ++i) {
        const QString markdown = generator.imageDocument(sources);
        log.compare(QStringLiteral("html, document %1, seed %2").arg(i).arg(seed), markdown,
                    MarkdownRenderer::html(markdown, m_base), reference::html(markdown, m_base));
    }
    EXPECT_EQ(log.count(), 0) << log.report();
}

// The folders from SetUp still exist here, so the absolute paths among the sources name real files
// although no base is given.
TEST_F(HtmlDifferentialTest, AgreesWithoutBasePath) {
    compareDocuments(seedOr(0x5EED0004u, "html without base"), std::nullopt);
}

TEST_F(HtmlDifferentialTest, AgreesWithTemporaryBaseFolder) {
    compareDocuments(seedOr(0x5EED0005u, "html with base"), m_base);
    // The same folder spelled with a slash at the end. Its own seed gives it other documents than
    // the call above, unless TARNEL_DIFF_SEED is set; then both calls compare the same ones.
    compareDocuments(seedOr(0x5EED0006u, "html with base and trailing slash"), m_base + u'/');
}

} // namespace
} // namespace tarnel
