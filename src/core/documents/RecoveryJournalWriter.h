#pragma once

#include "core/documents/RecoveryJournal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnel {

// Writes the journal on a thread of its own, so encoding and writing a large text never holds up the
// caller. Requests are carried out in the order given; a newer text of a tab replaces one still
// waiting. Once nothing is journaled any more, the journal folder goes away.
class RecoveryJournalWriter {
public:
    // Whether a tab's text is its saved text (then it has nothing to recover). Runs on the worker.
    using SameText = std::function<bool(const QString& text, const QString& savedText)>;
    // A failed write; runs on the worker thread.
    using ErrorHandler = std::function<void(const FileError&)>;

    RecoveryJournalWriter(RecoveryJournal& journal, SameText sameText, ErrorHandler onError = {});
    // Finishes what is queued, then stops.
    ~RecoveryJournalWriter();
    RecoveryJournalWriter(const RecoveryJournalWriter&) = delete;
    RecoveryJournalWriter& operator=(const RecoveryJournalWriter&) = delete;

    // The entry, or its removal when its text is the saved text. A text given as pieces (the entry's
    // text then empty) is joined on the worker.
    void put(RecoveryEntry entry, QString savedText, QStringList textPieces = {});
    void remove(const QUuid& id);
    // Tab order and active tab; written after the entries queued before it.
    void setIndex(QList<QUuid> order, QUuid active);
    // Blocks until everything queued so far is done.
    void waitUntilIdle();
    // Finishes what is queued and ends the thread; later requests are done at once on the caller's
    // thread (for the last flush when the process ends).
    void stop();

private:
    struct Request {
        QUuid id;
        std::optional<RecoveryEntry> entry; // nothing: remove
        QString savedText;
        QStringList textPieces;
    };
    struct Index {
        QList<QUuid> order;
        QUuid active;
    };

    void run();
    void carryOut(Request& request);
    void carryOut(const Index& index);
    void settle();

    RecoveryJournal& m_journal;
    SameText m_sameText;
    ErrorHandler m_onError;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<Request> m_requests;
    std::optional<Index> m_index;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace tarnel
