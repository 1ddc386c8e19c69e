#include "core/editing/GraphemeCount.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unicode/ubrk.h>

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

// Code units that are a cluster of their own whatever stands around them, as long as nothing that
// extends or joins stands next to them: everything below U+0300, CJK punctuation (but for the tone
// marks U+302A..U+302F), the CJK ideographs and the full-width forms. Most documents are only these.
bool standsAlone(char16_t unit) {
    return unit < 0x300 || (unit >= 0x3000 && unit <= 0x3029) || (unit >= 0x3030 && unit <= 0x303F) ||
           (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0x4E00 && unit <= 0x9FFF) ||
           (unit >= 0xFF01 && unit <= 0xFF60);
}

// Counts text made only of such units (a line feed after a carriage return joins it); -1 for other text.
qsizetype countStandAloneUnits(QStringView text) {
    qsizetype clusters = 0;
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.utf16()[i];
        if (!standsAlone(unit)) {
            return -1;
        }
        if (unit != u'\n' || previous != u'\r') {
            ++clusters;
        }
        previous = unit;
    }
    return clusters;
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

qsizetype count(QStringView text) {
    const qsizetype simple = countStandAloneUnits(text);
    return simple >= 0 ? simple : countWithIcu(text);
}

} // namespace tarnel::GraphemeCount
