#pragma once

#include <QString>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// Very long lines are shown as several blocks of the editor document (see core/editing/LongLines.h):
// the block break between two pieces of one line, a cut, is the document's alone and never part of the
// text. A cut is a block separator whose character format carries a mark of its own, so undo and redo
// bring cuts back exactly as they were, and a line break the user types never is one. Document
// positions then run ahead of text positions by the cuts before them; these functions convert.
namespace tarnel::EditorPieces {

// Whether the block starts after a cut (it continues the line of the block before it).
bool startsAfterCut(const QTextBlock& block);
// False when the document certainly has no cut, so everything can take the plain path.
bool mayHaveCuts(const QTextDocument& document);

// Replaces the whole text by `documentText` (already in the document's form) without an undo step, its
// long lines cut; one change for the layout, so nothing is laid out before the cuts are in.
// A large document's lines are joined into groups (EditorLines).
void load(QTextDocument& document, QString documentText);

// Whether text typed at the cursor would take the cut mark (the cursor sits in an empty piece).
bool typesCutMark(const QTextCursor& cursor);

// Keeps every block that touches document positions [from, to] bounded, through `cursor` (inside the
// caller's edit block, so one undo step takes the edit and its cuts together): a group of lines grown
// too large is taken apart, and a block longer than a piece is cut. True when it changed anything.
bool cutLongBlocks(QTextCursor& cursor, int from, int to);

// The text of the document, or of document positions [from, to), without the cuts and with the
// document's stand-ins and block breaks turned back into the text's characters.
QString text(const QTextDocument& document);
QString text(const QTextDocument& document, int from, int to);

// Text position of a document position, and the document position of a text position (before the cut
// when the text position lies on one).
qsizetype toText(const QTextDocument& document, int position);
int toDocument(const QTextDocument& document, qsizetype position);

// The text line (from 0) that starts or continues in the block. A walk over the blocks before it when
// the document has cuts or groups of lines.
int lineOfBlock(const QTextDocument& document, const QTextBlock& block);

// Where a document position lies in the text: its line (from 0, cuts not counted) and the place of its
// row on screen along that line, as a share of the line's length (the row's middle, or with `rowTop`
// its start), so that a row of a line shown in many rows or pieces can be found again elsewhere.
struct LinePlace {
    int line = 0;
    double along = 0;
};
LinePlace linePlace(const QTextDocument& document, int position, bool rowTop);
// The document position where text line `line` starts (-1 past the last line).
int lineStart(const QTextDocument& document, int line);

} // namespace tarnel::EditorPieces
