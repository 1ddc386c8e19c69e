#include "app/mainwindow/TabJournal.h"

#include "app/editor/DocumentTextCopy.h"
#include "app/editor/EditorDocumentText.h"
#include "core/workspace/EditorTab.h"

#include <QThread>
#include <cstdlib>

namespace tarnel {

namespace {

// The journal that a call of exit() (Qt ends the process that way when the display connection dies)
// still flushes.
TabJournal* s_exitFlush = nullptr;

bool sameAsSaved(const QString& text, const QString& savedText) {
    // The tab model's own rule: canonically equivalent texts are unchanged.
    EditorTab probe(text);
    probe.setSavedContent(savedText);
    return !probe.isChanged();
}

} // namespace

TabJournal::TabJournal(RecoveryJournal& journal, TabLookup tabs, LayoutLookup layout, QObject* parent)
    : QObject(parent), m_journal(journal), m_tabs(std::move(tabs)), m_layout(std::move(layout)) {
    QPointer<TabJournal> self(this);
    m_writer =
        std::make_unique<RecoveryJournalWriter>(m_journal, sameAsSaved, [self](const FileError& error) {
            QMetaObject::invokeMethod(
                self, [self, description = error.description()] { Q_EMIT self->writeFailed(description); },
                Qt::QueuedConnection);
        });
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &TabJournal::copyNext);
    static const bool registered = (std::atexit(&TabJournal::flushAtExit), true);
    Q_UNUSED(registered);
    s_exitFlush = this;
}

TabJournal::~TabJournal() {
    if (s_exitFlush == this) {
        s_exitFlush = nullptr;
    }
    m_copy.reset();
    m_writer->stop();
}

void TabJournal::flushAtExit() {
    // Only on the thread that owns the documents; exit() from elsewhere leaves them alone.
    if (s_exitFlush != nullptr && QThread::currentThread() == s_exitFlush->thread()) {
        s_exitFlush->endRun(true);
    }
}

void TabJournal::replaceSession(const QList<QUuid>& newIds, const QList<QUuid>& oldIds) {
    for (const QUuid& id : newIds) {
        if (const std::optional<TabState> state = m_tabs(id)) {
            put(id, state->document ? EditorDocumentText::text(*state->document) : state->text);
        }
    }
    // Queued after the new entries: a crash in between leaves both, never neither.
    for (const QUuid& id : oldIds) {
        m_writer->remove(id);
    }
    sendLayout(true);
}

void TabJournal::tabEdited(const QUuid& id) {
    if (m_ended || id.isNull()) {
        return;
    }
    if (!m_due.contains(id)) {
        m_due.append(id);
    }
    // Not restarted by later edits: steady typing is journaled every second too.
    if (!m_timer.isActive() && m_copying.isNull()) {
        m_timer.start();
    }
}

void TabJournal::tabSettled(const QUuid& id) {
    if (m_ended) {
        return;
    }
    m_due.removeAll(id);
    if (m_copying == id) {
        m_copy.reset();
        m_copying = QUuid();
        if (!m_due.isEmpty()) {
            m_timer.start();
        }
    }
    m_writer->remove(id);
    sendLayout(false);
}

void TabJournal::layoutMayHaveChanged() {
    if (!m_ended) {
        sendLayout(false);
    }
}

void TabJournal::sendLayout(bool force) {
    Layout layout = m_layout();
    if (!force && m_lastLayout == layout) {
        return;
    }
    m_lastLayout = layout;
    m_writer->setIndex(std::move(layout.order), layout.active);
}

void TabJournal::copyNext() {
    while (m_copying.isNull() && !m_due.isEmpty()) {
        const QUuid id = m_due.takeFirst();
        const std::optional<TabState> state = m_tabs(id);
        if (!state) {
            continue; // closed meanwhile
        }
        if (!state->document) {
            put(id, state->text);
            continue;
        }
        m_copying = id;
        m_copy = std::make_unique<DocumentTextCopy>(state->document);
        connect(m_copy.get(), &DocumentTextCopy::finished, this, &TabJournal::copyFinished);
        connect(m_copy.get(), &DocumentTextCopy::abandoned, this, [this] {
            m_copying = QUuid();
            QMetaObject::invokeMethod(this, &TabJournal::copyNext, Qt::QueuedConnection);
        });
        m_copy->start();
    }
}

void TabJournal::copyFinished(const QStringList& pieces) {
    const QUuid id = m_copying;
    m_copying = QUuid();
    // The copy object emitted this signal; it goes once control is back in the event loop.
    if (m_copy) {
        m_copy.release()->deleteLater();
    }
    put(id, QString(), pieces);
    if (!m_due.isEmpty()) {
        // Edits made while copying: the next copy waits for the usual delay.
        m_timer.start();
    }
}

void TabJournal::put(const QUuid& id, const QString& text, QStringList pieces) {
    const std::optional<TabState> state = m_tabs(id);
    if (!state) {
        return;
    }
    RecoveryEntry entry = state->entry;
    entry.id = id;
    entry.text = text;
    m_writer->put(std::move(entry), state->savedText, std::move(pieces));
    sendLayout(true);
}

void TabJournal::flushNow() {
    if (m_ended) {
        return;
    }
    m_timer.stop();
    if (!m_copying.isNull()) {
        m_due.prepend(m_copying);
        m_copy.reset();
        m_copying = QUuid();
    }
    const QList<QUuid> due = std::exchange(m_due, {});
    for (const QUuid& id : due) {
        if (const std::optional<TabState> state = m_tabs(id)) {
            put(id, state->document ? EditorDocumentText::text(*state->document) : state->text);
        }
    }
    sendLayout(true);
    m_writer->waitUntilIdle();
}

void TabJournal::endRun(bool keepJournal) {
    if (m_ended) {
        return;
    }
    if (keepJournal) {
        flushNow();
    }
    m_ended = true;
    m_timer.stop();
    m_copy.reset();
    m_copying = QUuid();
    m_due.clear();
    m_writer->stop();
    if (!keepJournal) {
        m_journal.clear();
    }
    if (s_exitFlush == this) {
        s_exitFlush = nullptr;
    }
}

} // namespace tarnel
