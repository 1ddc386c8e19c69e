/*
 * Turns body HTML into top-level blocks and finds which run of them differs between two versions.
 * locateBody gives the range of the content within a page, split walks such a fragment tag by tag
 * with a stack of open elements, and diff compares two split results by their text. The blocks
 * hold offsets, not text, so they are meaningful only together with the fragment they were cut
 * from. Where split meets markup it does not follow, it stops and leaves the remainder as one
 * block of unknown content.
 */
#include "core/preview/PreviewBlocks.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tarnel::PreviewBlocks {

namespace {

// The elements the renderer writes into a body. Anything else (comments, raw-text elements, a stray
// end tag) may change how the parser treats what follows, so no cut is made after it.
struct Element {
    // Must be lower case: elementIndex folds only the name it is given, not this one.
    QLatin1StringView name;
    // Handed out as Block::element, a view that stays valid because it points at a string literal.
    QLatin1StringView nodeName;
    bool isVoid;
};
#define TARNEL_ELEMENT(name, upper, isVoid)                                                                  \
    Element {                                                                                                \
        QLatin1StringView(name), QLatin1StringView(upper), isVoid                                            \
    }
// The isVoid flag decides whether split waits for an end tag, so a wrong one would leave the stack
// out of step. A raw-text element such as script cannot be listed here, because split would read a
// "<" in its content as a possible tag.
constexpr std::array kElements{
    TARNEL_ELEMENT("a", "A", false),           TARNEL_ELEMENT("blockquote", "BLOCKQUOTE", false),
    TARNEL_ELEMENT("code", "CODE", false),     TARNEL_ELEMENT("em", "EM", false),
    TARNEL_ELEMENT("h1", "H1", false),         TARNEL_ELEMENT("h2", "H2", false),
    TARNEL_ELEMENT("h3", "H3", false),         TARNEL_ELEMENT("h4", "H4", false),
    TARNEL_ELEMENT("hr", "HR", true),          TARNEL_ELEMENT("img", "IMG", true),
    TARNEL_ELEMENT("input", "INPUT", true),    TARNEL_ELEMENT("li", "LI", false),
    TARNEL_ELEMENT("ol", "OL", false),         TARNEL_ELEMENT("p", "P", false),
    TARNEL_ELEMENT("pre", "PRE", false),       TARNEL_ELEMENT("span", "SPAN", false),
    TARNEL_ELEMENT("strong", "STRONG", false), TARNEL_ELEMENT("table", "TABLE", false),
    TARNEL_ELEMENT("tbody", "TBODY", false),   TARNEL_ELEMENT("td", "TD", false),
    TARNEL_ELEMENT("th", "TH", false),         TARNEL_ELEMENT("thead", "THEAD", false),
    TARNEL_ELEMENT("tr", "TR", false),         TARNEL_ELEMENT("ul", "UL", false),
};
#undef TARNEL_ELEMENT

bool isAsciiAlpha(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The tokenizer's white space (a carriage return becomes a line feed before tokenizing).
bool isHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

// The tokenizer lower-cases ASCII letters only.
int elementIndex(QStringView name) {
    for (int i = 0; i < int(kElements.size()); ++i) {
        const QLatin1StringView known = kElements[i].name;
        if (known.size() != name.size()) {
            continue;
        }
        bool same = true;
        for (qsizetype k = 0; k < name.size() && same; ++k) {
            QChar c = name[k];
            if (c >= u'A' && c <= u'Z') {
                // Upper and lower case ASCII letters lie 32 apart: "A" is 65 and "a" is 97.
                c = QChar(c.unicode() + 32);
            }
            same = c == QLatin1Char(known[k]);
        }
        if (same) {
            return i;
        }
    }
    return -1;
}

// Position after the ">" that ends the tag whose attributes start at `from`, following the HTML
// tokenizer's attribute states; -1 when the fragment ends inside the tag.
qsizetype tagEnd(QStringView s, qsizetype from) {
    // Several cases change the state without moving `i`, so that the next state judges the same
    // character. Each such step leads to a state that moves on or returns, which keeps the loop
    // finite; keep that when changing a transition.
    enum class State { beforeName, name, afterName, beforeValue, unquoted, afterQuoted, selfClosing };
    State state = State::beforeName;
    qsizetype i = from;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        switch (state) {
        case State::beforeName:
            if (isHtmlSpace(c)) {
                ++i;
            } else if (c == u'/' || c == u'>') {
                // The "/" or ">" is left for afterName, which handles both; "<p>" ends through
                // this path.
                state = State::afterName;
            } else {
                state = State::name;
                ++i; // the first character, "=" included, belongs to the name
            }
            break;
        case State::name:
            if (isHtmlSpace(c) || c == u'/' || c == u'>') {
                state = State::afterName;
            } else if (c == u'=') {
                state = State::beforeValue;
                ++i;
            } else {
                ++i;
            }
            break;
        case State::afterName:
            if (isHtmlSpace(c)) {
                ++i;
            } else if (c == u'/') {
                state = State::selfClosing;
                ++i;
            } else if (c == u'=') {
                state = State::beforeValue;
                ++i;
            } else if (c == u'>') {
                return i + 1;
            } else {
                state = State::name;
            }
            break;
        case State::beforeValue:
            if (isHtmlSpace(c)) {
                ++i;
            } else if (c == u'"' || c == u'\'') {
                // A quoted value is skipped as a whole, so a ">" in it does not end the tag: in <a
                // title="x>y"> only the second one does.
                const qsizetype close = s.indexOf(c, i + 1);
                if (close < 0) {
                    return -1;
                }
                i = close + 1;
                state = State::afterQuoted;
            } else if (c == u'>') {
                return i + 1;
            } else {
                state = State::unquoted;
            }
            break;
        case State::unquoted:
            if (isHtmlSpace(c)) {
                state = State::beforeName;
                ++i;
            } else if (c == u'>') {
                return i + 1;
            } else {
                // A "/" is part of an unquoted value, so <a href=b/> has the value "b/" and does
                // not pass through selfClosing.
                ++i;
            }
            break;
        case State::afterQuoted:
            if (isHtmlSpace(c)) {
                state = State::beforeName;
                ++i;
            } else if (c == u'/') {
                state = State::selfClosing;
                ++i;
            } else if (c == u'>') {
                return i + 1;
            } else {
                // Attributes with no space between them, as in a="1"b="2": the character is read
                // again as the start of a name.
                state = State::beforeName;
            }
            break;
        case State::selfClosing:
            if (c == u'>') {
                return i + 1;
            }
            // A "/" that is not directly before ">" counts for nothing, and attributes go on from
            // the current character.
            state = State::beforeName;
            break;
        }
    }
    return -1;
}

// Gives the end of the fragment when nothing stops the name; tagEnd then starts there and returns
// -1, so a cut-off tag is refused.
qsizetype nameEnd(QStringView s, qsizetype from) {
    qsizetype i = from;
    while (i < s.size() && !isHtmlSpace(s[i]) && s[i] != u'/' && s[i] != u'>') {
        ++i;
    }
    return i;
}

// One block being collected.
struct Pending {
    qsizetype start = 0;
    bool leadingText = false;
    // Stays -1 while only text has been seen, which is how split tells leading from trailing text.
    int element = -1; // index into kElements
    bool trailingText = false;
    qsizetype innerStart = -1;
    qsizetype innerEnd = -1;

