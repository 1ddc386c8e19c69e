#include "app/editor/EditorCharacterCounter.h"

#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "core/editing/GraphemeCount.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace tarnel {

EditorCharacterCounter::EditorCharacterCounter(QTextDocument* document)
    : QObject(document), m_document(document) {
    setObjectName(QStringLiteral("EditorCharacterCounter"));
    connect(document, &QTextDocument::contentsChange, this, &EditorCharacterCounter::contentsChanged);
    recountAll();
}

EditorCharacterCounter* EditorCharacterCounter::of(QTextDocument* document) {
    auto* counter = document->findChild<EditorCharacterCounter*>(QString(), Qt::FindDirectChildrenOnly);
    return counter != nullptr ? counter : new EditorCharacterCounter(document);
}

int EditorCharacterCounter::countBlock(const QTextBlock& block) {
    ++m_blocksCounted;
    QString text = EditorDocumentText::blockText(block);
    if (block.next().isValid() && !EditorPieces::startsAfterCut(block.next())) {
        text.append(u'\n');
    }
    return int(GraphemeCount::count(text));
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
