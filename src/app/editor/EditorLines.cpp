/*
 * Holds many text lines in one block by joining them with U+2028, and keeps the number of these
 * joints in each block's user state. A load suspends the counting, notes the joints from the
 * inserted text and then connects a handler that recounts the blocks touched by later changes. The
 * lookups use the stored counts to skip blocks without joints, and search the block's text when
 * they need a place in it. Flags kept as properties on the document record whether a load is
 * running, whether the handler is connected and whether joints may exist.
 */
#include "app/editor/EditorLines.h"

#include "core/editing/LineGroups.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace tarnel::EditorLines {

namespace {

constexpr const char* kHasJoints = "tarnelHasJoints";
constexpr const char* kLoading = "tarnelLoadingLines";
constexpr const char* kTracked = "tarnelTracksLines";

qsizetype g_groupedFrom = LineGroups::kGroupedFrom;

int countJoints(QStringView text) {
    return int(std::count(text.begin(), text.end(), QChar(kJoint)));
}

// The document's flag is raised here and lowered in beginLoad alone, so it can stay true after the
// last joint is deleted. It answers "may have", not "has".
void setJoints(QTextDocument& document, QTextBlock block, int joints) {
    if (block.userState() != joints) {
        block.setUserState(joints);
    }
    if (joints > 0) {
        document.setProperty(kHasJoints, true);
    }
}

// Joints come and go with typed and pasted text, Shift+Return, undo and redo: the blocks a change
// touched are counted again.
void recount(QTextDocument& document, int position, int added) {
    // During a load the counts come from noteLoaded, which spares reading every block's text back
    // out of the document.
    if (document.property(kLoading).toBool()) {
        return;
    }
    // characterCount() includes the final block break, so the last valid position is one less.
    // Clamping keeps both lookups on a block when position + added reaches past it.
    const int last = std::max(0, document.characterCount() - 1);
    QTextBlock block = document.findBlock(std::clamp(position, 0, last));
    const QTextBlock end = document.findBlock(std::clamp(position + added, 0, last));
    while (block.isValid()) {
        setJoints(document, block, countJoints(block.text()));
        if (block == end) {
            break;
        }
        block = block.next();
    }
}

} // namespace

void setGroupedFrom(qsizetype lines) {
    g_groupedFrom = lines;
}

bool join(QString& documentText) {
    qsizetype lines = 0;
    // Counting stops at the first line feed beyond the threshold, so a large text is not scanned
    // to its end just to decide.
    for (qsizetype at = documentText.indexOf(u'\n'); at >= 0; at = documentText.indexOf(u'\n', at + 1)) {
        if (++lines > g_groupedFrom) {
            return LineGroups::join(documentText, kJoint) > 0;
        }
    }
    return false;
}

// Call this before the old text is replaced: the loading flag silences recount for the changes
// that follow, and the joints flag must not carry over from the previous text.
void beginLoad(QTextDocument& document) {
    document.setProperty(kLoading, true);
    document.setProperty(kHasJoints, false);
}

void noteLoaded(QTextDocument& document, QStringView documentText) {
    if (!documentText.contains(QChar(kJoint))) {
        return;
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The block's position serves as an index into documentText, which holds only while both
        // have the same layout. A cut at position 100 would shift every later block by one.
        const int joints = countJoints(documentText.sliced(block.position(), block.length() - 1));
        if (joints > 0) {
            setJoints(document, block, joints);
        }
    }
}

void restoreRowCounts(QTextDocument& document) {
    if (!mayHaveJoints(document)) {
        return;
    }
    bool changed = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int lines = jointsIn(block) + 1;
        // Only visible blocks without laid out lines are corrected, since a laid out block has its
        // real row count, wrapped rows included. layout() is asked last because it creates a
        // layout object for a block that has none.
        if (lines > 1 && block.isVisible() && block.lineCount() != lines &&
            block.layout()->lineCount() == 0) {
            block.setLineCount(lines);
            changed = true;
        }
    }
    if (changed && document.documentLayout() != nullptr) {
        // Setting a block's line count emits no signal, so the layout's size signal is sent once
        // after the pass to let views update their scroll range.
        QAbstractTextDocumentLayout* layout = document.documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
    }
}

void endLoad(QTextDocument& document) {
    document.setProperty(kLoading, false);
    // A document can be loaded again and again; the property keeps a second load from adding a
    // second connection, which would recount each change twice.
    if (!document.property(kTracked).toBool()) {
        document.setProperty(kTracked, true);
        QObject::connect(&document, &QTextDocument::contentsChange, &document,
                         [doc = &document](int position, int, int added) { recount(*doc, position, added); });
    }
    restoreRowCounts(document);
}

bool mayHaveJoints(const QTextDocument& document) {
    return document.property(kHasJoints).toBool();
}

// Qt reports -1 for a block whose state was not set, which counts as no joints.
int jointsIn(const QTextBlock& block) {
    return std::max(0, block.userState());
}

// For a block at 100 with the text "ab|cde|f", where | is a joint, position 104 gives in = 4,
// before = 2 and after = 6, so the span is 103 to 106 with index 1. A position right at a joint
// belongs to the line that the joint ends.
Span lineAround(const QTextBlock& block, int position) {
    const int start = block.position();
    const int end = start + block.length() - 1;
    if (jointsIn(block) == 0) {
        return {start, end, 0};
    }
    const QString text = block.text();
    const qsizetype in = std::clamp<qsizetype>(position - start, 0, text.size());
    // At the block's start the search is skipped, because lastIndexOf takes -1 to mean the last
    // character.
    const qsizetype before = in == 0 ? -1 : text.lastIndexOf(QChar(kJoint), in - 1);
    const qsizetype after = text.indexOf(QChar(kJoint), in);
    return {start + int(before + 1), after < 0 ? end : start + int(after),
            countJoints(QStringView(text).first(before + 1))};
}

int lineStartInBlock(const QTextBlock& block, int n) {
    if (n <= 0) {
        return block.position();
    }
    const QString text = block.text();
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = text.indexOf(QChar(kJoint), at + 1);
        if (at < 0) {
            // With fewer than n joints the result is the end of the block, before its break.
            return block.position() + block.length() - 1;
        }
    }
    return block.position() + int(at) + 1;
}

bool splitOversized(QTextCursor& cursor, int from, int to) {
    QTextDocument* document = cursor.document();
    if (!mayHaveJoints(*document)) {
        return false;
    }
    const int last = std::max(0, document->characterCount() - 1);
    QTextBlock block = document->findBlock(std::clamp(from, 0, last));
    const QTextBlock end = document->findBlock(std::clamp(to, 0, last));
    // Counted from the text: inside the caller's edit block the counts are not up to date yet.
    std::vector<int> joints;
    while (block.isValid()) {
        const QString text = block.text();
        if (LineGroups::isOversized(countJoints(text) + 1, text.size())) {
            for (qsizetype at = text.indexOf(QChar(kJoint)); at >= 0;
                 at = text.indexOf(QChar(kJoint), at + 1)) {
                joints.push_back(block.position() + int(at));
            }
        }
        if (block == end) {
            break;
        }
        block = block.next();
    }
    // A joint and a block break are one character each, so the positions still to split stay put.
    for (const int at : joints) {
        // insertBlock replaces the selected joint. The plain character format matters: a mark
        // inherited from the surroundings would make EditorPieces take this real line break for a
        // cut and drop it from the text.
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.insertBlock(cursor.block().blockFormat(), QTextCharFormat());
    }
    return !joints.empty();
}

} // namespace tarnel::EditorLines
