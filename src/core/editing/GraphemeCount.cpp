#include "core/editing/GraphemeCount.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

namespace tarnel::GraphemeCount {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// Opening a character break iterator loads ICU rule data; one per thread is reused for every count.
UBreakIterator* characterIterator() {
    thread_local const std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? opened : nullptr);
    }();
    return iterator.get();
}

// Whether a break always lies between two code units that both have this property (but for "\r\n"):
// their grapheme cluster break class is Other, Control, CR or LF. No rule of the default cluster
// boundaries joins two such units (the joining rules need an Extend, ZWJ, SpacingMark, Prepend,
// Regional_Indicator or Hangul unit on one side), and no rule looks across such a break. One bit per
// BMP code point, taken from ICU once; surrogates never qualify.
class PlainUnits {
public:
    PlainUnits() {
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (U16_IS_SURROGATE(c)) {
                continue;
            }
            const auto kind = UGraphemeClusterBreak(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
            if (kind == U_GCB_OTHER || kind == U_GCB_CONTROL || kind == U_GCB_CR || kind == U_GCB_LF) {
                m_bits[size_t(c) >> 6] |= std::uint64_t(1) << (c & 63);
            }
        }
    }
    bool contains(char16_t unit) const { return ((m_bits[unit >> 6] >> (unit & 63)) & 1) != 0; }

private:
    std::array<std::uint64_t, 0x10000 / 64> m_bits{};
};

const PlainUnits& plainUnits() {
    static const PlainUnits units;
    return units;
}

qsizetype countWithIcu(QStringView text) {
    UBreakIterator* iterator = characterIterator();
    if (iterator == nullptr) {
        return text.size();
    }
    // ICU lengths are 32-bit: longer texts go in pieces, cut after a line feed where one exists.
    constexpr qsizetype kPiece = std::numeric_limits<int32_t>::max() / 2;
    qsizetype total = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(text.size(), start + kPiece);
        if (end < text.size()) {
            const qsizetype lineFeed = text.sliced(start, end - start).lastIndexOf(u'\n');
            if (lineFeed >= 0) {
                end = start + lineFeed + 1;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.utf16() + start), int32_t(end - start),
                     &status);
        if (U_FAILURE(status)) {
            return total + (text.size() - start);
        }
        while (ubrk_next(iterator) != UBRK_DONE) {
            ++total;
        }
        start = end;
    }
    return total;
}

// Points the shared iterator at text; null when ICU is unusable or the text too long for it.
UBreakIterator* iteratorOver(QStringView text) {
    UBreakIterator* iterator = characterIterator();
    if (iterator == nullptr || text.size() > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    return U_SUCCESS(status) ? iterator : nullptr;
}

} // namespace

qsizetype leadingLength(QStringView text, qsizetype clusters) {
    UBreakIterator* iterator = iteratorOver(text);
    if (iterator == nullptr) {
        return std::min(text.size(), std::max<qsizetype>(clusters, 0));
    }
    qsizetype position = 0;
    for (qsizetype taken = 0; taken < clusters; ++taken) {
        const int32_t next = ubrk_next(iterator);
        if (next == UBRK_DONE) {
            break;
        }
        position = next;
    }
    return position;
}

qsizetype trailingLength(QStringView text, qsizetype clusters) {
    UBreakIterator* iterator = iteratorOver(text);
    if (iterator == nullptr) {
        return std::min(text.size(), std::max<qsizetype>(clusters, 0));
    }
    qsizetype position = ubrk_last(iterator);
    for (qsizetype taken = 0; taken < clusters; ++taken) {
        const int32_t previous = ubrk_previous(iterator);
        if (previous == UBRK_DONE) {
            break;
        }
        position = previous;
    }
    return text.size() - position;
}

// Between two plain units there is always a break (but within "\r\n"), so the text falls into runs of
// plain units, one cluster each, and the stretches around everything else, each reaching from the plain
// unit before it (its base) to the last plain unit before the next such break. Only those stretches go
// through ICU, each on its own.
qsizetype count(QStringView text) {
    const PlainUnits& plain = plainUnits();
    const char16_t* const units = text.utf16();
    const qsizetype n = text.size();
    qsizetype total = 0;
    qsizetype i = 0;
    bool carriageReturn = false;
    // One cluster per unit, but for a line feed after a carriage return.
    const auto countPlain = [&](qsizetype from, qsizetype to) {
        total += to - from;
        for (qsizetype k = from + 1; carriageReturn && k < to; ++k) {
            total -= units[k] == u'\n' && units[k - 1] == u'\r' ? 1 : 0;
        }
    };
    while (i < n) {
        qsizetype j = i;
        carriageReturn = false;
        for (; j < n; ++j) {
            const char16_t unit = units[j];
            if (!plain.contains(unit)) {
                break;
            }
            carriageReturn = carriageReturn || unit == u'\r';
        }
        if (j == n) {
            countPlain(i, n);
            break;
        }
        qsizetype start = j;
        if (start > i) {
            --start;
            if (units[start] == u'\n' && start > i && units[start - 1] == u'\r') {
                --start;
            }
        }
        countPlain(i, start);
        qsizetype end = j + 1;
        while (end < n && !(plain.contains(units[end - 1]) && plain.contains(units[end]) &&
                            !(units[end - 1] == u'\r' && units[end] == u'\n'))) {
            ++end;
        }
        total += countWithIcu(text.sliced(start, end - start));
        i = end;
    }
    return total;
}

qsizetype boundaryAtOrBefore(QStringView text, qsizetype position) {
    UBreakIterator* iterator = iteratorOver(text);
    if (iterator == nullptr) {
        return -1;
    }
    const int32_t boundary = ubrk_preceding(iterator, int32_t(position + 1));
    return boundary == UBRK_DONE ? -1 : boundary;
}

} // namespace tarnel::GraphemeCount
