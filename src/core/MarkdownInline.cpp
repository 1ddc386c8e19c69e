#include "core/MarkdownInline.h"

#include "core/MarkdownChars.h"

#include <algorithm>
#include <utility>

namespace tarnel {

namespace {

// First index >= from holding c (or the length), remembered so that a run of lookups from
// increasing positions scans every unit once.
class NextOf {
public:
    NextOf(QStringView text, char16_t c) : text_(text), c_(c) {}

    qsizetype from(qsizetype position) {
        if (position >= text_.size()) {
            return text_.size();
        }
        if (position < searchedFrom_ || position > found_) {
            searchedFrom_ = position;
            found_ = MarkdownChars::findUnit(text_.utf16(), position, text_.size(), c_);
        }
        return found_;
    }

private:
    QStringView text_;
    char16_t c_;
    qsizetype searchedFrom_ = -1;
    qsizetype found_ = -1;
};

// Copies the unmatched text between matches lazily, so a pass without matches writes nothing.
class Splicer {
public:
    // keep: append after what out holds (the last pass writes straight into the caller's output).
    Splicer(QStringView in, MarkdownBuffer& out, bool keep) : in_(in), out_(out), keep_(keep) {}

    // Starts a match at start: flushes the text since the last match.
    void begin(qsizetype start) {
        if (!matched_) {
            if (!keep_) {
                out_.clear();
            }
            out_.reserve(out_.size() + in_.size() + 32);
            matched_ = true;
        }
        out_.append(in_.sliced(copied_, start - copied_));
    }
    void group(qsizetype start, qsizetype end) { out_.append(in_.sliced(start, end - start)); }
    template <size_t N>
    void literal(const char (&text)[N]) {
        out_.appendAscii(text);
    }
    void end(qsizetype matchEnd) { copied_ = matchEnd; }

