#include "app/editor/DocumentTextCopy.h"

#include "app/editor/EditorPieces.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <algorithm>

namespace tarnel {

namespace {

constexpr qint64 kSliceNs = qint64(DocumentTextCopy::kSliceMs) * 1000 * 1000;
// What one read should take: a few fit in a slice, and one slower than expected still ends in time.
constexpr qint64 kReadNs = kSliceNs / 3;
// Bounds of one read: the size is steered towards kReadNs from read to read, at most halved or
// doubled each time, so one read slowed by the machine costs only a little speed afterwards.
constexpr qsizetype kShortestRead = 4096;
constexpr qsizetype kLongestRead = 2 << 20;

qint64 machineNanoseconds() {
    static const QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return since.nsecsElapsed();
}

} // namespace

DocumentTextCopy::DocumentTextCopy(QTextDocument* document, QObject* parent)
    : QObject(parent), m_document(document), m_clock(machineNanoseconds) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    connect(document, &QTextDocument::contentsChange, this, &DocumentTextCopy::documentChanged);
}

qsizetype DocumentTextCopy::documentLength() const {
    return m_document->characterCount() - 1;
}

void DocumentTextCopy::clear() {
    m_head.clear();
    m_headEnd = 0;
    m_tail.clear();
    m_tailSpan = 0;
}

void DocumentTextCopy::start() {
    if (isRunning()) {
        return;
    }
    if (!m_document) {
        Q_EMIT abandoned();
        return;
    }
    clear();
    m_pivotFrom = -1;
    m_pivotTo = -1;
    m_timer.start();
    step();
}

void DocumentTextCopy::cancel() {
    m_timer.stop();
    clear();
}

void DocumentTextCopy::cutHeadBackTo(qsizetype position) {
    while (!m_head.empty() && m_headEnd - m_head.back().span >= position) {
        m_headEnd -= m_head.back().span;
        m_head.pop_back();
    }
    if (m_head.empty() || m_headEnd <= position) {
        return;
    }
    Piece& last = m_head.back();
    const qsizetype start = m_headEnd - last.span;
    if (last.text.size() == last.span) {
        last.text.truncate(position - start);
        last.span = position - start;
        m_headEnd = position;
    } else {
        // Where the piece has cuts, its text offsets are no document offsets: it goes whole.
        m_headEnd = start;
        m_head.pop_back();
    }
}

void DocumentTextCopy::cutTailBackTo(qsizetype oldEditEnd, qsizetype oldTailStart) {
    qsizetype start = oldTailStart;
    while (!m_tail.empty() && start + m_tail.back().span <= oldEditEnd) {
        start += m_tail.back().span;
        m_tailSpan -= m_tail.back().span;
        m_tail.pop_back();
    }
    if (m_tail.empty() || start >= oldEditEnd) {
        return;
    }
    Piece& first = m_tail.back();
    if (first.text.size() == first.span) {
        const qsizetype dropped = oldEditEnd - start;
        first.text.remove(0, dropped);
        first.span -= dropped;
        m_tailSpan -= dropped;
    } else {
        m_tailSpan -= first.span;
        m_tail.pop_back();
    }
}

void DocumentTextCopy::documentChanged(int position, int removed, int added) {
    if (!isRunning() || !m_document) {
        return;
    }
    const qsizetype length = documentLength();
    m_pivotFrom = std::min<qsizetype>(position, length);
    m_pivotTo = std::min<qsizetype>(qsizetype(position) + added, length);
    // Positions before the edit are untouched, and so are those after it in the old text.
    if (position < m_headEnd) {
        cutHeadBackTo(position);
    }
    const qsizetype oldTailStart = length - added + removed - m_tailSpan;
    if (m_tailSpan > 0 && qsizetype(position) + removed > oldTailStart) {
        cutTailBackTo(qsizetype(position) + removed, oldTailStart);
    }
}

DocumentTextCopy::Piece DocumentTextCopy::read(qsizetype from, qsizetype to) {
    const qint64 started = m_clock();
    Piece piece{EditorPieces::text(*m_document, int(from), int(to)), to - from};
    const qint64 ns = std::max<qint64>(1, m_clock() - started);
    // A read cut short by the head, the tail or the latest edit says little, unless it was slow.
    if (2 * piece.span >= m_readSize || ns > kReadNs) {
        const double proposed = double(piece.span) * double(kReadNs) / double(ns);
        m_readSize = std::clamp(qsizetype(std::clamp(proposed, m_readSize / 2.0, m_readSize * 2.0)),
                                kShortestRead, kLongestRead);
    }
    return piece;
}

bool DocumentTextCopy::step() {
    if (!isRunning()) {
        return false;
    }
    if (!m_document) {
        cancel();
        Q_EMIT abandoned();
        return false;
    }
    const qint64 sliceStarted = m_clock();
    qsizetype copied = 0;
    for (;;) {
        const qsizetype tailStart = documentLength() - m_tailSpan;
        if (m_headEnd >= tailStart) {
            break;
        }
        if (m_positionsPerSlice > 0 ? copied >= m_positionsPerSlice
                                    : copied > 0 && m_clock() - sliceStarted > kSliceNs - kReadNs) {
            return false;
        }
        const qsizetype most = m_positionsPerSlice > 0 ? m_positionsPerSlice - copied : m_readSize;
        // The head goes up to the latest edit, the tail down to its end; what the edit itself left
        // between them goes to the head last.
        const bool tailSide = m_pivotFrom >= 0 && m_headEnd >= m_pivotFrom && tailStart > m_pivotTo;
        if (tailSide) {
            const qsizetype from = std::max({m_headEnd, m_pivotTo, tailStart - most});
            m_tail.push_back(read(from, tailStart));
            m_tailSpan += tailStart - from;
            copied += tailStart - from;
        } else {
            const qsizetype limit = m_pivotFrom > m_headEnd ? m_pivotFrom : tailStart;
            const qsizetype to = std::min({tailStart, limit, m_headEnd + most});
            m_head.push_back(read(m_headEnd, to));
            copied += to - m_headEnd;
            m_headEnd = to;
        }
    }
    m_timer.stop();
    const QStringList pieces = takePieces();
    Q_EMIT finished(pieces);
    return true;
}

QStringList DocumentTextCopy::takePieces() {
    QStringList pieces;
    pieces.reserve(qsizetype(m_head.size() + m_tail.size()));
    for (Piece& piece : m_head) {
        pieces.append(std::move(piece.text));
    }
    for (auto piece = m_tail.rbegin(); piece != m_tail.rend(); ++piece) {
        pieces.append(std::move(piece->text));
    }
    clear();
    return pieces;
}

} // namespace tarnel
