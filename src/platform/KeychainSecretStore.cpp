/*
 * Reads and writes one secret through asynchronous QtKeychain jobs, with a copy in memory beside
 * it. run() starts each job and reduces its result to three outcomes, which the callbacks in
 * readKey() and writeKey() turn into state. The first failure switches the object to memory only,
 * and from then on both calls answer at once without a job.
 */
#include "platform/KeychainSecretStore.h"

#include "core/diagnostics/LogCategories.h"

#include <qt6keychain/keychain.h>

namespace tarnel {

KeychainSecretStore::KeychainSecretStore(const QString& service, const QString& key)
    : m_service(service), m_key(key) {}

KeychainSecretStore::~KeychainSecretStore() = default;

void KeychainSecretStore::run(QKeychain::Job* job, std::function<void(Outcome, const QString&)> finished) {
    // The job deletes itself once finished, also when this store is gone by then.
    job->setAutoDelete(true);
    // Without a usable credential store the job must fail rather than fall back to plain-text
    // storage.
    job->setInsecureFallback(false);
    job->setKey(m_key);
    QObject::connect(job, &QKeychain::Job::finished, m_context.get(),
                     [finished = std::move(finished)](QKeychain::Job* done) {
                         // The error code and the keyring's own words; the secret is never part of them.
                         qCDebug(logKeyring) << done->metaObject()->className() << "answered" << done->error()
                                             << done->errorString();
                         switch (done->error()) {
                         case QKeychain::NoError: {
                             // A finished write is no read job, so the cast gives null and the
                             // callback gets an empty text, which writeKey() ignores.
                             auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done);
                             finished(Outcome::done, read != nullptr ? read->textData() : QString());
                             break;
                         }
                         case QKeychain::EntryNotFound:
                             finished(Outcome::notFound, QString());
                             break;
                         default:
                             finished(Outcome::failed, QString());
                             break;
                         }
                     });
    job->start();
}

void KeychainSecretStore::readKey(ReadDone done) {
    // Here `done` runs before readKey() returns, so callers must cope with both an immediate and a
    // late answer.
    if (!m_persistent) {
        done(m_memory);
        return;
    }
    const quint64 writes = m_writes;
    run(new QKeychain::ReadPasswordJob(m_service),
        [this, writes, done](Outcome outcome, const QString& text) {
            // A write made meanwhile knows better what the store holds now.
            const bool current = writes == m_writes;
            switch (outcome) {
            case Outcome::done:
                if (current) {
                    m_memory = text;
                    m_stored = text;
                }
                done(text);
                return;
            case Outcome::notFound:
                if (current) {
                    m_memory.reset();
                    m_stored.reset();
                }
                done(std::nullopt);
                return;
            case Outcome::failed:
                // Nothing sets this back to true. The answer is then the key in memory, which may
                // come from a write made while the read was running, or no key at all.
                m_persistent = false;
                done(m_memory);
                return;
            }
        });
}

void KeychainSecretStore::writeKey(const QString& key, WriteDone done) {
    m_memory = key;
    // Counted even when no job follows, because the key in memory is newer than what a running
    // read will bring.
    ++m_writes;
    // After a read that gave "abc", writing "abc" ends here; with no known stored key the
    // comparison is false and a job starts.
    if (!m_persistent || m_stored == key) {
        done();
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(key);
    run(job, [this, key, done](Outcome outcome, const QString&) {
        if (outcome == Outcome::done) {
            m_stored = key;
        } else {
            m_persistent = false;
            // After a failed write it is unknown what the store holds. `done` still runs, and
            // isPersistent() tells the caller that the key lives in memory only.
            m_stored.reset();
        }
        done();
    });
}

} // namespace tarnel
