/*
 * Divides very long lines into several blocks and hides those divisions from whoever asks for
 * text, line numbers or text positions. A cut is a block break whose character format carries a
 * private property; load and cutLongBlocks make cuts, and startsAfterCut recognises them for the
 * other functions. Since a cut takes up one document position but stands for nothing in the text,
 * the conversions walk the blocks and discount the cuts they pass. A flag on the document, raised
 * with the first cut and reset by a load, lets a document without cuts skip that work.
 */
#include "app/editor/EditorPieces.h"

#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorLines.h"
#include "core/editing/LongLines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace tarnel::EditorPieces {

namespace {

constexpr int kCutProperty = QTextFormat::UserProperty + 0x7C7;
constexpr const char* kHasCuts = "tarnelHasCuts";

QTextCharFormat cutFormat() {
    QTextCharFormat format;
    format.setProperty(kCutProperty, true);
    return format;
}

// Removes the cuts from `text`, which holds the document positions [from, from + text.size()) with
// block breaks as U+2029.
QString withoutCuts(const QTextDocument& document, QString text, int from) {
    const int to = from + int(text.size());
    std::vector<qsizetype> cuts;
    // The walk begins at the block after the one holding `from`, as a break lies just before the
    // block it opens. With from = 10, a block starting at 15 after a cut has its break at 14,
    // which is index 4 of `text`.
    for (QTextBlock block = document.findBlock(from).next(); block.isValid() && block.position() - 1 < to;
         block = block.next()) {
        if (startsAfterCut(block) && block.position() - 1 >= from) {
            cuts.push_back(block.position() - 1 - from);
        }
    }
    if (cuts.empty()) {
        return text;
    }
    QString out;
    out.reserve(text.size() - qsizetype(cuts.size()));
    qsizetype start = 0;
    for (const qsizetype cut : cuts) {
        out.append(QStringView(text).sliced(start, cut - start));
        start = cut + 1;
    }
    out.append(QStringView(text).sliced(start));
    return out;
}

// Cuts the blocks touching [from, to] that are longer than a piece.
bool cutLines(QTextCursor& cursor, int from, int to);

} // namespace

bool startsAfterCut(const QTextBlock& block) {
    // The first block has no break before it, so it cannot follow a cut whatever its format
    // carries.
    return block.isValid() && block.blockNumber() > 0 && block.charFormat().hasProperty(kCutProperty);
}

bool mayHaveCuts(const QTextDocument& document) {
    return document.property(kHasCuts).toBool();
}

int lineOfBlock(const QTextDocument& document, const QTextBlock& block) {
    const bool cuts = mayHaveCuts(document);
    if (!cuts && !EditorLines::mayHaveJoints(document)) {
        return block.blockNumber();
    }
    int line = 0;
    for (QTextBlock b = document.begin(); b.isValid() && b != block; b = b.next()) {
        line += EditorLines::jointsIn(b) + (cuts && startsAfterCut(b.next()) ? 0 : 1);
    }
    return line;
}

// Gives the text line of a position and how far along that line it lies, from 0 to 1, measured
// over all the pieces of a cut line. In pieces of 1000, 1000 and 500 characters, a row starting
// 200 into the second gives (1000 + 200) / 2500 = 0.48 with rowTop.
LinePlace linePlace(const QTextDocument& document, int position, bool rowTop) {
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) {
        return {};
    }
    const int inBlock = position - block.position();
    // Without a laid out row the position itself stands in for the row, moved by half a character
    // when the middle is wanted.
    double row = inBlock;
    const QTextLayout* layout = block.layout();
    const QTextLine shown = layout ? layout->lineForTextPosition(inBlock) : QTextLine();
    if (shown.isValid()) {
        row = shown.textStart() + (rowTop ? 0.0 : shown.textLength() / 2.0);
    } else if (!rowTop) {
        row += 0.5;
    }
    const EditorLines::Span span = EditorLines::lineAround(block, position);
    const int spanStart = span.start - block.position();
    const int spanEnd = span.end - block.position();
    // The row was measured from the block's start; from here on it counts from the start of the
    // text line and stays within it.
    row = std::clamp(row - spanStart, 0.0, double(spanEnd - spanStart));
    const int line = lineOfBlock(document, block) + span.index;
    qsizetype before = 0;
    qsizetype length = spanEnd - spanStart;
    // Only the first text line of a block can continue one from the block before, and only the
    // last can run on into the next, so inner lines of a group skip both walks.
    if (span.index == 0) {
        for (QTextBlock b = block; startsAfterCut(b); b = b.previous()) {
            before += b.previous().length() - 1;
        }
    }
    if (span.end == block.position() + block.length() - 1) {
        for (QTextBlock b = block.next(); startsAfterCut(b); b = b.next()) {
            length += b.length() - 1;
        }
    }
    length += before;
    // The lower bound of 1 avoids a division by zero on an empty line.
    return {line, std::clamp((before + row) / double(std::max<qsizetype>(1, length)), 0.0, 1.0)};
}

