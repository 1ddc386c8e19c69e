#include "core/settings/AppSettings.h"

#include "core/settings/ApiKeyKeeper.h"
#include "core/settings/PreferencesStore.h"

#include <algorithm>

namespace tarnel {

AppSettings::AppSettings() : AppSettings(defaults()) {}

AppSettings::AppSettings(const QString& deepseekApiKey, const QString& deepseekBaseUrl,
                         const QString& deepseekModel, double fontSize, bool previewEnabled)
    : deepseekApiKey(deepseekApiKey), deepseekBaseUrl(deepseekBaseUrl), deepseekModel(deepseekModel),
      fontSize(fontSize), previewEnabled(previewEnabled) {}

const AppSettings& AppSettings::defaults() {
    static const AppSettings value(QString(), QStringLiteral("https://api.deepseek.com"),
                                   QStringLiteral("deepseek-chat"), 15, true);
    return value;
}

AppSettings AppSettings::load(const PreferencesStore& preferences) {
    AppSettings settings = defaults();
    // A key from before the secret store was used still counts until the next save moves it.
    if (std::optional<QString> legacy = preferences.string(PreferenceKey::apiKey)) {
        settings.deepseekApiKey = *legacy;
    }
    if (std::optional<QString> baseUrl = preferences.string(PreferenceKey::baseUrl);
        baseUrl && !baseUrl->isEmpty()) {
        settings.deepseekBaseUrl = *baseUrl;
    }
    if (std::optional<QString> model = preferences.string(PreferenceKey::model); model && !model->isEmpty()) {
        settings.deepseekModel = *model;
    }
    // NaN fails this comparison too. A size beyond the slider's range (1e308, a typo) would make the
    // editor one giant glyph.
    if (const double fontSize = preferences.doubleValue(PreferenceKey::fontSize); fontSize >= 12) {
        settings.fontSize = std::clamp(fontSize, kSmallestFontSize, kLargestFontSize);
    }
    if (preferences.contains(PreferenceKey::previewEnabled)) {
        settings.previewEnabled = preferences.boolValue(PreferenceKey::previewEnabled);
    }
    return settings;
}

bool AppSettings::save(PreferencesStore& preferences, ApiKeyKeeper& keys) const {
    keys.store(deepseekApiKey);
    // Only once the key has a new home: a save that keeps the stored key keeps an old one here too.
    preferences.remove(PreferenceKey::apiKey);
    return savePreferences(preferences);
}

bool AppSettings::savePreferences(PreferencesStore& preferences) const {
    preferences.setString(PreferenceKey::baseUrl, deepseekBaseUrl);
    preferences.setString(PreferenceKey::model, deepseekModel);
    preferences.setDouble(PreferenceKey::fontSize, fontSize);
    preferences.setBool(PreferenceKey::previewEnabled, previewEnabled);
    return preferences.sync();
}

} // namespace tarnel
