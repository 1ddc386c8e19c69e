#include "core/editing/LongLines.h"

#include "core/editing/GraphemeCount.h"

#include <algorithm>

namespace tarnel::LongLines {

namespace {

// How far back from a piece's end a space is looked for, so pieces of ordinary prose end between words.
constexpr qsizetype kSpaceSearch = kPieceLength / 4;
// The stretch around a cut in which character boundaries are computed.
constexpr qsizetype kClusterWindow = 64;

bool splitsSurrogatePair(QStringView text, qsizetype at) {
    return QChar::isHighSurrogate(text[at - 1].unicode()) && QChar::isLowSurrogate(text[at].unicode());
}

// The last character boundary at or before `limit` and after `start`; `limit` itself (moved off a
// surrogate pair) when a single character is longer than the window.
qsizetype clusterBoundary(QStringView text, qsizetype start, qsizetype limit, qsizetype lineEnd) {
    const qsizetype from = std::max(start, limit - kClusterWindow);
    const qsizetype to = std::min(lineEnd, limit + kClusterWindow);
    const qsizetype boundary = GraphemeCount::boundaryAtOrBefore(text.sliced(from, to - from), limit - from);
    if (boundary >= 0 && from + boundary > start) {
        return from + boundary;
    }
    return splitsSurrogatePair(text, limit) ? limit - 1 : limit;
}

qsizetype cutBefore(QStringView text, qsizetype start, qsizetype lineEnd) {
    const qsizetype limit = start + kPieceLength;
    for (qsizetype i = limit; i > limit - kSpaceSearch; --i) {
        const char16_t before = text[i - 1].unicode();
        if (before == u' ' || before == u'\t') {
            return i;
        }
    }
    return clusterBoundary(text, start, limit, lineEnd);
}

} // namespace

std::vector<qsizetype> cutsOfLine(QStringView text, qsizetype lineStart, qsizetype lineEnd) {
    std::vector<qsizetype> out;
    if (lineEnd - lineStart <= kLongestPiece) {
        return out;
    }
    for (qsizetype start = lineStart; lineEnd - start > kPieceLength;) {
        const qsizetype cut = cutBefore(text, start, lineEnd);
        out.push_back(cut);
        start = cut;
    }
    return out;
}

std::vector<qsizetype> cuts(QStringView text) {
    std::vector<qsizetype> out;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        if (end - start > kLongestPiece) {
            const std::vector<qsizetype> line = cutsOfLine(text, start, end);
            out.insert(out.end(), line.begin(), line.end());
        }
        start = end + 1;
    }
    return out;
}

} // namespace tarnel::LongLines
