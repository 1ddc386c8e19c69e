/*
 * Turns every line break of a file's text into "\n" and remembers what each one was, so the text
 * can be written back with its own breaks. normalize builds the value from the text as read,
 * adaptedTo carries it across an edit, and at and bytes then tell what to write for a given line
 * feed. A uniform value holds an empty list and just the dominant kind. Both normalize and
 * fromList keep to that form, so isMixed and operator== can rely on it.
 */
#include "core/documents/LineEndings.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarnel {

namespace {

qsizetype countLineFeeds(QStringView text) {
    return qsizetype(std::count(text.begin(), text.end(), u'\n'));
}

} // namespace

LineEndings::LineEndings(Style dominant, std::vector<Style> perBreak)
    : m_dominant(dominant), m_perBreak(std::move(perBreak)) {}

LineEndings LineEndings::fromList(Style dominant, std::vector<Style> perBreak) {
    // A text without line feeds keeps the dominant kind, so a break typed later still gets it.
    if (perBreak.empty())
        return LineEndings(dominant);
    const Style first = perBreak.front();
    // One kind throughout becomes the uniform value of that kind, even if another was dominant:
    // {CrLf, CrLf} with dominant Lf gives uniform CrLf.
    const bool uniform = std::all_of(perBreak.begin(), perBreak.end(), [&](Style s) { return s == first; });
    if (uniform)
        return LineEndings(first);
    return LineEndings(dominant, std::move(perBreak));
}

LineEndings LineEndings::normalize(QString& text) {
    const qsizetype n = text.size();
    QChar* const data = text.data();
    // The view shares the buffer being rewritten, so the text must not change size before the
    // final truncate.
    const QStringView view(data, n);
    const qsizetype firstCr = view.indexOf(u'\r');
    if (firstCr < 0)
        return LineEndings(Style::Lf);

    // Count each kind; the searches jump from one "\r" to the next.
    qsizetype pairs = 0;
    qsizetype lone = 0;
    qsizetype firstPair = -1;
    qsizetype firstLone = -1;
    for (qsizetype i = firstCr; i >= 0; i = view.indexOf(u'\r', i + 1)) {
        if (i + 1 < n && data[i + 1] == u'\n') {
            if (pairs++ == 0)
                firstPair = i;
        } else if (lone++ == 0) {
            firstLone = i;
        }
    }
    // The count of "\n" includes those inside pairs: "a\r\nb\nc" has two, less one pair, leaving
    // one lone feed.
    const qsizetype feeds = qsizetype(std::count(view.begin(), view.end(), u'\n')) - pairs;

    if (feeds == 0 && lone == 0) {
        // CRLF throughout: drop every "\r", moving whole lines at a time.
        qsizetype out = firstCr;
        // Each pass moves the stretch after one "\r" down to out, which never overtakes the
        // search. For "a\r\nb\r\nc", "\nb" goes to 1 and "\nc" to 3, and the text ends at 5.
        // Source and target can overlap, hence memmove.
        for (qsizetype i = firstCr; i >= 0;) {
            const qsizetype next = view.indexOf(u'\r', i + 1);
            const qsizetype length = (next < 0 ? n : next) - (i + 1);
            std::memmove(data + out, data + i + 1, size_t(length) * sizeof(QChar));
            out += length;
            i = next;
        }
        text.truncate(out);
        return LineEndings(Style::CrLf);
    }
    if (feeds == 0 && pairs == 0) {
        // One unit replaces one unit, so the length stays as it is.
        std::replace(data + firstCr, data + n, QChar(u'\r'), QChar(u'\n'));
        return LineEndings(Style::Cr);
    }

    qsizetype firstFeed = -1;
    for (qsizetype i = view.indexOf(u'\n'); i >= 0 && feeds > 0; i = view.indexOf(u'\n', i + 1)) {
        if (i == 0 || data[i - 1] != u'\r') {
            firstFeed = i;
            break;
        }
    }
    // The most frequent kind; on a tie the one whose first break comes first.
    const std::array<qsizetype, 3> count{feeds, pairs, lone};
    // The slots follow the order of Style (Lf, CrLf, Cr), because the winning index is cast back
    // to Style at the end.
    const std::array<qsizetype, 3> firstAt{firstFeed, firstPair, firstLone};
    // At least two kinds are present here, since the uniform cases have returned, so the loop
    // always finds a winner.
    int dominant = -1;
    for (int k = 0; k < 3; ++k) {
        if (count[k] == 0)
            continue;
        if (dominant < 0 || count[k] > count[dominant] ||
            (count[k] == count[dominant] && firstAt[k] < firstAt[dominant]))
            dominant = k;
    }

    std::vector<Style> perBreak;
    perBreak.reserve(size_t(feeds + pairs + lone));
    qsizetype out = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (c == u'\r') {
            const bool pair = i + 1 < n && data[i + 1] == u'\n';
            perBreak.push_back(pair ? Style::CrLf : Style::Cr);
            // Stepping over the "\n" of a pair keeps it from being recorded again as a break of
            // its own.
            i += pair ? 1 : 0;
            data[out++] = u'\n';
        } else {
            if (c == u'\n')
                perBreak.push_back(Style::Lf);
            data[out++] = c;
        }
    }
    text.truncate(out);
    return LineEndings(Style(dominant), std::move(perBreak));
}

