#pragma once

#include "core/settings/SecretStore.h"

#include <QObject>
#include <memory>

namespace QKeychain {
class Job;
}

namespace tarnel {

// The API key in the system's credential store through QtKeychain (Secret Service on Linux, the
// Keychain on macOS). Every call runs in the background and answers when the store does, however long
// it takes (a keyring that first asks for its password, or one that is being created). Once the store
// has failed or refused, it is left alone for the rest of the run and the key is kept in memory: a
// store that could not be read must never be overwritten with a key that did not come from it.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(const QString& service = QStringLiteral("Tarnel"),
                                 const QString& key = QStringLiteral("deepseekApiKey"));
    ~KeychainSecretStore() override;

    void readKey(ReadDone done) override;
    void writeKey(const QString& key, WriteDone done) override;
    bool isPersistent() const override { return m_persistent; }

private:
    enum class Outcome { done, notFound, failed };
    // Starts the job; `finished` runs when it answers, unless this store is gone by then.
    void run(QKeychain::Job* job, std::function<void(Outcome, const QString&)> finished);

    QString m_service;
    QString m_key;
    bool m_persistent = true;
    // The key of this run, as last read or written; the only copy once the store has failed.
    std::optional<QString> m_memory;
    // The key the credential store is known to hold, so saving unchanged settings does not write again.
    std::optional<QString> m_stored;
    // Counts writes, so a read that answers after a later write does not undo what the write knew.
    quint64 m_writes = 0;
    // Context of the jobs' connections: gone with the store, so late answers reach nothing.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace tarnel
