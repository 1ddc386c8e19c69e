#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

class QTextDocument;

namespace tarnel {

// Copies a document's whole text a few milliseconds at a time, so that even a document of tens of
// megabytes is copied without holding up a keystroke (a whole copy at once costs ~80-100 ms there).
//
// Edits made meanwhile are followed. The copy grows from both ends towards the place of the latest
// edit, so typing lands in the part not yet copied: a head from the start and a tail from the end,
// the blocks between them copied last. An edit inside a copied part cuts that part back to the edited
// block. The pieces handed over join into the document's text at the moment of `finished`; joining
// them is left to the receiver (a thread of its own can do it).
class DocumentTextCopy : public QObject {
    Q_OBJECT
public:
    explicit DocumentTextCopy(QTextDocument* document, QObject* parent = nullptr);

    // Starts the copy (nothing when running); the first slice runs at once.
    void start();
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }
    // One slice of at most kSliceMs (tests drive the copy this way); true once finished.
    bool step();

    static constexpr int kSliceMs = 4;
    // At most this many blocks per slice as well (tests interleave edits with small slices).
    void setBlocksPerSlice(int blocks) { m_blocksPerSlice = blocks; }

Q_SIGNALS:
    // Pieces that, joined in order, are the text EditorDocumentText::text gives.
    void finished(const QStringList& pieces);
    // The document went away before the copy was done.
    void abandoned();

private:
    void documentChanged(int position, int removed, int added);
    qsizetype textLength() const;
    qsizetype tailStart() const { return textLength() - m_tailLength; }
    void addToTail(QString blockText);
    void dropTailUpTo(qsizetype oldEditEnd, qsizetype oldTailStart);
    QStringList takePieces();

    QPointer<QTextDocument> m_document;
    QString m_head; // every block before m_head.size(), breaks included
    // The tail, last block first: blocks not yet joined, then joined chunks of them.
    std::vector<QString> m_tailBlocks;
    std::vector<QString> m_tailChunks;
    qsizetype m_tailLength = 0;
    qsizetype m_pivot = -1;   // where the latest edit was; -1: none yet, the head goes first
    int m_blocksPerSlice = 0; // 0: time alone decides
    QTimer m_timer;
};

} // namespace tarnel
