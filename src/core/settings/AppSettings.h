#pragma once

#include <QString>

namespace tarnel {

class PreferencesStore;
class SecretStore;

// The user's settings, a value copied when passed. The key is kept in the secret store, the rest in the
// preferences.
struct AppSettings {
    QString deepseekApiKey;
    QString deepseekBaseUrl;
    QString deepseekModel;
    double fontSize;
    bool previewEnabled;

    // The default values.
    AppSettings();
    AppSettings(const QString& deepseekApiKey, const QString& deepseekBaseUrl, const QString& deepseekModel,
                double fontSize, bool previewEnabled);

    // `default` is a keyword in C++.
    static const AppSettings& defaults();

    // Never fails: what is missing or unusable falls back to the defaults.
    static AppSettings load(const PreferencesStore& preferences, SecretStore& secrets);
    void save(PreferencesStore& preferences, SecretStore& secrets) const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The preference keys; "deepseekApiKey" is only read, for a key stored there by older versions.
namespace PreferenceKey {
inline constexpr QLatin1String apiKey{"deepseekApiKey"};
inline constexpr QLatin1String baseUrl{"deepseekBaseUrl"};
inline constexpr QLatin1String model{"deepseekModel"};
inline constexpr QLatin1String fontSize{"fontSize"};
inline constexpr QLatin1String previewEnabled{"previewEnabled"};
} // namespace PreferenceKey

} // namespace tarnel
