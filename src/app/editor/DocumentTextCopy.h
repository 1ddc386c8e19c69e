#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTextDocument;

namespace tarnel {

// Copies a document's whole text a few milliseconds at a time, so that even a document of tens of
// megabytes is copied without holding up a keystroke (a whole copy at once costs ~80 ms there). Edits
// made meanwhile are followed: the part already copied is cut back to the edited block and copied
// again, so the text handed over is the document's text at the moment of `finished`.
class DocumentTextCopy : public QObject {
    Q_OBJECT
public:
    explicit DocumentTextCopy(QTextDocument* document, QObject* parent = nullptr);

    // Starts (or goes on with) the copy; the first slice runs at once.
    void start();
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }
    QTextDocument* document() const { return m_document; }

    // The longest a slice copies before it lets the event loop run.
    static constexpr int kSliceMs = 4;

Q_SIGNALS:
    // The document's text, exactly as EditorDocumentText::text gives it.
    void finished(const QString& text);
    // The document went away before the copy was done.
    void abandoned();

private:
    void step();
    void documentChanged(int position, int removed, int added);

    QPointer<QTextDocument> m_document;
    QString m_text; // the text of every block before m_text.size(), breaks included
    QTimer m_timer;
};

} // namespace tarnel
