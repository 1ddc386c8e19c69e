#include "core/markdown/MarkdownInline.h"

#include "core/markdown/MarkdownPasses.h"
#include "core/markdown/MarkdownScan.h"

#include <cstring>
#include <utility>

namespace tarnel {

namespace {

using Event = MarkdownSplice::Event;
using Piece = MarkdownSplice::Piece;

// What a marker becomes when nothing replaces it: its entity, or itself.
struct Initial {
    unsigned char actions[128] = {};
    constexpr Initial() {
        for (unsigned char& a : actions) {
            a = MarkdownSplice::kKeep;
        }
        actions[u'&'] = MarkdownSplice::kAmp;
        actions[u'<'] = MarkdownSplice::kLt;
        actions[u'>'] = MarkdownSplice::kGt;
        actions[u'"'] = MarkdownSplice::kQuot;
    }
};
constexpr Initial kInitial;

// Copies n units; writes nothing past out + n and reads nothing outside the source.
inline char16_t* copyRun(char16_t* out, const char16_t* in, qsizetype n) {
    if (n > 64) {
        std::memcpy(out, in, size_t(n) * sizeof(char16_t));
    } else if (n >= 8) {
        for (qsizetype i = 0; i + 8 < n; i += 8) {
            std::memcpy(out + i, in + i, 16);
        }
        std::memcpy(out + n - 8, in + n - 8, 16);
    } else if (n >= 4) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 4, in + n - 4, 8);
    } else if (n >= 2) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 2, in + n - 2, 4);
    } else if (n == 1) {
        *out = *in;
    }
    return out + n;
}

// copyRun for a run that starts at in and ends before `readable`: a run of up to 16 units (most of
// them) is copied as 16 whole units whenever that many can be read, with no branch on its length.
// Room for 16 units is there.
inline char16_t* copyShortRun(char16_t* out, const char16_t* in, qsizetype n, const char16_t* readable) {
    if (n <= 16 && readable - in >= 16) {
        std::memcpy(out, in, 32);
        return out + n;
    }
    return copyRun(out, in, n);
}

// Writes a literal with two 16-byte stores (room for 16 units is there).
inline char16_t* writeLiteral(char16_t* out, unsigned literal) {
    qsizetype length;
    const char16_t* text = MarkdownSplice::literalText(literal, &length);
    std::memcpy(out, text, 32);
    return out + length;
}

} // namespace

unsigned MarkdownInline::scan(QStringView text) {
    const char16_t* line = text.utf16();
    const qsizetype n = text.size();
    const char16_t* readable = m_readableEnd && m_readableEnd > line + n ? m_readableEnd : line + n;
    m_markerCount = MarkdownScan::scan(line, n, readable, m_markers);
    const size_t size = size_t(m_markerCount) + 1;
    if (m_actions.size() < size) {
        m_actions.resize(size);
        m_brackets.resize(size);
        m_ticks.resize(size);
        m_stars.resize(size);
        m_textTicks.resize(size);
        m_textStars.resize(size);
    }
    // One walk sets what each marker becomes by default and lists the backticks and asterisks.
    // Every marker is written to both lists and kept only by its own (the count moves on): which
    // characters a line holds is too irregular for a branch to guess. Locals only, so that the
    // stores cannot be taken to alias the counts.
    const qsizetype* markers = m_markers.data();
    const qsizetype count = m_markerCount;
    unsigned char* actions = m_actions.data();
    qsizetype* const ticks = m_ticks.data();
    qsizetype* const stars = m_stars.data();
    qsizetype tickCount = 0;
    qsizetype starCount = 0;
    unsigned seen = 0;
    for (qsizetype m = 0; m < count; ++m) {
        const char16_t c = line[markers[m]];
        seen |= MarkdownScan::classOf(c);
        actions[m] = kInitial.actions[c];
        ticks[tickCount] = m;
        stars[starCount] = m;
        tickCount += c == u'`';
        starCount += c == u'*';
    }
    m_tickCount = tickCount;
    m_starCount = starCount;
    return seen;
}