    // Called only while no element is open, so the end tag of a non-void element has been seen by
    // then. An element without content still gets its inner range: "<p></p>" at 0 gives innerStart
    // 3 and innerLength 0. A void element keeps -1.
    Block finish(qsizetype end) const {
        Block block;
        block.start = start;
        block.length = end - start;
        block.known = true;
        block.leadingText = leadingText;
        block.trailingText = trailingText;
        if (element >= 0) {
            block.element = kElements[element].nodeName;
        }
        if (innerStart >= 0 && innerEnd >= innerStart) {
            block.innerStart = innerStart;
            block.innerLength = innerEnd - innerStart;
        }
        return block;
    }
};

} // namespace

QString Block::nodes() const {
    if (!known) {
        return QString();
    }
    QString names;
    auto add = [&](QLatin1StringView name) {
        if (!names.isEmpty()) {
            names += u' ';
        }
        names += name;
    };
    if (leadingText) {
        add(QLatin1StringView("#text"));
    }
    if (!element.isEmpty()) {
        add(element);
    }
    if (trailingText) {
        add(QLatin1StringView("#text"));
    }
    return names;
}

// Takes the first opening and the last closing marker, so the closing text occurring within the
// content does not cut the range short. The second test also covers a missing closing marker, as
// -1 is below any possible start; an empty body gives a range with start equal to end.
std::optional<BodyRange> locateBody(QStringView page) {
    static const QLatin1StringView kOpen("<body><div class=\"wrap\">");
    static const QLatin1StringView kClose("</div>\n<script>");
    const qsizetype open = page.indexOf(kOpen);
    const qsizetype close = page.lastIndexOf(kClose);
    if (open < 0 || close < open + kOpen.size()) {
        return std::nullopt;
    }
    return BodyRange{open + kOpen.size(), close};
}

