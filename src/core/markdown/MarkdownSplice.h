#pragma once

#include <QtGlobal>
#include <vector>

namespace tarnel {

// The link pass's result: a line held as pieces, ranges of the source line in the order they are
// written and the link templates between them, so that a link's target can come before its text
// without the line being copied. Escaping happens only when the pieces are written, which commutes
// with every pass because escaping neither makes nor removes a marker character. Each range also
// knows which of the line's markers (and backticks and asterisks) it holds, so the passes after it
// can read the characters in the new order.
//
// A range never borders another range (a template always lies between), and every range ends or
// starts next to a character the pass consumed.
class MarkdownSplice {
public:
    // Everything written in place of source characters: the templates, and the entities.
    enum Literal : unsigned char {
        kImageOpen,   // <img alt="
        kImageSource, // " src="
        kTagEnd,      // ">
        kLinkOpen,    // <a href="
        kLinkClose,   // </a>
        kCodeOpen,
        kCodeClose,
        kStrongOpen,
        kStrongClose,
        kEmOpen,
        kEmClose,
        kNothing, // the second "*" of a bold delimiter
        kAmp,
        kLt,
        kGt,
        kQuot,
        kKeep, // not a literal: the source character stays
    };
    // How many markers, and how many backticks and asterisks, come before a position of the
    // line: indexes into the line's marker list and into its lists by kind.
    struct Ranks {
        qsizetype marker;
        qsizetype tick;
        qsizetype star;
    };
    struct Piece {
        qsizetype begin; // source range [begin, end), or -1 - Literal for a template
        qsizetype end;
        Ranks first; // the markers inside the range are those from first to last
        Ranks last;
        bool isLiteral() const { return begin < 0; }
    };
    // A bracket or closing parenthesis of the line.
    struct Event {
        qsizetype pos;
        Ranks at; // its own marker is at.marker
    };

    // The text of a literal, padded to 16 units (so it can be stored in two vector moves).
    static const char16_t* literalText(unsigned literal, qsizetype* length);
    static Piece literalPiece(Literal literal) { return Piece{-1 - qsizetype(literal), 0, {}, {}}; }

    // The line is [begin, end), with markers from first to last; out receives the pieces of the
    // result once the first match begins.
    MarkdownSplice(qsizetype begin, qsizetype end, const Ranks& first, const Ranks& last,
                   std::vector<Piece>& out)
        : m_out(out), m_copied{begin, first}, m_end{end, last} {
        m_out.clear();
    }

    // A match begins at event e: the text since the previous match is kept.
    void copyUpTo(const Event& e) {
        m_matched = true;
        keep(m_copied, Position{e.pos, e.at});
    }
    void literal(Literal literal) { m_out.push_back(literalPiece(literal)); }
    // The text strictly between two events (a capture group).
    void between(const Event& a, const Event& b) { keep(after(a), Position{b.pos, b.at}); }
    // The match ends with event e.
    void resumeAfter(const Event& e) { m_copied = after(e); }
    // Keeps the rest of the text; false (out untouched) when nothing matched.
    bool finish() {
        if (m_matched) {
            keep(m_copied, m_end);
        }
        return m_matched;
    }

private:
    struct Position {
        qsizetype at;
        Ranks ranks;
    };
    // Just after an event: a bracket or parenthesis is neither backtick nor asterisk.
    static Position after(const Event& e) {
        return Position{e.pos + 1, Ranks{e.at.marker + 1, e.at.tick, e.at.star}};
    }
    void keep(const Position& from, const Position& to) {
        if (from.at < to.at) {
            m_out.push_back(Piece{from.at, to.at, from.ranks, to.ranks});
        }
    }

    std::vector<Piece>& m_out;
    Position m_copied;
    Position m_end;
    bool m_matched = false;
};

namespace markdown_splice_detail {
struct Text {
    char16_t units[16];
    qsizetype length;
};
struct Literals {
    Text texts[MarkdownSplice::kKeep] = {};
    constexpr Literals() {
        const char16_t* all[MarkdownSplice::kKeep] = {u"<img alt=\"", u"\" src=\"", u"\">",     u"<a href=\"",
                                                      u"</a>",        u"<code>",    u"</code>", u"<strong>",
                                                      u"</strong>",   u"<em>",      u"</em>",   u"",
                                                      u"&amp;",       u"&lt;",      u"&gt;",    u"&quot;"};
        for (int k = 0; k < MarkdownSplice::kKeep; ++k) {
            qsizetype n = 0;
            while (all[k][n] != 0) {
                texts[k].units[n] = all[k][n];
                ++n;
            }
            texts[k].length = n;
        }
    }
};
inline constexpr Literals kLiterals{};
} // namespace markdown_splice_detail

inline const char16_t* MarkdownSplice::literalText(unsigned literal, qsizetype* length) {
    *length = markdown_splice_detail::kLiterals.texts[literal].length;
    return markdown_splice_detail::kLiterals.texts[literal].units;
}

} // namespace tarnel
