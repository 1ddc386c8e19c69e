#pragma once

#include <QString>
#include <optional>

namespace tarnel {

// Where the API key is kept: the system's secure credential store, or, when that cannot be reached
// or refuses, the memory of this run. A key is never written anywhere in the clear.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The key, or nothing when none is stored. Never waits long for the credential store.
    virtual std::optional<QString> readKey() = 0;
    // Keeps the key (the empty text included). Never waits long for the credential store.
    virtual void writeKey(const QString& key) = 0;
    // False once the credential store could not be reached or refused: the key then lives in memory only.
    virtual bool isPersistent() const = 0;
};

} // namespace tarnel
