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
    // Where one top-level block starts in the output (its separator included, relative to where the
    // conversion began writing) and the source lines it covers.
    struct Mark {
        qsizetype offset = 0;
        qsizetype firstLine = 0;
        qsizetype lastLine = 0;
    };

    MarkdownBlocks();

    // With marks, every top-level block (a list, a code block, a table, each other piece) is
    // recorded as the converter writes it. The first line is numbered firstLine (for a part of a
    // document that starts there). Returns whether anything was written.
    bool convert(QStringView markdown, MarkdownBuffer& out, std::vector<Mark>* marks = nullptr,
                 qsizetype firstLine = 0);
    // Whether the last conversion ended inside a code block (which it then closed at the end).
    bool endedInCode() const { return m_endedInCode; }
    // Whether a line opens or closes a fenced code block.
    static bool isFence(QStringView line);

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
    // Called before the first piece of a top-level block.
    void beginBlock(qsizetype firstLine, qsizetype lastLine);
    void closeList();
    void openList(ListKind kind, qsizetype index);
    // Steps that handle a line on their own (everything except tables and paragraphs).
    bool handled(QStringView line, qsizetype index);
    void closeFence(qsizetype index);
    void flushOpenCode(qsizetype lastLine);
    void appendCode();
    void inlinePiece(const char* open, QStringView text, const char* close);
    // Keeps the output's capacity ahead of what the rest of the document will need.
    void makeRoom(qsizetype consumed, qsizetype lineLength);

    MarkdownBuffer* m_out = nullptr;
    qsizetype m_outStart = 0;
    qsizetype m_inputSize = 0;
    qsizetype m_checkAt = 0;
    bool m_firstPiece = true;
    ListKind m_list = ListKind::None;
    bool m_inCode = false;
    bool m_endedInCode = false;
    qsizetype m_fenceLine = 0;
    std::vector<Mark>* m_marks = nullptr;
    QStringView m_language;
    std::vector<QStringView> m_code;
    std::vector<QStringView> m_rows;
    MarkdownInline m_formatter;
    MarkdownTable m_table;
};

} // namespace tarnel