// A uniform value has no entries, so every index falls through to the dominant kind.
LineEndings::Style LineEndings::at(qsizetype breakIndex) const {
    if (breakIndex >= 0 && breakIndex < qsizetype(m_perBreak.size()))
        return m_perBreak[size_t(breakIndex)];
    return m_dominant;
}

LineEndings LineEndings::adaptedTo(QStringView oldText, QStringView newText) const {
    if (!isMixed())
        return *this;
    const qsizetype limit = std::min(oldText.size(), newText.size());
    const qsizetype prefix =
        std::mismatch(oldText.begin(), oldText.begin() + limit, newText.begin()).first - oldText.begin();
    const auto oldTail = std::make_reverse_iterator(oldText.end());
    // The suffix may only use what the prefix left over. Going from "\n\n" to "\n", the prefix
    // takes the one remaining feed and the suffix is 0; without the cap that feed would count in
    // both head and tail.
    const qsizetype suffix =
        std::mismatch(oldTail, oldTail + (limit - prefix), std::make_reverse_iterator(newText.end())).first -
        oldTail;

    const qsizetype headBreaks = countLineFeeds(oldText.first(prefix));
    const qsizetype tailBreaks = countLineFeeds(oldText.last(suffix));
    const qsizetype middleBreaks = countLineFeeds(newText.sliced(prefix, newText.size() - prefix - suffix));
    const qsizetype oldMiddleBreaks =
        countLineFeeds(oldText.sliced(prefix, oldText.size() - prefix - suffix));

    std::vector<Style> next;
    next.reserve(size_t(headBreaks + middleBreaks + tailBreaks));
    for (qsizetype i = 0; i < headBreaks; ++i)
        next.push_back(at(i));
    // Edits that neither add nor remove a line break (typing inside lines at several places, a
    // replace-all of single-line text) keep every break in between as it was; otherwise the
    // breaks in between cannot be told apart and get the dominant kind.
    if (middleBreaks == oldMiddleBreaks) {
        for (qsizetype i = 0; i < middleBreaks; ++i)
            next.push_back(at(headBreaks + i));
    } else {
        next.insert(next.end(), size_t(middleBreaks), m_dominant);
    }
    const qsizetype oldBreaks = countLineFeeds(oldText);
    // Tail entries are counted from the end of the old list, as the edit may have shifted their
    // index: with 5 old breaks and 2 in the tail, entries 3 and 4 are kept.
    for (qsizetype i = oldBreaks - tailBreaks; i < oldBreaks; ++i)
        next.push_back(at(i));
    return fromList(m_dominant, std::move(next));
}

QByteArrayView LineEndings::bytes(Style style) {
    switch (style) {
    case Style::CrLf:
        return "\r\n";
    case Style::Cr:
        return "\r";
    case Style::Lf:
        break;
    }
    return "\n";
}

} // namespace tarnel
