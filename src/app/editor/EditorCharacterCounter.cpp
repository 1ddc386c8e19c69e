#include "app/editor/EditorCharacterCounter.h"

#include "app/editor/EditorDocumentText.h"
#include "core/editing/GraphemeCount.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace tarnel {

EditorCharacterCounter::EditorCharacterCounter(QTextDocument* document)
    : QObject(document), document_(document) {
    setObjectName(QStringLiteral("EditorCharacterCounter"));
    connect(document, &QTextDocument::contentsChange, this, &EditorCharacterCounter::contentsChanged);
    recountAll();
}

EditorCharacterCounter* EditorCharacterCounter::of(QTextDocument* document) {
    auto* counter = document->findChild<EditorCharacterCounter*>(QString(), Qt::FindDirectChildrenOnly);
    return counter != nullptr ? counter : new EditorCharacterCounter(document);
}

int EditorCharacterCounter::countBlock(const QTextBlock& block) {
    ++blocksCounted_;
    QString text = EditorDocumentText::blockText(block);
    if (block.next().isValid()) {
        text.append(u'\n');
    }
    return int(GraphemeCount::count(text));
}

void EditorCharacterCounter::recountAll() {
    perBlock_.clear();
    perBlock_.reserve(size_t(document_->blockCount()));
    total_ = 0;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        perBlock_.push_back(countBlock(block));
        total_ += perBlock_.back();
    }
}

// The blocks before the change and those after it are the same as before; only the run of blocks the
// change touched is counted again. The old run is as long as the new one plus the blocks that went.
void EditorCharacterCounter::contentsChanged(int position, int /*charsRemoved*/, int charsAdded) {
    const int blocks = document_->blockCount();
    const int lastPosition = std::max(0, document_->characterCount() - 1);
    const QTextBlock first = document_->findBlock(std::clamp(position, 0, lastPosition));
    const QTextBlock last = document_->findBlock(std::clamp(position + charsAdded, 0, lastPosition));
    const int firstNumber = first.blockNumber();
    const int lastNumber = last.blockNumber();
    const int oldLastNumber = lastNumber + int(perBlock_.size()) - blocks;
    if (!first.isValid() || !last.isValid() || oldLastNumber < firstNumber - 1 ||
        oldLastNumber >= int(perBlock_.size())) {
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
    const auto oldBegin = perBlock_.begin() + firstNumber;
    const auto oldEnd = perBlock_.begin() + oldLastNumber + 1;
    for (auto it = oldBegin; it != oldEnd; ++it) {
        total_ -= *it;
    }
    for (const int count : counts) {
        total_ += count;
    }
    // Overwrite what overlaps, then insert or erase the difference.
    const auto overlap = std::min<std::ptrdiff_t>(oldEnd - oldBegin, std::ptrdiff_t(counts.size()));
    std::copy_n(counts.begin(), overlap, oldBegin);
    if (std::ptrdiff_t(counts.size()) > overlap) {
        perBlock_.insert(oldBegin + overlap, counts.begin() + overlap, counts.end());
    } else {
        perBlock_.erase(oldBegin + overlap, oldEnd);
    }
}

} // namespace tarnel
