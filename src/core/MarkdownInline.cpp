#include "core/MarkdownInline.h"

#include "core/MarkdownScan.h"

#include <cstring>
#include <utility>

namespace tarnel {

namespace {

using Event = MarkdownSplice::Event;
using Piece = MarkdownSplice::Piece;

// First event at or after an index whose character is c (or the count), remembered so that a run of
// lookups from increasing indexes reads every event once.
class NextEvent {
public:
    NextEvent(const char16_t* line, std::span<const Event> events, char16_t c)
        : line_(line), events_(events), count_(qsizetype(events.size())), c_(c) {}

    qsizetype from(qsizetype index) {
        if (index >= count_) {
            return count_;
        }
        if (index < searchedFrom_ || index > found_) {
            searchedFrom_ = index;
            found_ = index;
            while (found_ < count_ && line_[events_[size_t(found_)].pos] != c_) {
                ++found_;
            }
        }
        return found_;
    }

private:
    const char16_t* line_;
    std::span<const Event> events_;
    qsizetype count_;
    char16_t c_;
    qsizetype searchedFrom_ = -1;
    qsizetype found_ = -1;
};

// "!" right before the event, in the same piece (pieces never touch, so only there can it be).
bool bangBefore(const char16_t* line, const std::vector<Piece>& pieces, const Event& e) {
    return e.pos > pieces[size_t(e.piece)].begin && line[e.pos - 1] == u'!';
}

// "(" right after the event.
bool parenAfter(const char16_t* line, const std::vector<Piece>& pieces, const Event& e) {
    return e.pos + 1 < pieces[size_t(e.piece)].end && line[e.pos + 1] == u'(';
}

// The "(" that parenAfter found, as an event for between(). "(" is no marker: what comes after it
// is what comes after e, which is what between() takes for what comes after an event.
Event parenOf(const Event& e) {
    return Event{e.pos + 1, e.piece, e.at};
}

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

// Backticks and asterisks are named by their marker index; two of them touch exactly when their
// positions do (a piece boundary always borders a character some pass consumed, so two kept
// characters next to each other in the line are never split apart).

// `([^`]+)` and \*([^*]+)\*: every listed character is a delimiter; a pair of neighbours encloses
// nothing, and the second of them may open the next match.
void delimited(const qsizetype* list, qsizetype count, const qsizetype* markers, unsigned char* actions,
               MarkdownSplice::Literal open, MarkdownSplice::Literal close) {
    for (qsizetype first = 0; first + 1 < count;) {
        const qsizetype a = list[first];
        const qsizetype b = list[first + 1];
        if (markers[b] == markers[a] + 1) {
            ++first;
            continue;
        }
        actions[a] = open;
        actions[b] = close;
        first += 2;
    }
}

// \*\*([^*]+)\*\*: the first "**" from where the last match ended, closed by the next two
// asterisks when they touch each other but not the opening pair.
void bold(const qsizetype* stars, qsizetype count, const qsizetype* markers, unsigned char* actions) {
    const auto pair = [&](qsizetype k) { return markers[stars[k + 1]] == markers[stars[k]] + 1; };
    qsizetype from = 0;
    for (;;) {
        qsizetype open = from;
        while (open + 1 < count && !pair(open)) {
            ++open;
        }
        if (open + 1 >= count) {
            break;
        }
        const qsizetype close = open + 2;
        if (close >= count) {
            break; // no closing pair for this or any later opening
        }
        if (!pair(open + 1) && close + 1 < count && pair(close)) {
            actions[stars[open]] = MarkdownSplice::kStrongOpen;
            actions[stars[open + 1]] = MarkdownSplice::kNothing;
            actions[stars[close]] = MarkdownSplice::kStrongClose;
            actions[stars[close + 1]] = MarkdownSplice::kNothing;
            from = close + 2;
            continue;
        }
        from = open + 1;
    }
}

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
    const char16_t* readable = readableEnd_ && readableEnd_ > line + n ? readableEnd_ : line + n;
    markerCount_ = MarkdownScan::scan(line, n, readable, markers_);
    const size_t size = size_t(markerCount_) + 1;
    if (actions_.size() < size) {
        actions_.resize(size);
        brackets_.resize(size);
        linkBrackets_.resize(size);
        ticks_.resize(size);
        stars_.resize(size);
        textTicks_.resize(size);
        textStars_.resize(size);
    }
    // One walk sets what each marker becomes by default and lists the backticks and asterisks.
    // Every marker is written to both lists and kept only by its own (the count moves on): which
    // characters a line holds is too irregular for a branch to guess. Locals only, so that the
    // stores cannot be taken to alias the counts.
    const qsizetype* markers = markers_.data();
    const qsizetype count = markerCount_;
    unsigned char* actions = actions_.data();
    qsizetype* const ticks = ticks_.data();
    qsizetype* const stars = stars_.data();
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
    tickCount_ = tickCount;
    starCount_ = starCount;
    return seen;
}

void MarkdownInline::formatScanned(QStringView text, unsigned seen, MarkdownBuffer& out) {
    if (markerCount_ == 0) {
        out.append(text);
        return;
    }
    const char16_t* line = text.utf16();
    const qsizetype* ticks = ticks_.data();
    const qsizetype* stars = stars_.data();
    qsizetype tickCount = tickCount_;
    qsizetype starCount = starCount_;
    pieces_.assign(1, Piece{0, text.size(), MarkdownSplice::Ranks{0, 0, 0, 0},
                            MarkdownSplice::Ranks{markerCount_, tickCount, starCount, 0}});
    // Escaping maps no character onto or away from a marker, and the templates hold no marker
    // characters, so a pass whose characters are absent now can never match.
    if ((seen & MarkdownScan::kBracket) && (seen & MarkdownScan::kParen)) {
        std::span<const Event> brackets = bracketEvents(line);
        pieces_.front().last.bracket = qsizetype(brackets.size());
        bool changed = false;
        if ((seen & MarkdownScan::kBang) && rearrange(line, &MarkdownInline::images, brackets)) {
            changed = true;
            brackets = bracketsOfText();
        }
        changed = rearrange(line, &MarkdownInline::links, brackets) || changed;
        if (changed) {
            // The backticks and asterisks in the order of the new text: links move text (the link
            // text after its target), and both drop the characters they consumed.
            tickCount = starCount = 0;
            for (const Piece& piece : pieces_) {
                if (!piece.isLiteral()) {
                    tickCount =
                        append(textTicks_.data(), tickCount, ticks, piece.first.tick, piece.last.tick);
                    starCount =
                        append(textStars_.data(), starCount, stars, piece.first.star, piece.last.star);
                }
            }
            ticks = textTicks_.data();
            stars = textStars_.data();
        }
    }
    if (tickCount >= 2 || starCount >= 2) {
        emphasis(ticks, tickCount, textStars_.data(), stars, starCount);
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

std::span<const MarkdownInline::Event> MarkdownInline::bracketEvents(const char16_t* line) {
    const qsizetype* markers = markers_.data();
    const qsizetype count = markerCount_;
    Event* const events = brackets_.data();
    qsizetype tickCount = 0;
    qsizetype starCount = 0;
    qsizetype bracketCount = 0;
    for (qsizetype m = 0; m < count; ++m) {
        const qsizetype pos = markers[m];
        const char16_t c = line[pos];
        events[bracketCount] = Event{pos, 0, MarkdownSplice::Ranks{m, tickCount, starCount, bracketCount}};
        bracketCount += (c == u'[') | (c == u']') | (c == u')');
        tickCount += c == u'`';
        starCount += c == u'*';
    }
    return std::span<const Event>(events, size_t(bracketCount));
}

std::span<const MarkdownInline::Event> MarkdownInline::bracketsOfText() {
    Event* out = linkBrackets_.data();
    qsizetype count = 0;
    for (size_t k = 0; k < pieces_.size(); ++k) {
        const Piece& piece = pieces_[k];
        for (qsizetype j = piece.first.bracket; j < piece.last.bracket; ++j) {
            out[count] = brackets_[size_t(j)];
            out[count].piece = qsizetype(k);
            ++count;
        }
    }
    return std::span<const Event>(out, size_t(count));
}

bool MarkdownInline::rearrange(const char16_t* line, Pass pass, std::span<const Event> brackets) {
    if (brackets.size() < 3) {
        return false;
    }
    MarkdownSplice splice(pieces_, next_);
    if (!pass(line, pieces_, brackets, splice)) {
        return false;
    }
    pieces_.swap(next_);
    return true;
}

void MarkdownInline::emphasis(const qsizetype* ticks, qsizetype tickCount, qsizetype* scratch,
                              const qsizetype* stars, qsizetype starCount) {
    // Code spans replace backticks only, and bold replaces asterisks by tags, so neither changes
    // which of the remaining asterisks are neighbours.
    const qsizetype* markers = markers_.data();
    unsigned char* actions = actions_.data();
    delimited(ticks, tickCount, markers, actions, MarkdownSplice::kCodeOpen, MarkdownSplice::kCodeClose);
    bold(stars, starCount, markers, actions);
    qsizetype left = 0;
    for (qsizetype k = 0; k < starCount; ++k) {
        const qsizetype m = stars[k];
        scratch[left] = m;
        left += actions[m] == MarkdownSplice::kKeep;
    }
    delimited(scratch, left, markers, actions, MarkdownSplice::kEmOpen, MarkdownSplice::kEmClose);
}

void MarkdownInline::write(const char16_t* line, qsizetype length, MarkdownBuffer& out) const {
    const qsizetype* markers = markers_.data();
    const unsigned char* actions = actions_.data();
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
    for (const Piece& piece : pieces_) {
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
            from = pos + 1;
        }
        at = copyRun(at, line + from, piece.end - from);
    }
    out.commit(at);
}

// !\[([^\]]*)\]\(([^)]+)\)  ->  <img alt="$1" src="$2">
bool MarkdownInline::images(const char16_t* line, const std::vector<Piece>& pieces,
                            std::span<const Event> events, MarkdownSplice& splice) {
    const qsizetype count = qsizetype(events.size());
    NextEvent open(line, events, u'[');
    NextEvent close(line, events, u']');
    NextEvent paren(line, events, u')');
    qsizetype from = 0; // first event a match may begin with
    for (;;) {
        qsizetype bracket = open.from(from);
        while (bracket < count && !bangBefore(line, pieces, events[size_t(bracket)])) {
            bracket = open.from(bracket + 1);
        }
        if (bracket >= count) {
            break;
        }
        const qsizetype closing = close.from(bracket + 1);
        if (closing >= count) {
            break; // no "]" left for this or any later candidate
        }
        const Event& b = events[size_t(bracket)];
        const Event& c = events[size_t(closing)];
        if (parenAfter(line, pieces, c)) {
            const qsizetype target = paren.from(closing + 1);
            if (target >= count) {
                break; // every later candidate closes its brackets at or after this one
            }
            const Event& t = events[size_t(target)];
            if (!(t.piece == c.piece && t.pos == c.pos + 2)) {
                splice.copyUpTo(Event{b.pos - 1, b.piece, b.at});
                splice.literal(MarkdownSplice::kImageOpen);
                splice.between(b, c);
                splice.literal(MarkdownSplice::kImageSource);
                splice.between(parenOf(c), t);
                splice.literal(MarkdownSplice::kTagEnd);
                splice.resumeAfter(t);
                from = target + 1;
                continue;
            }
        }
        from = bracket + 1;
    }
    return splice.finish();
}

// \[([^\]]+)\]\(([^)]+)\)  ->  <a href="$2">$1</a>
bool MarkdownInline::links(const char16_t* line, const std::vector<Piece>& pieces,
                           std::span<const Event> events, MarkdownSplice& splice) {
    const qsizetype count = qsizetype(events.size());
    NextEvent open(line, events, u'[');
    NextEvent close(line, events, u']');
    NextEvent paren(line, events, u')');
    qsizetype from = 0;
    for (;;) {
        const qsizetype bracket = open.from(from);
        if (bracket >= count) {
            break;
        }
        const qsizetype closing = close.from(bracket + 1);
        if (closing >= count) {
            break;
        }
        const Event& b = events[size_t(bracket)];
        const Event& c = events[size_t(closing)];
        if (!MarkdownSplice::adjacent(b, c) && parenAfter(line, pieces, c)) {
            const qsizetype target = paren.from(closing + 1);
            if (target >= count) {
                break;
            }
            const Event& t = events[size_t(target)];
            if (!(t.piece == c.piece && t.pos == c.pos + 2)) {
                splice.copyUpTo(b);
                splice.literal(MarkdownSplice::kLinkOpen);
                splice.between(parenOf(c), t);
                splice.literal(MarkdownSplice::kTagEnd);
                splice.between(b, c);
                splice.literal(MarkdownSplice::kLinkClose);
                splice.resumeAfter(t);
                from = target + 1;
                continue;
            }
        }
        from = bracket + 1;
    }
    return splice.finish();
}

} // namespace tarnel
