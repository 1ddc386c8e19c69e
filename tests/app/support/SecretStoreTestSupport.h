#pragma once

#include "core/settings/ApiKeyKeeper.h"
#include "core/settings/AppSettings.h"
#include "core/settings/SecretStore.h"

#include <QTest>
#include <optional>

namespace tarnel::test {

// The store's answer, waited for with the event loop running (a real keyring answers over D-Bus).
inline std::optional<QString> readKeyAndWait(SecretStore& store, int timeout = 10000) {
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    store.readKey([answer](const std::optional<QString>& key) { *answer = key; });
    // Unanswered in time reads as nothing; the caller compares.
    (void)QTest::qWaitFor([&] { return answer->has_value(); }, timeout);
    return answer->value_or(std::nullopt);
}

// True once the write has answered.
inline bool writeKeyAndWait(SecretStore& store, const QString& key, int timeout = 10000) {
    auto done = std::make_shared<bool>(false);
    store.writeKey(key, [done] { *done = true; });
    return QTest::qWaitFor([&] { return *done; }, timeout);
}

// The settings as a new window gets them: the plain fields at once, the stored key once read.
inline AppSettings loadAndWait(PreferencesStore& preferences, SecretStore& secrets, int timeout = 10000) {
    AppSettings settings = AppSettings::load(preferences);
    ApiKeyKeeper keys(preferences, secrets);
    QObject::connect(&keys, &ApiKeyKeeper::keyArrived,
                     [&settings](const QString& key) { settings.deepseekApiKey = key; });
    keys.start();
    (void)QTest::qWaitFor([&] { return !keys.isLoading(); }, timeout);
    return settings;
}

} // namespace tarnel::test
