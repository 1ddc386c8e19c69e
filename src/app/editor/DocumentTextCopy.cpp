#include "app/editor/DocumentTextCopy.h"

#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace tarnel {

namespace {

// Tail blocks are joined in chunks of this many, so a huge document costs a few hundred strings, not
// one per line.
constexpr size_t kChunkBlocks = 4096;

// A block's text with the line feed that ends it (every block but the last has one).
QString withBreak(const QTextBlock& block) {
    QString text = EditorDocumentText::blockText(block);
    if (block.next().isValid()) {
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

DocumentTextCopy::DocumentTextCopy(QTextDocument* document, QObject* parent)
    : QObject(parent), m_document(document) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    connect(document, &QTextDocument::contentsChange, this, &DocumentTextCopy::documentChanged);
}

qsizetype DocumentTextCopy::textLength() const {
    return m_document->characterCount() - 1;
}

void DocumentTextCopy::start() {
    if (isRunning()) {
        return;
    }
    if (!m_document) {
        Q_EMIT abandoned();
        return;
    }
    // Where very long lines are shown in pieces, document positions are no text positions; such a
    // document is copied at once.
    if (EditorPieces::mayHaveCuts(*m_document)) {
        Q_EMIT finished(QStringList{EditorDocumentText::text(*m_document)});
        return;
    }
    m_head.clear();
    m_tailBlocks.clear();
    m_tailChunks.clear();
    m_tailLength = 0;
    m_pivot = -1;
    m_timer.start();
    step();
}

void DocumentTextCopy::cancel() {
    m_timer.stop();
    m_head = QString();
    m_tailBlocks.clear();
    m_tailChunks.clear();
    m_tailLength = 0;
}

void DocumentTextCopy::addToTail(QString blockText) {
    m_tailLength += blockText.size();
    m_tailBlocks.push_back(std::move(blockText));
    if (m_tailBlocks.size() == kChunkBlocks) {
        QString chunk;
        qsizetype size = 0;
        for (const QString& block : m_tailBlocks) {
            size += block.size();
        }
        chunk.reserve(size);
        for (auto block = m_tailBlocks.rbegin(); block != m_tailBlocks.rend(); ++block) {
            chunk += *block;
        }
        m_tailChunks.push_back(std::move(chunk));
        m_tailBlocks.clear();
    }
}

void DocumentTextCopy::dropTailUpTo(qsizetype oldEditEnd, qsizetype oldTailStart) {
    // The tail stays only where it starts after the edit, with the line feed before it untouched, so
    // its start is still the start of a block. Blocks nearest the edit go first, then whole chunks.
    while (m_tailLength > 0 && oldTailStart <= oldEditEnd) {
        qsizetype dropped = 0;
        if (!m_tailBlocks.empty()) {
            dropped = m_tailBlocks.back().size();
            m_tailBlocks.pop_back();
        } else {
            dropped = m_tailChunks.back().size();
            m_tailChunks.pop_back();
        }
        m_tailLength -= dropped;
        oldTailStart += dropped;
    }
}

void DocumentTextCopy::documentChanged(int position, int removed, int added) {
    if (!isRunning() || !m_document) {
        return;
    }
    m_pivot = position;
    // Blocks before the edited one are untouched.
    if (position < m_head.size()) {
        m_head.truncate(m_document->findBlock(position).position());
    }
    const qsizetype oldLength = textLength() - added + removed;
    const qsizetype oldTailStart = oldLength - m_tailLength;
    if (m_tailLength > 0 && position + qsizetype(removed) >= oldTailStart) {
        dropTailUpTo(position + qsizetype(removed), oldTailStart);
    }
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
    QElapsedTimer clock;
    clock.start();
    for (int copied = 1;; ++copied) {
        const qsizetype headEnd = m_head.size();
        const qsizetype tailBegin = tailStart();
        if (headEnd >= tailBegin) {
            break;
        }
        // Both ends must sit on block starts; text typed right after a head that holds the last block
        // (which has no line feed) moves that block's end.
        if (const QTextBlock atHead = m_document->findBlock(int(headEnd)); atHead.position() != headEnd) {
            m_head.truncate(atHead.position());
            continue;
        }
        if (m_tailLength > 0 && m_document->findBlock(int(tailBegin)).position() != tailBegin) {
            m_tailBlocks.clear();
            m_tailChunks.clear();
            m_tailLength = 0;
            continue;
        }
        const QTextBlock pivot = m_pivot < 0 ? QTextBlock() : m_document->findBlock(int(m_pivot));
        if (!pivot.isValid() || headEnd < pivot.position()) {
            m_head += withBreak(m_document->findBlock(int(headEnd)));
        } else if (tailBegin > pivot.position() + pivot.length()) {
            addToTail(withBreak(m_document->findBlock(int(tailBegin - 1))));
        } else {
            // Only the edited block is left between head and tail.
            m_head += withBreak(m_document->findBlock(int(headEnd)));
        }
        if ((m_blocksPerSlice > 0 && copied >= m_blocksPerSlice) ||
            (copied % 128 == 0 && clock.elapsed() >= kSliceMs)) {
            return false;
        }
    }
    m_timer.stop();
    const QStringList pieces = takePieces();
    Q_EMIT finished(pieces);
    return true;
}

QStringList DocumentTextCopy::takePieces() {
    QStringList pieces;
    pieces.reserve(qsizetype(1 + m_tailBlocks.size() + m_tailChunks.size()));
    pieces.append(std::move(m_head));
    for (auto block = m_tailBlocks.rbegin(); block != m_tailBlocks.rend(); ++block) {
        pieces.append(std::move(*block));
    }
    for (auto chunk = m_tailChunks.rbegin(); chunk != m_tailChunks.rend(); ++chunk) {
        pieces.append(std::move(*chunk));
    }
    m_head = QString();
    m_tailBlocks.clear();
    m_tailChunks.clear();
    m_tailLength = 0;
    return pieces;
}

} // namespace tarnel
