#pragma once

#include "core/settings/PreferencesStore.h"

#include <memory>

class QSettings;

namespace tarnel {

// Preferences in QSettings: on Linux ~/.config/Tarnel/Tarnel.conf, on macOS the app's preferences domain.
class QSettingsPreferencesStore : public PreferencesStore {
public:
    // The per-user store of organisation and application "Tarnel".
    QSettingsPreferencesStore();
    // An INI file at `path`, for tests.
    explicit QSettingsPreferencesStore(const QString& path);
    ~QSettingsPreferencesStore() override;

    std::optional<QString> string(const QString& key) const override;
    double doubleValue(const QString& key) const override;
    bool contains(const QString& key) const override;
    bool boolValue(const QString& key) const override;

    void setString(const QString& key, const QString& value) override;
    void setDouble(const QString& key, double value) override;
    void setBool(const QString& key, bool value) override;
    void remove(const QString& key) override;
    bool sync() override;
    QString name() const override;

    // Where the values are kept (a file on Linux).
    QString location() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace tarnel
