/*
 * Builds random Markdown-like text from weighted choices, all drawn from one seeded engine. Small
 * pieces (spaces, digits, markers, words) are joined into tokens, tokens into text, text into
 * lines, lines into chunks, and chunks into a document. Real markers are mixed with near misses
 * and with characters that fuse with a neighbouring marker, so that the edges of the block and
 * inline rules come up often. Since the state is shared, adding, removing or reordering a single
 * draw changes everything generated after it for the same seed.
 */
#include "LineGenerator.h"

namespace tarnel::reference {

namespace {

// Near misses sit among the working markers on purpose: "#" lacks its space, "##### " is one level
// deeper than the converter's headings go, "12) " has the wrong punctuation and "- [y] " has no
// valid check mark.
constexpr const char16_t* kBlockMarkers[] = {
    u"# ",    u"## ",     u"### ",    u"#### ",  u"##### ",    u"> ",     u"- ",      u"* ",
    u"---",   u"***",     u"```",     u"1. ",    u"12) ",      u"- [ ] ", u"* [x] ",  u"  - [X] ",
    u"|",     u"| --- |", u"#",       u"-",      u">",         u"```js",  u"``` ",    u"3.",
    u"- [x]", u"* [ ]\t", u"-\t[ ] ", u"- [y] ", u"42.\u00A0", u"-- ",    u"1.\u2028"};

constexpr const char16_t* kInlineMarkers[] = {
    u"![", u"](", u"[", u"]",   u"(",  u")",   u"`",      u"**",    u"*",     u"<", u">", u"&",
    u"\"", u"'",  u"|", u"---", u"\\", u"img", u"src=\"", u"<img ", u"&amp;", u"!", u"#", u"_"};

// The plain space is listed twice to double its weight, to 2 picks in 12.
constexpr const char16_t* kSpaces[] = {u" ",      u" ",      u"  ",     u"\t",     u"\u00A0", u"\u2000",
                                       u"\u2003", u"\u200A", u"\u3000", u"\u202F", u"\u205F", u"\u1680"};

// ICU line terminators other than the line feed, and U+001C, which looks like one but is not.
constexpr const char16_t* kLineish[] = {u"\r", u"\v", u"\f", u"\u0085", u"\u2028", u"\u2029", u"\u001C"};

constexpr const char16_t* kDigitZeros[] = {u"0", u"\u0660", u"\u06F0", u"\u0966", u"\uFF10", u"\U0001D7CE"};

// Characters whose grapheme cluster class decides whether an ASCII marker next to them is a marker:
// Extend (combining marks, variation selector, skin tone, tag, halfwidth voiced mark, Mc-but-Extend),
// ZWJ, SpacingMark (and characters excluded from it), Prepend, Control-class format characters,
// emoji sequences, regional indicators, Hangul jamo and an Indic conjunct.
constexpr const char16_t* kClusterPieces[] = {u"\u0301",
                                              u"\u20E3",
                                              u"\u200D",
                                              u"\u0600",
                                              u"\u0903",
                                              u"\uFE0F",
                                              u"\u200B",
                                              u"\uFEFF",
                                              u"\u00AD",
                                              u"\u061C",
                                              u"\u200C",
                                              u"\uFF9E",
                                              u"\u09BE",
                                              u"\u0E33",
                                              u"\u0EB3",
                                              u"\u102B",
                                              u"\u1038",
                                              u"\u0605",
                                              u"\u06DD",
                                              u"\u0D4E",
                                              u"\U000110BD",
                                              u"\U00011F02",
                                              u"\U0001F3FB",
                                              u"\U000E0061",
                                              u"\U0001F600",
                                              u"\U0001F468\u200D\U0001F4BB",
                                              u"\U0001F1E8\U0001F1F3",
                                              u"\U0001F44D\U0001F3FD",
                                              u"e\u0301",
                                              u"\u0915\u094D\u0937",
                                              u"\u094D",
                                              u"\u1100\u1161\u11A8",
                                              u"\u00B2",
                                              u"\u00A9\u200D",
                                              u"\u2764\uFE0F"};

constexpr const char16_t* kWords[] = {u"a",       u"b",     u"x",     u"X",       u"Title",
                                      u"text",    u"hello", u"world", u"img.png", u"http://e.com/a",
                                      u"中文",    u"测试",  u"段落",  u"日本語",  u"한국어",
                                      u"Ünïcödé", u"42",    u"3",     u"js",      u"cpp"};

QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

} // namespace

LineGenerator::LineGenerator(std::uint32_t seed) : m_rng(seed) {}

int LineGenerator::between(int low, int high) {
    // Both ends are included, and low must not exceed high. The standard fixes the engine's
    // sequence but not the distribution's algorithm, so a seed repeats its output with the same
    // standard library, not necessarily with another.
    return std::uniform_int_distribution<int>(low, high)(m_rng);
}

bool LineGenerator::chance(double probability) {
    return std::bernoulli_distribution(probability)(m_rng);
}

QString LineGenerator::space() {
    if (chance(0.2))
        return QString(QChar(0x2000 + between(0, 10))); // the whole U+2000..U+200A block
    return QString::fromUtf16(pick(kSpaces));
}

QString LineGenerator::digits() {
    const QString zero = QString::fromUtf16(pick(kDigitZeros));
    QString out;
    const int count = between(1, 3);
    for (int i = 0; i < count; ++i) {
        // Every zero above starts a run of ten consecutive digits, so adding 0..9 to its last code
        // unit stays inside the script (the math digits are a surrogate pair).
        QString digit = zero;
        // For the math digits the last unit is the low surrogate: U+1D7CE is D835 DFCE, and adding
        // 9 gives DFD7, still a low surrogate.
        digit.back() = QChar(digit.back().unicode() + between(0, 9));
        out += digit;
    }
    return out;
}

QString LineGenerator::blockMarker() {
    QString marker = QString::fromUtf16(pick(kBlockMarkers));
    // Replaces the picked marker with an ordered-list look-alike of one to three digits, possibly
    // non-ASCII; one in five ends in ")" instead of ".".
    if (chance(0.15))
        marker = digits() + (chance(0.8) ? q(u".") : q(u")")) + space();
    if (chance(0.1))
        marker.prepend(space());
    // A piece after the marker can take it apart: "# " followed by U+0301 ties the mark to the
    // space, so index 2 is no grapheme boundary and the line is no heading. A piece in front,
    // below, moves the marker away from the start of the line.
    if (chance(0.08))
        marker.append(QString::fromUtf16(pick(kClusterPieces)));
    if (chance(0.05))
        marker.prepend(QString::fromUtf16(pick(kClusterPieces)));
    return marker;
}

QString LineGenerator::inlineConstruct() {
    // Recursive through text() and token(), yet it dies out: the six shapes ask for 1.75 tokens on
    // average, and 12 in 100 tokens are constructs again, so each construct brings about 0.21
    // nested ones. Raising token counts or that share much further risks runaway nesting.
    switch (between(0, 5)) {
    case 0:
        return q(u"![") + text(2) + q(u"](") + text(2) + q(u")");
    case 1:
        return q(u"[") + text(3) + q(u"](") + text(2) + q(u")");
    case 2:
        return q(u"`") + text(3) + q(u"`");
    case 3:
        return q(u"**") + text(3) + q(u"**");
    case 4:
        return q(u"*") + text(3) + q(u"*");
    default:
        return q(u"[![") + text(1) + q(u"](") + text(1) + q(u")](") + text(1) + q(u")");
    }
}

QString LineGenerator::token() {
    // The thresholds are cumulative, so each share is the gap to the one before: words 22%, inline
    // markers 20%, spaces 15%, line-like characters 5%, digits 5%, cluster pieces 12%, lone
    // surrogates 1%, constructs 12% and block markers the last 8%. Widening one band shrinks the
    // next unless the later limits move too.
    const int kind = between(0, 99);
    if (kind < 22)
        return QString::fromUtf16(pick(kWords));
    if (kind < 42)
        return QString::fromUtf16(pick(kInlineMarkers));
    if (kind < 57)
        return space();
    if (kind < 62)
        return QString::fromUtf16(pick(kLineish));
    if (kind < 67)
        return digits();
    if (kind < 79)
        return QString::fromUtf16(pick(kClusterPieces));
    if (kind < 80)
        return QString(QChar(chance(0.5) ? 0xD83D : 0xDC00)); // a lone surrogate
    if (kind < 92)
        return inlineConstruct();
    return QString::fromUtf16(pick(kBlockMarkers));
}

QString LineGenerator::text(int maxTokens) {
    QString out;
    // Zero is a valid draw, so constructs with empty parts, such as "![]()" or "****", appear as
    // well.
    const int count = between(0, maxTokens);
    for (int i = 0; i < count; ++i)
        out += token();
    return out;
}

QString LineGenerator::line() {
    // The numbered cases take 5% each; the remaining 75% fall through to the general form below.
    // No piece used here holds "\n", which keeps one generated line a single line when the
    // document is split again.
    switch (between(0, 19)) {
    case 0:
        return QString();
    case 1:
        return space() + (chance(0.5) ? space() : QString());
    case 2:
        return QString::fromUtf16(pick(kBlockMarkers));
    case 3:
        return text(3) + q(u"|") + text(3) + (chance(0.5) ? q(u"|") : q(u""));
    case 4:
        // A separator row with no promise of a header above it, to probe where tables may begin.
        return q(u"| --- |") + (chance(0.5) ? text(2) : QString());
    default:
        break;
    }
    QString out = chance(0.55) ? blockMarker() : QString();
    out += text(8);
    if (chance(0.1))
        out += QString::fromUtf16(pick(kLineish));
    if (chance(0.1))
        out += space();
    return out;
}

QStringList LineGenerator::tableRows() {
    QStringList rows;
    const int columns = between(1, 4);
    auto row = [&](bool separator) {
        QString out = chance(0.6) ? q(u"|") + (chance(0.3) ? space() : QString()) : QString();
        // One row in five ignores the table's width: with 3 columns it gets 0 to 5 cells, so
        // short, long and empty rows occur.
        const int cells = chance(0.8) ? columns : between(0, columns + 2);
        for (int c = 0; c < cells; ++c) {
            // U+0600 forms a cluster with the character after it, so this pipe does not start on a
            // grapheme boundary and must not be taken as a cell border.
            if (c > 0)
                out += chance(0.05) ? q(u"\u0600|") : q(u"|");
            out += separator ? QString(chance(0.8) ? q(u" --- ") : q(u":---:")) : text(4);
        }
        if (chance(0.5))
            out += q(u"|") + (chance(0.2) ? space() : QString());
        return out;
    };
    rows.append(row(false));
    // Without this row the pipes alone should not make a table.
    if (chance(0.9))
        rows.append(row(true));
    const int bodyRows = between(0, 4);
    // A tenth of the body rows are arbitrary lines, which may lack a pipe and so end the table
    // early.
    for (int r = 0; r < bodyRows; ++r)
        rows.append(chance(0.9) ? row(false) : line());
    return rows;
}

QStringList LineGenerator::chunk() {
    QStringList lines;
    switch (between(0, 9)) {
    case 0: // a table, maybe followed by something that ends or does not end it
        lines = tableRows();
        break;
    case 1: { // a fenced block, sometimes never closed
        lines.append(q(u"```") + (chance(0.5) ? QString::fromUtf16(pick(kWords)) : QString()) +
                     (chance(0.2) ? space() : QString()));
        const int count = between(0, 4);
        // Lines inside the fence can themselves begin with a fence marker and close the block
        // before the intended end.
        for (int i = 0; i < count; ++i)
            lines.append(line());
        if (chance(0.85))
            lines.append(chance(0.8) ? q(u"```") : q(u"```") + text(2));
        break;
    }
    case 2:
    case 3: { // a run of list items of mixed kinds
        // The kind is drawn anew for each item, so neighbours often differ and force one list to
        // close and another to open.
        constexpr const char16_t* kItems[] = {u"- ",     u"* ",     u"1. ",      u"2. ",
                                              u"- [ ] ", u"* [x] ", u"  - [X] ", u"\u0663. "};
        const int count = between(1, 6);
        for (int i = 0; i < count; ++i)
            lines.append(QString::fromUtf16(pick(kItems)) + text(4));
        break;
    }
    default: {
        const int count = between(1, 5);
        for (int i = 0; i < count; ++i)
            lines.append(line());
        break;
    }
    }
    return lines;
}

QString LineGenerator::document(int minimumLines) {
    QStringList lines;
    // Chunks are added whole and hold at most six lines, so a minimum of 10 gives 10 to 15 lines
    // before the optional empty one.
    while (lines.size() < minimumLines)
        lines += chunk();
    if (chance(0.2))
        lines.append(QString());     // a final line feed
    // The mixed style decides separately at each line break, so both terminators can occur in one
    // document.
    const int style = between(0, 2); // "\n", "\r\n", or a mix
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += (style == 0 || (style == 2 && chance(0.5))) ? q(u"\n") : q(u"\r\n");
        out += lines[i];
    }
    return out;
}

QString LineGenerator::imageDocument(const QStringList& sources) {
    QStringList lines;
    const int count = between(1, 8);
    for (int i = 0; i < count; ++i) {
        if (chance(0.4)) {
            lines.append(line());
            continue;
        }
        QString l = chance(0.3) ? blockMarker() : QString();
        const int images = between(1, 3);
        for (int k = 0; k < images; ++k) {
            // Needs a non-empty list, as an empty one would ask for a number between 0 and -1.
            const QString& source = sources[between(0, static_cast<int>(sources.size()) - 1)];
            // The source goes in verbatim, so whatever it contains reaches the renderer unescaped.
            l += text(1) + q(u"![") + text(1) + q(u"](") + source + q(u")");
        }
        lines.append(l + text(2));
    }
    return lines.join(chance(0.5) ? q(u"\n") : q(u"\r\n"));
}

} // namespace tarnel::reference