    bool finish() {
        if (matched_) {
            out_.append(in_.sliced(copied_));
        }
        return matched_;
    }

private:
    QStringView in_;
    MarkdownBuffer& out_;
    bool keep_;
    qsizetype copied_ = 0;
    bool matched_ = false;
};

} // namespace

void MarkdownInline::format(QStringView text, MarkdownBuffer& out) {
    enum : unsigned { kBracket = 1, kBacktick = 2, kStar = 4, kBang = 8 };
    static constexpr char16_t kMarkers[4] = {u'[', u'`', u'*', u'!'};
    const unsigned present = MarkdownChars::presenceOf(text.utf16(), text.size(), kMarkers);
    // "!" alone begins nothing.
    if ((present & ~kBang) == 0) {
        out.appendEscaped(text);
        return;
    }
    // Escaping maps no character onto or away from a marker, so it can come first as written.
    // The templates add no marker characters either, so a marker absent now stays absent.
    using Pass = bool (*)(QStringView, MarkdownBuffer&, bool);
    Pass passes[5];
    int count = 0;
    if (present & kBracket) {
        if (present & kBang) {
            passes[count++] = &MarkdownInline::images;
        }
        passes[count++] = &MarkdownInline::links;
    }
    if (present & kBacktick) {
        passes[count++] = &MarkdownInline::codeSpans;
    }
    if (present & kStar) {
        passes[count++] = &MarkdownInline::bold;
        passes[count++] = &MarkdownInline::italics;
    }
    first_.clear();
    first_.appendEscaped(text);
    MarkdownBuffer* current = &first_;
    MarkdownBuffer* other = &second_;
    for (int k = 0; k + 1 < count; ++k) {
        if (passes[k](current->view(), *other, false)) {
            std::swap(current, other);
        }
    }
    if (!passes[count - 1](current->view(), out, true)) {
        out.append(current->view());
    }
}

// !\[([^\]]*)\]\(([^)]+)\)  ->  <img alt="$1" src="$2">
bool MarkdownInline::images(QStringView in, MarkdownBuffer& out, bool keep) {
    const char16_t* s = in.utf16();
    const qsizetype n = in.size();
    NextOf close(in, u']');
    NextOf paren(in, u')');
    NextOf open(in, u'[');
    Splicer splice(in, out, keep);
    qsizetype start = 0; // leftmost position a match may begin at
    for (;;) {
        qsizetype bracket = open.from(start + 1);
        while (bracket < n && s[bracket - 1] != u'!') {
            bracket = open.from(bracket + 1);
        }
        if (bracket >= n) {
            break;
        }
        const qsizetype closing = close.from(bracket + 1);
        if (closing >= n) {
            break; // no "]" left for this or any later candidate
        }
        if (closing + 1 < n && s[closing + 1] == u'(') {
            const qsizetype target = paren.from(closing + 2);
            if (target >= n) {
                break; // every later candidate closes its brackets at or after this one
            }
            if (target > closing + 2) {
                splice.begin(bracket - 1);
                splice.literal("<img alt=\"");
                splice.group(bracket + 1, closing);
                splice.literal("\" src=\"");
                splice.group(closing + 2, target);
                splice.literal("\">");
                splice.end(target + 1);
                start = target + 1;
                continue;
            }
        }
        start = bracket;
    }
    return splice.finish();
}

// \[([^\]]+)\]\(([^)]+)\)  ->  <a href="$2">$1</a>
bool MarkdownInline::links(QStringView in, MarkdownBuffer& out, bool keep) {
    const char16_t* s = in.utf16();
    const qsizetype n = in.size();
    NextOf close(in, u']');
    NextOf paren(in, u')');
    NextOf open(in, u'[');
    Splicer splice(in, out, keep);
    qsizetype start = 0;
    for (;;) {
        const qsizetype bracket = open.from(start);
        if (bracket >= n) {
            break;
        }
        const qsizetype closing = close.from(bracket + 1);
        if (closing >= n) {
            break;
        }
        if (closing > bracket + 1 && closing + 1 < n && s[closing + 1] == u'(') {
            const qsizetype target = paren.from(closing + 2);
            if (target >= n) {
                break;
            }
            if (target > closing + 2) {
                splice.begin(bracket);
                splice.literal("<a href=\"");
                splice.group(closing + 2, target);
                splice.literal("\">");
                splice.group(bracket + 1, closing);
                splice.literal("</a>");
                splice.end(target + 1);
                start = target + 1;
                continue;
            }
        }
        start = bracket + 1;
    }
    return splice.finish();
}

// `([^`]+)`  ->  <code>$1</code>
bool MarkdownInline::codeSpans(QStringView in, MarkdownBuffer& out, bool keep) {
    const qsizetype n = in.size();
    NextOf tick(in, u'`');
    Splicer splice(in, out, keep);
    qsizetype start = 0;
    for (;;) {
        const qsizetype open = tick.from(start);
        const qsizetype close = tick.from(open + 1);
        if (close >= n) {
            break;
        }
        if (close == open + 1) {
            start = close; // "``": the second backtick may open the next span
            continue;
        }
        splice.begin(open);
        splice.literal("<code>");
        splice.group(open + 1, close);
        splice.literal("</code>");
        splice.end(close + 1);
        start = close + 1;
    }
    return splice.finish();
}

// \*\*([^*]+)\*\*  ->  <strong>$1</strong>
bool MarkdownInline::bold(QStringView in, MarkdownBuffer& out, bool keep) {
    const char16_t* s = in.utf16();
    const qsizetype n = in.size();
    NextOf star(in, u'*');
    Splicer splice(in, out, keep);
    qsizetype start = 0;
    for (;;) {
        qsizetype open = star.from(start);
        while (open + 1 < n && s[open + 1] != u'*') {
            open = star.from(open + 1);
        }
        if (open + 1 >= n) {
            break;
        }
        const qsizetype close = star.from(open + 2);
        if (close >= n) {
            break; // no closing pair for this or any later opening
        }
        if (close > open + 2 && close + 1 < n && s[close + 1] == u'*') {
            splice.begin(open);
            splice.literal("<strong>");
            splice.group(open + 2, close);
            splice.literal("</strong>");
            splice.end(close + 2);
            start = close + 2;
            continue;
        }
        start = open + 1;
    }
    return splice.finish();
}

// \*([^*]+)\*  ->  <em>$1</em>
bool MarkdownInline::italics(QStringView in, MarkdownBuffer& out, bool keep) {
    const qsizetype n = in.size();
    NextOf star(in, u'*');
    Splicer splice(in, out, keep);
    qsizetype start = 0;
    for (;;) {
        const qsizetype open = star.from(start);
        const qsizetype close = star.from(open + 1);
        if (close >= n) {
            break;
        }
        if (close == open + 1) {
            start = close;
            continue;
        }
        splice.begin(open);
        splice.literal("<em>");
        splice.group(open + 1, close);
        splice.literal("</em>");
        splice.end(close + 1);
        start = close + 1;
    }
    return splice.finish();
}

} // namespace tarnel
