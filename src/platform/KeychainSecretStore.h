#pragma once

#include "core/settings/SecretStore.h"

#include <chrono>

namespace QKeychain {
class Job;
}

namespace tarnel {

// The API key in the system's credential store through QtKeychain (Secret Service on Linux, the
// Keychain on macOS). Each call waits at most `patience` for the store, so that loading or saving the
// settings, the rest of the work included, stays under a second. Once the store has failed to
// answer, refused or timed out, it is left alone for the rest of the run and the key is kept in memory:
// a store that could not be read must never be overwritten with a key that did not come from it.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(const QString& service = QStringLiteral("Tarnel"),
                                 const QString& key = QStringLiteral("deepseekApiKey"),
                                 std::chrono::milliseconds patience = std::chrono::milliseconds(800));
    ~KeychainSecretStore() override;

    std::optional<QString> readKey() override;
    void writeKey(const QString& key) override;
    bool isPersistent() const override { return m_persistent; }

private:
    enum class Outcome { done, notFound, failed };
    struct Answer {
        Outcome outcome;
        QString text;
    };
    // Runs the job in a local event loop (user input held back) until it finishes or patience runs out.
    Answer run(QKeychain::Job* job);

    QString m_service;
    QString m_key;
    std::chrono::milliseconds m_patience;
    bool m_persistent = true;
    // The key of this run, as last read or written; the only copy once the store has failed.
    std::optional<QString> m_memory;
    // The key the credential store is known to hold, so saving unchanged settings does not write again.
    std::optional<QString> m_stored;
};

} // namespace tarnel
