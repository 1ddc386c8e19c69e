#pragma once

#include <QString>

namespace tarnel {

class ApiKeyKeeper;
class PreferencesStore;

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

    // The font sizes the settings window offers; a stored size outside them is brought inside on load.
    static constexpr double kSmallestFontSize = 13;
    static constexpr double kLargestFontSize = 22;

    // `default` is a keyword in C++.
    static const AppSettings& defaults();

    // Never fails: what is missing or unusable falls back to the defaults. The key here is only one
    // left in the plain preferences by older versions; the one in the secret store arrives later,
    // through ApiKeyKeeper, and replaces it.
    static AppSettings load(const PreferencesStore& preferences);
    // Keeps the key through `keys` and writes the other four fields.
    // False when the preferences could not be written through to their storage.
    bool save(PreferencesStore& preferences, ApiKeyKeeper& keys) const;
    // The four plain fields only, for a save that must leave the stored key as it is.
    bool savePreferences(PreferencesStore& preferences) const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The preference keys; "deepseekApiKey" is only read, for a key stored there by older versions.
// ApiKeyKeeper adds a boolean marker saying whether the secret store holds a key.
namespace PreferenceKey {
inline constexpr QLatin1String apiKey{"deepseekApiKey"};
inline constexpr QLatin1String baseUrl{"deepseekBaseUrl"};
inline constexpr QLatin1String model{"deepseekModel"};
inline constexpr QLatin1String fontSize{"fontSize"};
inline constexpr QLatin1String previewEnabled{"previewEnabled"};
} // namespace PreferenceKey

} // namespace tarnel