int lineStart(const QTextDocument& document, int line) {
    if (line < 0) {
        return -1;
    }
    if (!mayHaveCuts(document) && !EditorLines::mayHaveJoints(document)) {
        const QTextBlock block = document.findBlockByNumber(line);
        return block.isValid() ? block.position() : -1;
    }
    int at = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const bool continues = startsAfterCut(b);
        const int starting = EditorLines::jointsIn(b) + (continues ? 0 : 1);
        if (line < at + starting) {
            return EditorLines::lineStartInBlock(b, line - at + (continues ? 1 : 0));
        }
        at += starting;
    }
    return -1;
}

// Replaces the whole content with `documentText`, which must already be in the document's form.
// Undo is off meanwhile, which also drops the earlier history, so a load cannot be undone.
void load(QTextDocument& document, QString documentText) {
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.setProperty(kHasCuts, false);
    EditorLines::beginLoad(document);
    if (!document.isEmpty()) {
        document.setPlainText(QString());
    }
    EditorLines::join(documentText);
    QTextCursor cursor(&document);
    // One edit block makes the insertion and the cuts a single change for those who listen to the
    // document.
    cursor.beginEditBlock();
    cursor.insertText(documentText, QTextCharFormat());
    EditorLines::noteLoaded(document, documentText);
    // Loaded groups are bounded already; only the long lines that stand alone are cut.
    cutLines(cursor, 0, document.characterCount());
    cursor.endEditBlock();
    // This comes after endEditBlock so that the change reported there still finds the loading flag
    // set and is not recounted.
    EditorLines::endLoad(document);
    document.setUndoRedoEnabled(undo);
}

bool typesCutMark(const QTextCursor& cursor) {
    // In an empty block QTextCursor takes the format of the break before it. If that break is a
    // cut, text typed there would take over the mark.
    return cursor.charFormat().hasProperty(kCutProperty);
}

bool cutLongBlocks(QTextCursor& cursor, int from, int to) {
    // Splitting comes first, so that lines released from a group are then measured one by one. It
    // swaps single characters for single characters, so `from` and `to` remain valid for the
    // cutting.
    const bool split = EditorLines::splitOversized(cursor, from, to);
    // cutLines stands on the left so that it runs even when a group was split; the other way
    // round, || would skip it.
    return cutLines(cursor, from, to) || split;
}

namespace {

bool cutLines(QTextCursor& cursor, int from, int to) {
    QTextDocument* document = cursor.document();
    QTextBlock block = document->findBlock(std::max(0, from));
    // A `to` past the end, such as the characterCount() that load passes, is brought back to the
    // last position.
    const QTextBlock last = document->findBlock(std::clamp(to, 0, document->characterCount() - 1));
    bool cut = false;
    while (block.isValid()) {
        // The successor is taken before cutting, because the new pieces are inserted between the
        // two blocks and need no visit of their own.
        const QTextBlock next = block.next();
        const bool isLast = block == last || !last.isValid();
        if (block.length() - 1 > LongLines::kLongestPiece) {
            const QString line = block.text();
            const std::vector<qsizetype> cuts = LongLines::cutsOfLine(line, 0, line.size());
            const int start = block.position();
            // From the end, so the positions still to cut stay where they were.
            for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
                cursor.setPosition(start + int(*it));
                cursor.insertBlock(block.blockFormat(), cutFormat());
            }
            cut = cut || !cuts.empty();
        }
        if (isLast) {
            break;
        }
        block = next;
    }
    if (cut) {
        document->setProperty(kHasCuts, true);
    }
    return cut;
}

} // namespace

QString text(const QTextDocument& document) {
    if (!mayHaveCuts(document)) {
        return EditorDocumentText::fromDocument(document.toRawText());
    }
    return EditorDocumentText::fromDocument(withoutCuts(document, document.toRawText(), 0));
}

QString text(const QTextDocument& document, int from, int to) {
    // The cursor constructor wants a non-const document, but this cursor only selects and changes
    // nothing.
    QTextCursor range(const_cast<QTextDocument*>(&document));
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    QString selected = range.selectedText();
    if (mayHaveCuts(document)) {
        // The ends may come in either order, while withoutCuts needs the position of the first
        // character selected.
        selected = withoutCuts(document, std::move(selected), std::min(from, to));
    }
    return EditorDocumentText::fromDocument(std::move(selected));
}

// Both sides of a cut map to the same text position: with a cut at 100, the document positions 100
// and 101 both give 100.
qsizetype toText(const QTextDocument& document, int position) {
    if (!mayHaveCuts(document)) {
        return position;
    }
    qsizetype cuts = 0;
    for (QTextBlock block = document.begin().next(); block.isValid() && block.position() <= position;
         block = block.next()) {
        cuts += startsAfterCut(block) ? 1 : 0;
    }
    return position - cuts;
}

int toDocument(const QTextDocument& document, qsizetype position) {
    if (!mayHaveCuts(document)) {
        return int(position);
    }
    int cuts = 0;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
        if (!startsAfterCut(block)) {
            continue;
        }
        // The cut is at document position block.position() - 1, text position that minus the cuts before.
        if (block.position() - 1 - cuts >= position) {
            break;
        }
        ++cuts;
    }
    return int(position) + cuts;
}

} // namespace tarnel::EditorPieces
