// Conformance cases from tests/data/render (format in its README.md), plus the cases that need a
// list or a size no data file holds.
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarnel {
namespace {

// Runs Markdown through the renderer's public functions and compares the output to the last
// character. loadCases reads the data files into RenderCase values while GoogleTest registers the
// tests, so nothing can fail an assertion there; a case that cannot be read carries its error to
// the parameterized test, which reports it. That test picks the renderer function by the case's
// Function value. The plain tests at the end build their input in code and call the renderer
// directly.
enum class Function { Convert, Inline, Table };

struct RenderCase {
    std::string file; // stem of the data file
    std::string name;
    Function function = Function::Convert;
    QString input;
    QString expected;
    QString error; // why the case could not be read; the test reports it as a failure
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RenderCase.
void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

// Resolves the escapes \\ \n \r \t \uXXXX; anything else is an error.
std::optional<QString> unescape(QStringView text, QString* error) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The files are read without newline translation, so a data file saved with CRLF ends up
        // here instead of quietly changing the input. A carriage return that a case needs is
        // written \r.
        if (c == u'\r') {
            *error = QStringLiteral("raw carriage return");
            return std::nullopt;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash at the very end yields a null character, which matches no case below and is
        // reported as an unknown escape.
        const QChar kind = i + 1 < text.size() ? text[i + 1] : QChar();
        i += 1;
        switch (kind.unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'u': {
            bool ok = false;
            const uint unit = i + 4 < text.size() ? text.sliced(i + 1, 4).toUInt(&ok, 16) : 0;
            if (!ok) {
                *error = QStringLiteral("bad \\u escape");
                return std::nullopt;
            }
            out += QChar(char16_t(unit));
            i += 4;
            break;
        }
        default:
            *error = QStringLiteral("unknown escape \\") + kind;
            return std::nullopt;
        }
    }
    return out;
}

// Drops the empty lines at the end of a section, so blank lines may separate cases in the file:
// "a", "", "" gives "a". A section that must end in a line feed has to write it as \n.
QString joinSection(const QStringList& lines) {
    qsizetype count = lines.size();
    while (count > 0 && lines[count - 1].isEmpty()) {
        --count;
    }
    return lines.mid(0, count).join(u'\n');
}

std::vector<RenderCase> loadCases() {
    std::vector<RenderCase> cases;
    const QDir folder(QStringLiteral(TARNEL_TEST_DATA_DIR "/render"));
    const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString& fileName : files) {
        QFile file(folder.filePath(fileName));
        RenderCase broken;
        broken.name = fileName.toStdString();
        if (!file.open(QIODevice::ReadOnly)) {
            broken.error = QStringLiteral("cannot open");
            cases.push_back(broken);
            continue;
        }
        QString text = QString::fromUtf8(file.readAll());
        if (text.endsWith(u'\n')) {
            text.chop(1);
        }
        // The name filter lets through only names ending in .txt, so four characters can be cut
        // off.
        const QString stem = fileName.chopped(4);
        // Empty until the first case marker; lines before that marker are dropped.
        std::optional<RenderCase> current;
        QStringList input;
        QStringList expected;
        bool inExpected = false;
        // Stores the case being read and clears it. It runs at each new marker and once more after
        // the last line, since no marker follows the last case.
        const auto finish = [&] {
            if (!current) {
                return;
            }
            QString error;
            if (!inExpected) {
                current->error = QStringLiteral("no @@@ expect section");
            } else if (const auto in = unescape(joinSection(input), &error)) {
                current->input = *in;
                if (const auto out = unescape(joinSection(expected), &error)) {
                    current->expected = *out;
                }
            }
            // Overwrites only when unescaping failed, so an error set from the marker line or for
            // a lacking section is kept.
            if (!error.isEmpty()) {
                current->error = error;
            }
            cases.push_back(*current);
            current.reset();
        };
        for (const QString& line : text.split(u'\n')) {
            // This test and the next must come before the general "@@@ " test, which would take
            // both lines for the start of a new case.
            if (line.startsWith(u"@@@ - ")) {
                continue;
            }
            if (line == u"@@@ expect") {
                inExpected = true;
                continue;
            }
            if (line.startsWith(u"@@@ ")) {
                finish();
                const QStringList words = line.mid(4).split(u' ');
                RenderCase next;
                next.file = stem.toStdString();
                // GoogleTest allows only letters, digits and underscores in these names: case
                // two-ticks of inline-code becomes inline_code_two_ticks. value(1) gives an empty
                // string when the marker has just one word.
                next.name = QString(stem + u'_' + words.value(1)).replace(u'-', u'_').toStdString();
                if (words.size() != 2) {
                    next.error = QStringLiteral("bad case marker: ") + line;
                } else if (words[0] == u"convert") {
                    next.function = Function::Convert;
                } else if (words[0] == u"inline") {
                    next.function = Function::Inline;
                } else if (words[0] == u"table") {
                    next.function = Function::Table;
                } else {
                    next.error = QStringLiteral("unknown function ") + words[0];
                }
                current = next;
                input.clear();
                expected.clear();
                inExpected = false;
                continue;
            }
            if (current) {
                (inExpected ? expected : input).append(line);
            }
        }
        finish();
    }
    return cases;
}

class MarkdownRendererConformanceTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(MarkdownRendererConformanceTest, GivesExactOutput) {
    const RenderCase& c = GetParam();
    // Ends the test here, so a half-read case never reaches the renderer.
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    QString actual;
    switch (c.function) {
    case Function::Convert:
        actual = MarkdownRenderer::convert(c.input);
        break;
    case Function::Inline:
        actual = MarkdownRenderer::inlineHtml(c.input);
        break;
    case Function::Table:
        // Splitting means that no row from a data file can hold a line feed;
        // TableRowsMayHoldLineFeeds covers such rows.
        actual = MarkdownRenderer::tableHTML(c.input.split(u'\n'));
        break;
    }
    EXPECT_EQ(actual.toStdString(), c.expected.toStdString());
}

// GoogleTest refuses duplicate names, so two cases of one file may not differ merely in - against
// _.
INSTANTIATE_TEST_SUITE_P(Cases, MarkdownRendererConformanceTest, ::testing::ValuesIn(loadCases()),
                         [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

TEST(MarkdownRendererConformanceFiles, EveryConstructHasCases) {
    // Guards against a data folder that is missing or unreadable, which would run no case at all.
    std::vector<std::string> stems;
    for (const RenderCase& c : loadCases()) {
        // The stem keeps its hyphens, unlike the test name, so the list below is spelled as the
        // files are.
        stems.push_back(c.file);
    }
    for (const char* stem :
         {"document", "headings", "quotes", "rules", "lists", "tasks", "code", "tables", "inline-escaping",
          "inline-images", "inline-links", "inline-code", "inline-emphasis", "unicode", "crlf"}) {
        EXPECT_NE(std::find(stems.begin(), stems.end(), stem), stems.end()) << stem;
    }
}

// The & of a new entity must not be escaped again: < becomes &lt;, while an &lt; already in the
// text becomes &amp;lt;. The single quote stays as it is.
TEST(MarkdownRendererTest, EscapeHtmlReplacesFourCharactersOnce) {
    EXPECT_EQ(MarkdownRenderer::escapeHtml(u"a&b<c>d\"e'f &lt;"), u"a&amp;b&lt;c&gt;d&quot;e'f &amp;lt;");
    EXPECT_EQ(MarkdownRenderer::escapeHtml(u""), u"");
}

TEST(MarkdownRendererTest, TableOfNoOrOneRowIsEmpty) {
    EXPECT_EQ(MarkdownRenderer::tableHTML({}), QString());
    EXPECT_EQ(MarkdownRenderer::tableHTML({QStringLiteral("a|b")}), QString());
}

TEST(MarkdownRendererTest, TableRowsMayHoldLineFeeds) {
    // Rows handed in directly, not split by convert: a row's cells may span line feeds.
    EXPECT_EQ(MarkdownRenderer::tableHTML({QStringLiteral("a\nb|c"), QStringLiteral("-")}),
              u"<table><thead><tr><th>a\nb</th><th>c</th></tr></thead><tbody></tbody></table>");
}

// Long lines of markers that never complete must come back unchanged (and in linear time: a
// quadratic scan makes these take minutes).
TEST(MarkdownRendererTest, PathologicalLinesStayText) {
    const qsizetype n = 200000;
    for (const QString& unit : {QStringLiteral("["), QStringLiteral("!["), QStringLiteral("[a]("),
                                QStringLiteral("![a]("), QStringLiteral("*"), QStringLiteral("`"),
                                QStringLiteral("**a*b"), QStringLiteral("[]("), QStringLiteral("|")}) {
        // Keeps each line near n characters whatever the unit: "**a*b" is repeated 40000 times,
        // "[" 200000 times.
        const QString line = unit.repeated(n / unit.size());
        const QString html = MarkdownRenderer::inlineHtml(line);
        if (unit == u"**a*b") {
            // Every "**" fails to close; italics then pair the single stars around each "a".
            EXPECT_EQ(html, QStringLiteral("*<em>a</em>b").repeated(n / 5)) << unit.toStdString();
        } else {
            EXPECT_EQ(html, line) << unit.toStdString();
        }
    }
    // The same concern for convert: a long run of lines with pipes but no separator row, where
    // looking ahead from each line to the end of the run would be quadratic.
    const QString rows = QStringLiteral("a|b\n").repeated(50000) + QStringLiteral("---");
    EXPECT_TRUE(MarkdownRenderer::convert(rows).startsWith(u"<p>a|b</p>\n<p>a|b</p>\n"));
}

TEST(MarkdownRendererTest, LongDocumentKeepsLineNumbers) {
    QString markdown;
    for (int i = 0; i < 1000; ++i) {
        // Each round adds two lines, the task and a blank one, both ending in CRLF, which must
        // count as one line break.
        markdown += QStringLiteral("- [ ] t\r\n\r\n");
    }
    const QString html = MarkdownRenderer::convert(markdown);
    EXPECT_TRUE(html.contains(u"data-line=\"1998\"><span>t</span></li>\n</ul>"));
    // The blank line closes the list, so each task gets a list of its own.
    EXPECT_EQ(html.count(u"<ul class=\"task-list\">"), 1000);
}

} // namespace
} // namespace tarnel