// The blocks lie end to end and cover the whole fragment. For "a<p>b</p>\n<hr>c" the first runs
// from 0 to 10 with the nodes "#text P #text" and its inner content at 4, length 1; the second
// starts at 10, has length 5 and the nodes "HR #text".
Split split(QStringView s) {
    Split result;
    std::vector<int> open; // element indexes, innermost last
    Pending block;
    bool clean = true;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Text at the top level is one node with the element before it (or, first of all, after it).
    auto text = [&](qsizetype from, qsizetype to) {
        // Text within an open element belongs to that element, and an empty run makes no node.
        if (to > from && open.empty()) {
            (block.element < 0 ? block.leadingText : block.trailingText) = true;
        }
    };
    while (i < n && clean) {
        const qsizetype lt = s.indexOf(u'<', i);
        if (lt < 0) {
            text(i, n);
            i = n;
            break;
        }
        text(i, lt);
        // A "<" at the very end gives a null character, which matches no tag case and so counts as
        // text.
        const QChar next = lt + 1 < n ? s[lt + 1] : QChar();
        if (isAsciiAlpha(next)) {
            const qsizetype nameStop = nameEnd(s, lt + 1);
            const int element = elementIndex(s.sliced(lt + 1, nameStop - lt - 1));
            const qsizetype end = tagEnd(s, nameStop);
            if (element < 0 || end < 0) {
                // `i` goes back to the "<" so that the part left over starts with the whole tag.
                i = lt;
                clean = false;
                break;
            }
            if (open.empty()) {
                // A second top-level element closes the block before it, along with the text
                // between them. Leading text alone does not, so it shares a block with the first
                // element.
                if (block.element >= 0) {
                    result.blocks.append(block.finish(lt));
                    block = Pending{lt};
                }
                block.element = element;
                if (!kElements[element].isVoid) {
                    block.innerStart = end;
                }
            }
            // The "/" of "<p/>" is ignored here as in the HTML parser: the element is open until
            // its end tag.
            if (!kElements[element].isVoid) {
                open.push_back(element);
            }
            i = end;
        } else if (next == u'/') {
            const qsizetype nameStart = lt + 2;
            if (nameStart >= n || !isAsciiAlpha(s[nameStart])) {
                i = lt;
                clean = false; // "</>" is dropped and anything else becomes a comment
                break;
            }
            const qsizetype nameStop = nameEnd(s, nameStart);
            const int element = elementIndex(s.sliced(nameStart, nameStop - nameStart));
            const qsizetype end = tagEnd(s, nameStop);
            // The end tag must match the innermost open element. For "<em><strong></em>" the
            // parser would repair the nesting by rules not followed here, so splitting stops.
            if (element < 0 || end < 0 || open.empty() || open.back() != element) {
                i = lt;
                clean = false;
                break;
            }
            open.pop_back();
            if (open.empty()) {
                block.innerEnd = lt;
            }
            i = end;
        } else if (next == u'!' || next == u'?') {
            i = lt;
            clean = false; // comments, doctypes and bogus comments
            break;
        } else {
            text(lt, lt + 1); // a "<" that starts no tag is text
            // Moves by one character only, so that in "<<p>" the second "<" is still seen as the
            // start of a tag.
            i = lt + 1;
        }
    }
    // Saves the finished block from being lost in the remainder: "<p>a</p><!--x-->" gives a known
    // block of length 8 and an unknown one from 8 on. If an element is still open, or only text
    // came before, the remainder starts at the pending block instead.
    if (!clean && open.empty() && block.element >= 0) {
        // The parser is still where it started at the part it cannot follow: cut there.
        result.blocks.append(block.finish(i));
        block = Pending{i};
    }
    if (clean && open.empty()) {
        // An empty fragment gives no blocks and still counts as exact.
        if (n > block.start) {
            result.blocks.append(block.finish(n));
        }
        result.exact = true;
        return result;
    }
    // Reached after a stop or when the fragment ends with an element open. `known` stays false, so
    // nodes() is empty, and the length is above zero in both cases.
    Block rest;
    rest.start = block.start;
    rest.length = n - block.start;
    result.blocks.append(rest);
    result.exact = false;
    return result;
}

// Each list must come from splitting the fragment passed with it. Only text is compared: from A B
// C to A X C gives first 1, removed 1, inserted 1.
Change diff(QStringView before, const QList<Block>& beforeBlocks, QStringView after,
            const QList<Block>& afterBlocks) {
    const qsizetype common = std::min(beforeBlocks.size(), afterBlocks.size());
    qsizetype first = 0;
    while (first < common && textOf(before, beforeBlocks[first]) == textOf(after, afterBlocks[first])) {
        ++first;
    }
    qsizetype last = 0; // equal blocks at the end, not reaching into the equal start
    // The bound keeps a block from being counted at both ends. From A A to A the start takes the
    // one common block, so `last` stays 0 and the result is first 1, removed 1, inserted 0 rather
    // than a negative count.
    while (last < common - first && textOf(before, beforeBlocks[beforeBlocks.size() - 1 - last]) ==
                                        textOf(after, afterBlocks[afterBlocks.size() - 1 - last])) {
        ++last;
    }
    return Change{first, beforeBlocks.size() - first - last, afterBlocks.size() - first - last};
}

} // namespace tarnel::PreviewBlocks
