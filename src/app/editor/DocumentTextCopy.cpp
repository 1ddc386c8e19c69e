#include "app/editor/DocumentTextCopy.h"

#include "app/editor/EditorDocumentText.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

namespace tarnel {

DocumentTextCopy::DocumentTextCopy(QTextDocument* document, QObject* parent)
    : QObject(parent), m_document(document) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &DocumentTextCopy::step);
    connect(document, &QTextDocument::contentsChange, this, &DocumentTextCopy::documentChanged);
}

void DocumentTextCopy::start() {
    if (isRunning()) {
        return;
    }
    if (!m_document) {
        Q_EMIT abandoned();
        return;
    }
    m_text.clear();
    m_text.reserve(m_document->characterCount());
    m_timer.start();
    step();
}

void DocumentTextCopy::cancel() {
    m_timer.stop();
    m_text = QString();
}

void DocumentTextCopy::documentChanged(int position, int /*removed*/, int /*added*/) {
    if (!isRunning() || !m_document || position >= m_text.size()) {
        return;
    }
    // Blocks before the edited one are untouched; the rest is copied again.
    m_text.truncate(m_document->findBlock(position).position());
}

void DocumentTextCopy::step() {
    if (!isRunning()) {
        return;
    }
    if (!m_document) {
        cancel();
        Q_EMIT abandoned();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_document->findBlock(int(m_text.size()));
    for (int copied = 1; block.isValid(); ++copied) {
        m_text += EditorDocumentText::blockText(block);
        block = block.next();
        if (block.isValid()) {
            m_text += QLatin1Char('\n');
        }
        if (block.isValid() && copied % 128 == 0 && clock.elapsed() >= kSliceMs) {
            return;
        }
    }
    m_timer.stop();
    QString text = std::move(m_text);
    m_text = QString();
    Q_EMIT finished(text);
}

} // namespace tarnel
