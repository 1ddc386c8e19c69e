#pragma once

#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownInline.h"

#include <QStringView>
#include <span>
#include <vector>

namespace tarnel {

// Pipe tables: the first row is the header, the second (the separator) is skipped, the rest are
// body rows; cells are split at "|" and formatted inline. Keeps its cell list between calls.
class MarkdownTable {
public:
    explicit MarkdownTable(MarkdownInline& formatter) : m_formatter(formatter) {}

    // Appends the table, or nothing for fewer than two rows.
    void render(std::span<const QStringView> rows, MarkdownBuffer& out);

    // Cell texts of one row: split at whole-character "|", an empty first and last field dropped,
    // every field trimmed.
    static void cells(QStringView row, std::vector<QStringView>& out);

private:
    void appendRow(QStringView row, const char* open, const char* close, MarkdownBuffer& out);

    MarkdownInline& m_formatter;
    std::vector<QStringView> m_cells;
};

} // namespace tarnel
