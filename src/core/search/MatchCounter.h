#pragma once

#include "core/search/MatchList.h"
#include "core/search/SearchQuery.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

namespace tarnel {

// Finds every match of a query on a worker thread and reports back on the counter's own thread.
// Only the latest request is reported: starting again or cancelling abandons the one running.
class MatchCounter : public QObject {
    Q_OBJECT
public:
    explicit MatchCounter(QObject* parent = nullptr);
    ~MatchCounter() override;

    // `text` is an implicitly shared snapshot; the worker reads it while the caller goes on.
    void start(const QString& text, const SearchQuery& query);
    void cancel();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void finished(const tarnel::MatchList& matches);

private:
    struct Mailbox;

    std::shared_ptr<Mailbox> m_mailbox;
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_generation = 0;
    bool m_running = false;
};

} // namespace tarnel
