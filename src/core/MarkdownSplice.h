#pragma once

#include <QtGlobal>
#include <vector>

namespace tarnel {

// One inline substitution pass over a line held as pieces. The text a pass sees is the
// concatenation of pieces: ranges of the source line (escaped only when the result is written out,
// which commutes with every pass because escaping neither makes nor removes a marker character)
// and fixed template strings the earlier passes wrote. A pass reads only the positions of its
// marker characters (the events) and describes its result as calls on this object, so no pass
// copies or rescans the text.
//
// Two source pieces are never next to each other (a pass only ever puts a non-empty template
// between what it keeps), so two events are neighbours in the text exactly when they sit in the
// same piece at consecutive positions.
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
    // How many markers, and how many of each kind, come before a position of the line: the
    // indexes into the line's marker list and into its lists by kind.
    struct Ranks {
        qsizetype marker;
        qsizetype tick;
        qsizetype star;
        qsizetype bracket; // brackets and closing parentheses
    };
    struct Piece {
        qsizetype begin; // source range [begin, end), or -1 - Literal for a template
        qsizetype end;
        Ranks first; // the markers inside the range are those from first to last
        Ranks last;
        bool isLiteral() const { return begin < 0; }
    };
    // A bracket or closing parenthesis of the text.
    struct Event {
        qsizetype pos; // in the source line
        qsizetype piece;
        Ranks at; // its own marker is at.marker
    };

    // The text of a literal, padded to 16 units (so it can be stored in two vector moves).
    static const char16_t* literalText(unsigned literal, qsizetype* length);
    static Piece literalPiece(Literal literal) { return Piece{-1 - qsizetype(literal), 0, {}, {}}; }
    static bool adjacent(const Event& a, const Event& b) { return a.piece == b.piece && b.pos == a.pos + 1; }

    // in must not be empty; out receives the pieces of the result once the first match begins.
    MarkdownSplice(const std::vector<Piece>& in, std::vector<Piece>& out);

    // A match begins at event e: the text since the previous match is kept.
    void copyUpTo(const Event& e) {
        matched_ = true;
        keepRange(copied_, e.piece, e.pos, e.at);
    }
    void literal(Literal literal) { out_.push_back(literalPiece(literal)); }
    // The text strictly between two events (a capture group).
    void between(const Event& a, const Event& b) { keepRange(after(a), b.piece, b.pos, b.at); }
    // The match ends with event e.
    void resumeAfter(const Event& e) { copied_ = after(e); }
    // Keeps the rest of the text; false (out untouched) when nothing matched.
    bool finish();

private:
    struct Position {
        qsizetype piece;
        qsizetype at;
        Ranks ranks;
    };
    static Position after(const Event& e) {
        return Position{e.piece, e.pos + 1, Ranks{e.at.marker + 1, e.at.tick, e.at.star, e.at.bracket + 1}};
    }

    void keepRange(const Position& from, qsizetype piece, qsizetype at, const Ranks& ranks);
    void source(qsizetype begin, qsizetype end, const Ranks& first, const Ranks& last) {
        if (begin < end) {
            out_.push_back(Piece{begin, end, first, last});
        }
    }
    // The part of the piece that holds `from`, from there to its end.
    void tail(const Position& from);

    const std::vector<Piece>& in_;
    std::vector<Piece>& out_;
    Position copied_;
    bool matched_ = false;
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
