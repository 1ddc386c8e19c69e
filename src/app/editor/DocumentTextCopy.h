#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QTextDocument;

namespace tarnel {

// Copies a document's whole text a few milliseconds at a time, so that even a document of tens of
// megabytes is copied without holding up a keystroke (a whole copy at once costs ~80-100 ms there).
//
// The copy is made of ranges of document positions, each read through EditorPieces, so block breaks,
// stand-ins and the cuts of long lines come out as the text has them, however many lines a block holds.
// Edits made meanwhile are followed. The copy grows from both ends towards the place of the latest
// edit, so typing lands in the part not yet copied: a head from the start and a tail from the end, the
// positions between them copied last. An edit inside a copied part cuts that part back to the edit.
// The pieces handed over join into the document's text at the moment of `finished`; joining them is
// left to the receiver (a thread of its own can do it).
class DocumentTextCopy : public QObject {
    Q_OBJECT
public:
    explicit DocumentTextCopy(QTextDocument* document, QObject* parent = nullptr);

    // Starts the copy (nothing when running); the first slice runs at once.
    void start();
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }
    // One slice of about kSliceMs (tests drive the copy this way); true once finished.
    bool step();

    static constexpr int kSliceMs = 4;
    // At most this many document positions per slice as well (tests interleave edits with small
    // slices); 0: time alone decides.
    void setPositionsPerSlice(qsizetype positions) { m_positionsPerSlice = positions; }
    // Monotonic nanoseconds by which slices and reads are measured; tests replace the machine's clock
    // with one of their own so that how the copy divides its work does not depend on the machine.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // Pieces that, joined in order, are the text EditorDocumentText::text gives.
    void finished(const QStringList& pieces);
    // The document went away before the copy was done.
    void abandoned();

private:
    // The text of `span` document positions; shorter than the span by the cuts inside.
    struct Piece {
        QString text;
        qsizetype span = 0;
    };

    void documentChanged(int position, int removed, int added);
    qsizetype documentLength() const;
    void cutHeadBackTo(qsizetype position);
    void cutTailBackTo(qsizetype oldEditEnd, qsizetype oldTailStart);
    Piece read(qsizetype from, qsizetype to);
    QStringList takePieces();
    void clear();

    QPointer<QTextDocument> m_document;
    std::vector<Piece> m_head; // in order, covering [0, m_headEnd)
    qsizetype m_headEnd = 0;
    std::vector<Piece> m_tail; // the last piece first, covering the last m_tailSpan positions
    qsizetype m_tailSpan = 0;
    // The latest edit's positions, where the head and the tail meet; -1: none yet, the head goes first.
    qsizetype m_pivotFrom = -1;
    qsizetype m_pivotTo = -1;
    qsizetype m_readSize = 65536; // positions per read, adjusted to the speed measured
    qsizetype m_positionsPerSlice = 0;
    Clock m_clock;
    QTimer m_timer;
};

} // namespace tarnel
