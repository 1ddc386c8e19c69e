/*
 * Queues journal changes from callers and carries them out on one worker thread. put, remove and
 * setIndex store work under m_mutex and wake run, which takes the whole queue as a batch, works on
 * it with the mutex released, then calls settle. After stop has joined the worker and set
 * m_stopped, the same calls do their work directly on the calling thread. The journal reference
 * must stay valid until the destructor has finished.
 */
#include "core/documents/RecoveryJournalWriter.h"

namespace tarnel {

// m_thread is declared last in the class, so the mutex, conditions and queue already exist when
// run starts using them.
RecoveryJournalWriter::RecoveryJournalWriter(RecoveryJournal& journal, SameText sameText,
                                             ErrorHandler onError)
    : m_journal(journal), m_sameText(std::move(sameText)), m_onError(std::move(onError)),
      m_thread([this] { run(); }) {}

RecoveryJournalWriter::~RecoveryJournalWriter() {
    stop();
}

void RecoveryJournalWriter::put(RecoveryEntry entry, QString savedText, QStringList textPieces) {
    std::unique_lock lock(m_mutex);
    Request request{entry.id, std::move(entry), std::move(savedText), std::move(textPieces)};
    if (m_stopped) {
        lock.unlock();
        carryOut(request);
        settle();
        return;
    }
    // A waiting text is overwritten in its place, and the wake-up sent when it was queued still
    // covers it. A waiting removal is not overwritten: put, remove, put for one id leaves the
    // removal followed by the new text.
    for (Request& waiting : m_requests) {
        if (waiting.id == request.id && waiting.entry) {
            waiting = std::move(request);
            return;
        }
    }
    m_requests.push_back(std::move(request));
    m_wake.notify_one();
}

void RecoveryJournalWriter::remove(const QUuid& id) {
    std::unique_lock lock(m_mutex);
    Request request{id, std::nullopt, QString(), {}};
    if (m_stopped) {
        lock.unlock();
        carryOut(request);
        settle();
        return;
    }
    std::erase_if(m_requests, [&id](const Request& waiting) { return waiting.id == id; });
    m_requests.push_back(std::move(request));
    m_wake.notify_one();
}

void RecoveryJournalWriter::setIndex(QList<QUuid> order, QUuid active) {
    std::unique_lock lock(m_mutex);
    Index index{std::move(order), active};
    if (m_stopped) {
        lock.unlock();
        carryOut(index);
        settle();
        return;
    }
    // Only the latest index is kept, since each one replaces the whole order.
    m_index = std::move(index);
    m_wake.notify_one();
}

void RecoveryJournalWriter::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    // m_busy covers a batch that has left the queue but is still being written; empty queues alone
    // would end the wait too early.
    m_idle.wait(lock, [this] { return m_stopped || (m_requests.empty() && !m_index && !m_busy); });
}

void RecoveryJournalWriter::stop() {
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            return;
        }
        m_stopping = true;
        m_wake.notify_one();
    }
    // Joined with the mutex released, because the worker needs it to finish its last batch and see
    // m_stopping.
    m_thread.join();
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    // A request from another thread may have come after the worker's last look and before it was
    // stopped: nobody else would carry it out. Done under the lock, so later ones (carried out by
    // their callers now) come after it.
    std::vector<Request> late = std::move(m_requests);
    m_requests.clear();
    std::optional<Index> lateIndex = std::move(m_index);
    m_index.reset();
    for (Request& request : late) {
        carryOut(request);
    }
    if (lateIndex) {
        carryOut(*lateIndex);
    }
    if (!late.empty() || lateIndex) {
        settle();
    }
    m_idle.notify_all();
}

void RecoveryJournalWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty() || m_index; });
        // Tested before m_stopping matters, so work still queued at a stop gets another round
        // first.
        if (m_requests.empty() && !m_index) {
            return; // stopping with nothing left
        }
        std::vector<Request> requests = std::move(m_requests);
        m_requests.clear();
        std::optional<Index> index = std::move(m_index);
        m_index.reset();
        m_busy = true;
        lock.unlock();
        for (Request& request : requests) {
            carryOut(request);
        }
        // Released here, off the caller's thread: a large text's last copy goes with it.
        requests.clear();
        if (index) {
            carryOut(*index);
        }
        // Runs before m_busy is cleared, so waitUntilIdle returns only after an emptied journal is
        // cleared.
        settle();
        lock.lock();
        m_busy = false;
        if (m_requests.empty() && !m_index) {
            m_idle.notify_all();
        }
    }
}

void RecoveryJournalWriter::carryOut(Request& request) {
    // The pieces must be joined before the comparison below, which needs the full text.
    if (request.entry && !request.textPieces.isEmpty()) {
        request.entry->text = request.textPieces.join(QString());
        request.textPieces.clear();
    }
    if (!request.entry || m_sameText(request.entry->text, request.savedText)) {
        m_journal.remove(request.id);
        return;
    }
    if (std::optional<FileError> error = m_journal.write(*request.entry)) {
        if (m_onError) {
            m_onError(*error);
        }
    }
}

void RecoveryJournalWriter::carryOut(const Index& index) {
    // With no entries there is nothing to order, and the settle that follows clears the journal.
    if (!m_journal.hasEntries()) {
        return;
    }
    if (std::optional<FileError> error = m_journal.writeIndex(index.order, index.active)) {
        if (m_onError) {
            m_onError(*error);
        }
    }
}

void RecoveryJournalWriter::settle() {
    if (!m_journal.hasEntries()) {
        m_journal.clear();
    }
}

} // namespace tarnel
