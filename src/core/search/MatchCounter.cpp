/*
 * Runs a search on the global thread pool and posts the matches back to the counter's own thread.
 * Each run has its own cancel flag, which ends the scan early, and a generation number, which
 * weeds out results that arrive late. The mailbox is shared with the workers and can outlive the
 * counter, so destruction need not wait for a scan to end.
 */
#include "core/search/MatchCounter.h"

#include "core/search/TextSearch.h"

#include <QMetaObject>
#include <QThreadPool>
#include <mutex>

namespace tarnel {

// Lets a worker post its result only while the counter exists: the destructor clears `receiver`
// under the lock, and anything already posted is dropped by Qt with the object.
struct MatchCounter::Mailbox {
    std::mutex lock;
    MatchCounter* receiver = nullptr;
};

MatchCounter::MatchCounter(QObject* parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->receiver = this;
}

MatchCounter::~MatchCounter() {
    cancel();
    const std::lock_guard guard(m_mailbox->lock);
    m_mailbox->receiver = nullptr;
}

void MatchCounter::start(const QString& text, const SearchQuery& query) {
    cancel();
    // A new flag for each run: resetting the old one could revive the worker just cancelled.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_running = true;
    const quint64 generation = ++m_generation;
    QThreadPool::globalInstance()->start(
        [text, query, generation, cancelled = m_cancel, mailbox = m_mailbox] {
            std::optional<MatchList> matches = TextSearch::allMatches(text, query, cancelled.get());
            if (!matches) {
                return;
            }
            // Held until the call is posted, so the counter cannot be destroyed between reading
            // the pointer and using it.
            const std::lock_guard guard(mailbox->lock);
            if (MatchCounter* receiver = mailbox->receiver) {
                QMetaObject::invokeMethod(
                    receiver,
                    [receiver, generation, matches = std::move(*matches)] {
                        // Tested on delivery, as a posted result can still be overtaken. A restart
                        // changes the generation; a plain cancel only clears m_running.
                        if (generation == receiver->m_generation && receiver->m_running) {
                            // Cleared before the signal, so a slot that calls start keeps its new
                            // run marked as running.
                            receiver->m_running = false;
                            Q_EMIT receiver->finished(matches);
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
}

void MatchCounter::cancel() {
    if (m_cancel) {
        m_cancel->store(true, std::memory_order_relaxed);
    }
    m_running = false;
}

} // namespace tarnel
