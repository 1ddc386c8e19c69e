#pragma once

#include <QString>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// A large document is held in groups of text lines (see core/editing/LineGroups.h): inside a block of
// the editor document, a line feed of the text is a joint, U+2028, which Qt lays out as a forced line
// break. A genuine U+2028 of the text is stored as a stand-in (EditorDocumentText), so every U+2028 in
// the document is a line feed of the text, at the same position. Each block keeps the number of its
// joints as its user state, kept up to date edit by edit, so line numbers cost a walk over blocks, not
// over characters.
namespace tarnel::EditorLines {

inline constexpr char16_t kJoint = 0x2028;

// Documents with more lines than this are grouped; for tests, which force grouping on small texts.
void setGroupedFrom(qsizetype lines);

// Joins the lines of `documentText` (in the document's form) into groups when it has enough lines.
// True when it joined any.
bool join(QString& documentText);

// A load of the whole document goes beginLoad, insertion of `documentText`, noteLoaded (before any
// cut is made), endLoad: the joints of every block are noted from the text, and from then on the
// counts follow every change.
void beginLoad(QTextDocument& document);
void noteLoaded(QTextDocument& document, QStringView documentText);
void endLoad(QTextDocument& document);

// Qt counts a block that is not laid out as one row of the scroll range, and forgets every block's
// rows whenever the text width changes; this counts each such group as tall as its lines again.
void restoreRowCounts(QTextDocument& document);

// False when the document certainly has no joint.
bool mayHaveJoints(const QTextDocument& document);
// The joints of the block.
int jointsIn(const QTextBlock& block);

// The text line around document position `position` inside `block`: its start and end (before its
// joint or block break), in document positions, and which line of the block it is (from 0).
struct Span {
    int start = 0;
    int end = 0;
    int index = 0;
};
Span lineAround(const QTextBlock& block, int position);
// The document position after the `n`-th joint of the block (its start for n = 0).
int lineStartInBlock(const QTextBlock& block, int n);

// Takes apart, through `cursor` (inside the caller's edit block), every group touching document
// positions [from, to] that edits made too large: its joints become block breaks. True when it did.
bool splitOversized(QTextCursor& cursor, int from, int to);

} // namespace tarnel::EditorLines