void MarkdownInline::formatScanned(QStringView text, unsigned seen, MarkdownBuffer& out) {
    if (m_markerCount == 0) {
        out.append(text);
        return;
    }
    const char16_t* line = text.utf16();
    const qsizetype* ticks = m_ticks.data();
    const qsizetype* stars = m_stars.data();
    qsizetype tickCount = m_tickCount;
    qsizetype starCount = m_starCount;
    m_pieces.assign(1, Piece{0, text.size(), MarkdownSplice::Ranks{0, 0, 0},
                             MarkdownSplice::Ranks{m_markerCount, tickCount, starCount}});
    // Escaping maps no character onto or away from a marker, and the templates hold no marker
    // characters, so a pass whose characters are absent now can never match.
    if ((seen & MarkdownScan::kBracket) && (seen & MarkdownScan::kParen)) {
        std::span<Event> brackets = bracketEvents(line);
        if (seen & MarkdownScan::kBang) {
            brackets =
                brackets.first(size_t(MarkdownPasses::images(line, text.size(), brackets, m_actions.data())));
        }
        MarkdownSplice splice(0, text.size(), MarkdownSplice::Ranks{0, 0, 0}, m_pieces.front().last, m_next);
        if (MarkdownPasses::links(line, text.size(), brackets, splice)) {
            m_pieces.swap(m_next);
            // The backticks and asterisks in the order of the new text: links move the link text
            // after its target.
            tickCount = starCount = 0;
            for (const Piece& piece : m_pieces) {
                if (!piece.isLiteral()) {
                    tickCount =
                        append(m_textTicks.data(), tickCount, ticks, piece.first.tick, piece.last.tick);
                    starCount =
                        append(m_textStars.data(), starCount, stars, piece.first.star, piece.last.star);
                }
            }
            ticks = m_textTicks.data();
            stars = m_textStars.data();
        }
    }
    if (tickCount >= 2 || starCount >= 2) {
        emphasis(ticks, tickCount, m_textStars.data(), stars, starCount);
    }
    write(line, text.size(), out);
}

qsizetype MarkdownInline::append(qsizetype* to, qsizetype count, const qsizetype* from, qsizetype first,
                                 qsizetype last) {
    if (last > first) {
        std::memcpy(to + count, from + first, size_t(last - first) * sizeof(qsizetype));
    }
    return count + (last - first);
}

std::span<MarkdownInline::Event> MarkdownInline::bracketEvents(const char16_t* line) {
    const qsizetype* markers = m_markers.data();
    const qsizetype count = m_markerCount;
    Event* const events = m_brackets.data();
    qsizetype tickCount = 0;
    qsizetype starCount = 0;
    qsizetype bracketCount = 0;
    for (qsizetype m = 0; m < count; ++m) {
        const qsizetype pos = markers[m];
        const char16_t c = line[pos];
        events[bracketCount] = Event{pos, MarkdownSplice::Ranks{m, tickCount, starCount}};
        bracketCount += (c == u'[') | (c == u']') | (c == u')');
        tickCount += c == u'`';
        starCount += c == u'*';
    }
    return std::span<Event>(events, size_t(bracketCount));
}

void MarkdownInline::emphasis(const qsizetype* ticks, qsizetype tickCount, qsizetype* scratch,
                              const qsizetype* stars, qsizetype starCount) {
    // Code spans replace backticks only, and bold replaces asterisks by tags, so neither changes
    // which of the remaining asterisks are neighbours.
    const qsizetype* markers = m_markers.data();
    unsigned char* actions = m_actions.data();
    MarkdownPasses::codeSpans(ticks, tickCount, markers, actions);
    MarkdownPasses::bold(stars, starCount, markers, actions);
    qsizetype left = 0;
    for (qsizetype k = 0; k < starCount; ++k) {
        const qsizetype m = stars[k];
        scratch[left] = m;
        left += actions[m] == MarkdownSplice::kKeep;
    }
    MarkdownPasses::italics(scratch, left, markers, actions);
}

void MarkdownInline::write(const char16_t* line, qsizetype length, MarkdownBuffer& out) const {
    const qsizetype* markers = m_markers.data();
    const unsigned char* actions = m_actions.data();
    const char16_t* const end = line + length;
    char16_t* at = out.prepare(0);
    char16_t* limit = at + out.available();
    const auto room = [&](qsizetype units) {
        if (limit - at < units) {
            out.commit(at);
            at = out.prepare(units);
            limit = at + out.available();
        }
    };
    for (const Piece& piece : m_pieces) {
        if (piece.isLiteral()) {
            room(16);
            at = writeLiteral(at, unsigned(-1 - piece.begin));
            continue;
        }
        qsizetype from = piece.begin;
        const qsizetype last = piece.last.marker;
        // Each marker's text is at most nine units (</strong>) or an entity.
        room(piece.end - from + 9 * (last - piece.first.marker) + 32);
        for (qsizetype m = piece.first.marker; m < last; ++m) {
            const unsigned action = actions[m];
            if (action == MarkdownSplice::kKeep) {
                continue;
            }
            const qsizetype pos = markers[m];
            at = copyShortRun(at, line + from, pos - from, end);
            at = writeLiteral(at, action);
            // An image's "](" is written at its "]".
            from = pos + 1 + (action == MarkdownSplice::kImageSource);
        }
        at = copyRun(at, line + from, piece.end - from);
    }
    out.commit(at);
}

} // namespace tarnel
