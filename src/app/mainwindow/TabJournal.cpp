#include "app/mainwindow/TabJournal.h"

#include "app/editor/DocumentTextCopy.h"
#include "app/editor/EditorDocumentText.h"
#include "core/diagnostics/LogCategories.h"
#include "core/workspace/EditorTab.h"

#include <QThread>
#include <algorithm>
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
            // What failed and why, never the text.
            qCWarning(logFiles) << "recovery journal write failed:" << error.description();
            QMetaObject::invokeMethod(
                self, [self, description = error.description()] { Q_EMIT self->writeFailed(description); },
                Qt::QueuedConnection);
        });
    m_timer.setSingleShot(true);
    m_clock.start();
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
    // The copy under way follows every edit until it is done, so it holds this one too.
    if (id == m_copying) {
        return;
    }
    // Due a delay after the first edit, not pushed back by later ones: steady typing is journaled too.
    if (std::none_of(m_due.cbegin(), m_due.cend(), [&](const Due& due) { return due.id == id; })) {
        m_due.append({id, m_clock.elapsed() + delayFor(id)});
    }
    scheduleNext();
}

int TabJournal::delayFor(const QUuid& id) const {
    const std::optional<TabState> state = m_tabs(id);
    if (!state || !state->document) {
        return kDelayMs;
    }
    // Writing takes about as long as copying again (joining, encoding, syncing to disk); a margin is
    // kept for a machine busier than when the speed was measured.
    constexpr double kMarginMs = 500;
    const double copyMs = double(state->document->characterCount()) / m_positionsPerMs;
    return int(std::clamp(kDeadlineMs - kMarginMs - 2 * copyMs, double(kShortestDelayMs), double(kDelayMs)));
}

void TabJournal::scheduleNext() {
    if (!m_copying.isNull() || m_due.isEmpty()) {
        m_timer.stop();
        return;
    }
    const auto first = std::min_element(m_due.cbegin(), m_due.cend(),
                                        [](const Due& a, const Due& b) { return a.atMs < b.atMs; });
    m_timer.start(int(std::max<qint64>(0, first->atMs - m_clock.elapsed())));
}

void TabJournal::tabSettled(const QUuid& id) {
    if (m_ended) {
        return;
    }
    m_due.removeIf([&](const Due& due) { return due.id == id; });
    if (m_copying == id) {
        m_copy.reset();
        m_copying = QUuid();
    }
    scheduleNext();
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
    const qint64 now = m_clock.elapsed();
    while (m_copying.isNull()) {
        // Tabs that came due while another was copied go now, one after the other.
        const auto due =
            std::find_if(m_due.cbegin(), m_due.cend(), [&](const Due& d) { return d.atMs <= now; });
        if (due == m_due.cend()) {
            break;
        }
        const QUuid id = due->id;
        m_due.erase(due);
        const std::optional<TabState> state = m_tabs(id);
        if (!state) {
            continue; // closed meanwhile
        }
        if (!state->document) {
            put(id, state->text);
            continue;
        }
        m_copying = id;
        m_copyStartMs = m_clock.elapsed();
        m_copyLength = state->document->characterCount();
        m_copy = std::make_unique<DocumentTextCopy>(state->document);
        connect(m_copy.get(), &DocumentTextCopy::finished, this, &TabJournal::copyFinished);
        connect(m_copy.get(), &DocumentTextCopy::abandoned, this, [this] {
            m_copying = QUuid();
            QMetaObject::invokeMethod(this, &TabJournal::copyNext, Qt::QueuedConnection);
        });
        m_copy->start();
    }
    scheduleNext();
}

void TabJournal::copyFinished(const QStringList& pieces) {
    const QUuid id = m_copying;
    m_copying = QUuid();
    // Small texts are copied in a slice or two, which says little about the speed.
    constexpr qsizetype kMeasuredLength = 1 << 20;
    if (m_copyLength >= kMeasuredLength) {
        m_positionsPerMs =
            double(m_copyLength) / double(std::max<qint64>(1, m_clock.elapsed() - m_copyStartMs));
    }
    // The copy object emitted this signal; it goes once control is back in the event loop.
    if (m_copy) {
        m_copy.release()->deleteLater();
    }
    put(id, QString(), pieces);
    scheduleNext();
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
        m_due.prepend({m_copying, 0});
        m_copy.reset();
        m_copying = QUuid();
    }
    const QList<Due> due = std::exchange(m_due, {});
    for (const Due& tab : due) {
        if (const std::optional<TabState> state = m_tabs(tab.id)) {
            put(tab.id, state->document ? EditorDocumentText::text(*state->document) : state->text);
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
