#pragma once

#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownInline.h"
#include "core/markdown/MarkdownTable.h"

#include <QStringView>
#include <optional>
#include <vector>

namespace tarnel {

// The block converter: classifies every source line on its own, in one pass, and appends the
// HTML pieces (joined by "\n") to a buffer. The only state carried between lines is the open
// fenced code block and the kind of the open list.
class MarkdownBlocks {
public:
    MarkdownBlocks();

    void convert(QStringView markdown, MarkdownBuffer& out);

    struct Task {
        bool checked = false;
        QStringView text;
    };
    // ^(\s*)[-*]\s+\[([ xX])\]\s+(.*)$ at the start of line: the checked state and group 3.
    static std::optional<Task> parseTask(QStringView line);
    // Length of the ^\d+\.\s+ match at the start of line, or 0.
    static qsizetype orderedMarker(QStringView line);

private:
    enum class ListKind { None, Unordered, Ordered, Task };

    void piece();
    void closeList();
    void openList(ListKind kind);
    // Steps that handle a line on their own (everything except tables and paragraphs).
    bool handled(QStringView line, qsizetype index);
    void closeFence();
    void flushOpenCode();
    void appendCode();
    void inlinePiece(const char* open, QStringView text, const char* close);
    // Keeps the output's capacity ahead of what the rest of the document will need.
    void makeRoom(qsizetype consumed, qsizetype lineLength);

    MarkdownBuffer* out_ = nullptr;
    qsizetype outStart_ = 0;
    qsizetype inputSize_ = 0;
    qsizetype checkAt_ = 0;
    bool firstPiece_ = true;
    ListKind list_ = ListKind::None;
    bool inCode_ = false;
    QStringView language_;
    std::vector<QStringView> code_;
    std::vector<QStringView> rows_;
    MarkdownInline formatter_;
    MarkdownTable table_;
};

} // namespace tarnel
