#include "core/settings/AppSettings.h"

#include "core/settings/ApiKeyKeeper.h"
#include "core/settings/PreferencesStore.h"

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
    // NaN fails this comparison too.
    if (const double fontSize = preferences.doubleValue(PreferenceKey::fontSize); fontSize >= 12) {
        settings.fontSize = fontSize;
    }
    if (preferences.contains(PreferenceKey::previewEnabled)) {
        settings.previewEnabled = preferences.boolValue(PreferenceKey::previewEnabled);
    }
    return settings;
}

void AppSettings::save(PreferencesStore& preferences, ApiKeyKeeper& keys) const {
    keys.store(deepseekApiKey);
    // Only once the key has a new home: a save that keeps the stored key keeps an old one here too.
    preferences.remove(PreferenceKey::apiKey);
    savePreferences(preferences);
}

void AppSettings::savePreferences(PreferencesStore& preferences) const {
    preferences.setString(PreferenceKey::baseUrl, deepseekBaseUrl);
    preferences.setString(PreferenceKey::model, deepseekModel);
    preferences.setDouble(PreferenceKey::fontSize, fontSize);
    preferences.setBool(PreferenceKey::previewEnabled, previewEnabled);
    preferences.sync();
}

} // namespace tarnel
