#pragma once

#include <QString>
#include <optional>

namespace tarnel {

// The per-user preferences: one plain value per key, kept across launches. Never holds secrets.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // The stored text, or nothing when no text is stored under the key.
    virtual std::optional<QString> string(const QString& key) const = 0;
    // The stored number, 0 when nothing usable is stored.
    virtual double doubleValue(const QString& key) const = 0;
    // Whether anything at all is stored under the key.
    virtual bool contains(const QString& key) const = 0;
    // The boolean reading of the stored value (false when nothing is stored).
    virtual bool boolValue(const QString& key) const = 0;

    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setDouble(const QString& key, double value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void remove(const QString& key) = 0;
    // Writes pending changes through to permanent storage; false when they could not be written.
    virtual bool sync() = 0;
    // How the user knows the store (its file name), for a failure message.
    virtual QString name() const = 0;
};

} // namespace tarnel
