#include "core/markdown/MarkdownPasses.h"

namespace tarnel::MarkdownPasses {

namespace {

using Event = MarkdownSplice::Event;

// First event at or after an index whose character is c (or the count), remembered so that a run of
// lookups from increasing indexes reads every event once.
class NextEvent {
public:
    NextEvent(const char16_t* line, std::span<const Event> events, char16_t c)
        : m_line(line), m_events(events), m_count(qsizetype(events.size())), m_c(c) {}

    qsizetype from(qsizetype index) {
        if (index >= m_count) {
            return m_count;
        }
        if (index < m_searchedFrom || index > m_found) {
            m_searchedFrom = index;
            m_found = index;
            while (m_found < m_count && m_line[m_events[size_t(m_found)].pos] != m_c) {
                ++m_found;
            }
        }
        return m_found;
    }

private:
    const char16_t* m_line;
    std::span<const Event> m_events;
    qsizetype m_count;
    char16_t m_c;
    qsizetype m_searchedFrom = -1;
    qsizetype m_found = -1;
};

// "(" right after the event.
bool parenAfter(const char16_t* line, qsizetype length, const Event& e) {
    return e.pos + 1 < length && line[e.pos + 1] == u'(';
}

// The "(" that parenAfter found, as an event for between(). "(" is no marker: what comes after it
// is what comes after e, which is what between() takes for what comes after an event.
Event parenOf(const Event& e) {
    return Event{e.pos + 1, e.at};
}

// Backticks and asterisks are named by their marker index; two of them touch in the text exactly
// when their positions in the line do: the link pass cuts the line only at characters it consumes,
// and what replaces a consumed character is never empty except for the second of two that are
// replaced together ("![", "**"), so nothing that stood between two characters vanishes.

// `([^`]+)` and \*([^*]+)\*: every listed character is a delimiter; a pair of neighbours encloses
// nothing, and the second of them may open the next match.
void delimitedBy(const qsizetype* list, qsizetype count, const qsizetype* markers, unsigned char* actions,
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

} // namespace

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

void codeSpans(const qsizetype* ticks, qsizetype count, const qsizetype* markers, unsigned char* actions) {
    delimitedBy(ticks, count, markers, actions, MarkdownSplice::kCodeOpen, MarkdownSplice::kCodeClose);
}

void italics(const qsizetype* stars, qsizetype count, const qsizetype* markers, unsigned char* actions) {
    delimitedBy(stars, count, markers, actions, MarkdownSplice::kEmOpen, MarkdownSplice::kEmClose);
}

// !\[([^\]]*)\]\(([^)]+)\)  ->  <img alt="$1" src="$2">
//
// The image template keeps both groups in place, so a match only marks its delimiters: "!" and
// "[" become <img alt=", "](" becomes " src=" and ")" becomes ">. The events are the text's
// brackets and parentheses (one piece); the ones left for the link pass are moved to the front and
// counted. Images hold no brackets of their own, and what they consume can never be a link's
// "(" (that follows a "]" that is kept), so the link pass sees exactly the text images leave.
qsizetype images(const char16_t* line, qsizetype length, std::span<Event> events, unsigned char* actions) {
    const qsizetype count = qsizetype(events.size());
    const std::span<const Event> all(events);
    NextEvent open(line, all, u'[');
    NextEvent close(line, all, u']');
    NextEvent paren(line, all, u')');
    qsizetype from = 0; // first event a match may begin with
    for (;;) {
        qsizetype bracket = open.from(from);
        while (bracket < count &&
               !(events[size_t(bracket)].pos > 0 && line[events[size_t(bracket)].pos - 1] == u'!')) {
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
        if (c.pos + 1 < length && line[c.pos + 1] == u'(') {
            const qsizetype target = paren.from(closing + 1);
            if (target >= count) {
                break; // every later candidate closes its brackets at or after this one
            }
            const Event& t = events[size_t(target)];
            if (t.pos != c.pos + 2) {
                // "!" is a marker too, the one just before "[".
                actions[b.at.marker - 1] = MarkdownSplice::kImageOpen;
                actions[b.at.marker] = MarkdownSplice::kNothing;
                actions[c.at.marker] = MarkdownSplice::kImageSource;
                actions[t.at.marker] = MarkdownSplice::kTagEnd;
                from = target + 1;
                continue;
            }
        }
        from = bracket + 1;
    }
    qsizetype left = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const Event e = events[size_t(k)];
        events[size_t(left)] = e;
        left += actions[e.at.marker] == MarkdownSplice::kKeep;
    }
    return left;
}

// \[([^\]]+)\]\(([^)]+)\)  ->  <a href="$2">$1</a>
bool links(const char16_t* line, qsizetype length, std::span<const Event> events, MarkdownSplice& splice) {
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
        if (c.pos != b.pos + 1 && parenAfter(line, length, c)) {
            const qsizetype target = paren.from(closing + 1);
            if (target >= count) {
                break;
            }
            const Event& t = events[size_t(target)];
            if (t.pos != c.pos + 2) {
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

} // namespace tarnel::MarkdownPasses
