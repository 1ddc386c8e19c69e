#pragma once

#include <QString>
#include <QStringView>

class QTextBlock;
class QTextDocument;

namespace tarnel::EditorDocumentText {

// QTextDocument turns "\r", U+2029, U+FDD0 and U+FDD1 into block breaks when text is inserted, and the
// editor uses U+2028 for the line feeds inside a group of lines (EditorLines), so it stores each of
// them as an invisible stand-in of the same length (unassigned, default-ignorable
// code points that no font draws) and swaps them back whenever text leaves the document. Positions stay
// the same in both forms. The stand-ins themselves cannot be stored: U+FFF0 to U+FFF4 come back as the
// characters they stand for. A U+2028 of the text is therefore no line break on screen (nor is it one in
// Markdown).
inline constexpr char16_t kCarriageReturnStandIn = 0xFFF0;
inline constexpr char16_t kParagraphSeparatorStandIn = 0xFFF1;
inline constexpr char16_t kFrameStartStandIn = 0xFFF2;
inline constexpr char16_t kFrameEndStandIn = 0xFFF3;
inline constexpr char16_t kLineSeparatorStandIn = 0xFFF4;

// Text as it is handed to QTextCursor::insertText: "\n" is the only character that breaks a block.
QString toDocument(QString text);
// Document text (block breaks as U+2029, joints as U+2028, stand-ins) back to the text: "\n" breaks.
QString fromDocument(QString documentText);

// The whole text of the document, exactly: QTextDocument::toPlainText would replace no-break spaces,
// and the cuts of very long lines (EditorPieces) are left out.
QString text(const QTextDocument& document);
// One block's text without its break.
QString blockText(const QTextBlock& block);

} // namespace tarnel::EditorDocumentText
