#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tarnel {

// Where the API key is kept: the system's secure credential store, or, when that cannot be reached
// or refuses, the memory of this run. A key is never written anywhere in the clear.
// Both operations answer through a callback on the main thread, exactly once, possibly before the call
// returns; neither blocks, and neither gives up on a store that is slow to answer (a keyring waiting
// for its password, say).
class SecretStore {
public:
    // The key, or nothing when none is stored (or the store failed and none was kept in memory).
    using ReadDone = std::function<void(const std::optional<QString>& key)>;
    using WriteDone = std::function<void()>;

    virtual ~SecretStore() = default;

    virtual void readKey(ReadDone done) = 0;
    // Keeps the key (the empty text included).
    virtual void writeKey(const QString& key, WriteDone done) = 0;
    // False once the credential store could not be reached or refused: the key then lives in memory only.
    virtual bool isPersistent() const = 0;
};

} // namespace tarnel
