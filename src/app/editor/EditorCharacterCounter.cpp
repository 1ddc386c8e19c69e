#include "app/editor/EditorCharacterCounter.h"

#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "core/editing/GraphemeCount.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace tarnel {

namespace {

// One line (or piece of one) with the line feed that ends it, if any. A line feed is a cluster of its
// own but for one after a carriage return, so it never needs to be counted with the text before it.
int countLine(QStringView text, bool lineFeedFollows) {
    const bool ownCluster = lineFeedFollows && !text.endsWith(u'\r');
    return int(GraphemeCount::count(text)) + (ownCluster ? 1 : 0);
}

// Whether the block's text is followed by a line feed of the text (a block break that is no cut).
bool lineFeedAfter(const QTextBlock& block, bool mayHaveCuts) {
    const QTextBlock next = block.next();
    return next.isValid() && (!mayHaveCuts || !EditorPieces::startsAfterCut(next));
}

} // namespace

EditorCharacterCounter::EditorCharacterCounter(QTextDocument* document, std::optional<QStringView> text)
    : QObject(document), m_document(document) {
    setObjectName(QStringLiteral("EditorCharacterCounter"));
    connect(document, &QTextDocument::contentsChange, this, &EditorCharacterCounter::contentsChanged);
    if (text) {
        countAll(*text);
    } else {
        recountAll();
    }
}

EditorCharacterCounter* EditorCharacterCounter::of(QTextDocument* document) {
    auto* counter = document->findChild<EditorCharacterCounter*>(QString(), Qt::FindDirectChildrenOnly);
    return counter != nullptr ? counter : new EditorCharacterCounter(document);
}

int EditorCharacterCounter::countBlock(const QTextBlock& block) {
    ++m_blocksCounted;
    return countLine(EditorDocumentText::blockText(block),
                     lineFeedAfter(block, EditorPieces::mayHaveCuts(*m_document)));
}

void EditorCharacterCounter::recountAll() {
    m_perBlock.clear();
    m_perBlock.reserve(size_t(m_document->blockCount()));
    m_total = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        m_perBlock.push_back(countBlock(block));
        m_total += m_perBlock.back();
    }
}

// A block holds as many units of the text as of the document (stand-ins and line separators take the
// place of what they stand for), and a cut takes none of the text, so each block's text is a slice.
void EditorCharacterCounter::countAll(QStringView text) {
    const bool cuts = EditorPieces::mayHaveCuts(*m_document);
    m_perBlock.clear();
    m_perBlock.reserve(size_t(m_document->blockCount()));
    m_total = 0;
    qsizetype at = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const qsizetype length =
            std::max<qsizetype>(0, std::min<qsizetype>(block.length() - 1, text.size() - at));
        const bool lineFeed = lineFeedAfter(block, cuts);
        ++m_blocksCounted;
        m_perBlock.push_back(countLine(text.sliced(at, length), lineFeed));
        m_total += m_perBlock.back();
        at += length + (lineFeed ? 1 : 0);
    }
}

// The blocks before the change and those after it are the same as before; only the run of blocks the
// change touched is counted again. The old run is as long as the new one plus the blocks that went.
void EditorCharacterCounter::contentsChanged(int position, int /*charsRemoved*/, int charsAdded) {
    const int blocks = m_document->blockCount();
    const int lastPosition = std::max(0, m_document->characterCount() - 1);
    const QTextBlock first = m_document->findBlock(std::clamp(position, 0, lastPosition));
    const QTextBlock last = m_document->findBlock(std::clamp(position + charsAdded, 0, lastPosition));
    const int firstNumber = first.blockNumber();
    const int lastNumber = last.blockNumber();
    const int oldLastNumber = lastNumber + int(m_perBlock.size()) - blocks;
    if (!first.isValid() || !last.isValid() || oldLastNumber < firstNumber - 1 ||
        oldLastNumber >= int(m_perBlock.size())) {
        recountAll();
        return;
    }
    std::vector<int> counts;
    counts.reserve(size_t(lastNumber - firstNumber + 1));
    for (QTextBlock block = first;; block = block.next()) {
        counts.push_back(countBlock(block));
        if (block == last) {
            break;
        }
    }
    const auto oldBegin = m_perBlock.begin() + firstNumber;
    const auto oldEnd = m_perBlock.begin() + oldLastNumber + 1;
    for (auto it = oldBegin; it != oldEnd; ++it) {
        m_total -= *it;
    }
    for (const int count : counts) {
        m_total += count;
    }
    // Overwrite what overlaps, then insert or erase the difference.
    const auto overlap = std::min<std::ptrdiff_t>(oldEnd - oldBegin, std::ptrdiff_t(counts.size()));
    std::copy_n(counts.begin(), overlap, oldBegin);
    if (std::ptrdiff_t(counts.size()) > overlap) {
        m_perBlock.insert(oldBegin + overlap, counts.begin() + overlap, counts.end());
    } else {
        m_perBlock.erase(oldBegin + overlap, oldEnd);
    }
}

} // namespace tarnel
