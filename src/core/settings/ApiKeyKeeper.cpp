#include "core/settings/ApiKeyKeeper.h"

#include "core/settings/AppSettings.h"
#include "core/settings/PreferencesStore.h"
#include "core/settings/SecretStore.h"

#include <QPointer>

namespace tarnel {

ApiKeyKeeper::ApiKeyKeeper(PreferencesStore& preferences, SecretStore& secrets, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_secrets(secrets) {}

bool ApiKeyKeeper::keyMayBeStored(const PreferencesStore& preferences) {
    if (preferences.contains(storedMarker)) {
        return preferences.boolValue(storedMarker);
    }
    // Earlier versions wrote the four plain fields on every save, and the key into the secret store.
    return preferences.contains(PreferenceKey::apiKey) || preferences.contains(PreferenceKey::baseUrl) ||
           preferences.contains(PreferenceKey::model) || preferences.contains(PreferenceKey::fontSize) ||
           preferences.contains(PreferenceKey::previewEnabled);
}

void ApiKeyKeeper::start() {
    if (m_loading || !keyMayBeStored(m_preferences)) {
        return;
    }
    m_loading = true;
    const quint64 generation = ++m_generation;
    m_secrets.readKey([self = QPointer(this), generation](const std::optional<QString>& key) {
        if (self && generation == self->m_generation) {
            self->readFinished(key);
        }
    });
}

void ApiKeyKeeper::readFinished(const std::optional<QString>& key) {
    m_loading = false;
    const bool found = key && !key->isEmpty();
    // A store that failed said nothing about what it holds; the marker stays for the next start.
    if (m_secrets.isPersistent()) {
        setMarker(found);
    }
    if (key) {
        emit keyArrived(*key);
    }
    emit loadFinished();
}

void ApiKeyKeeper::store(const QString& key) {
    ++m_generation;
    m_loading = false;
    const bool wasStored = keyMayBeStored(m_preferences);
    if (key.isEmpty() && !wasStored) {
        setMarker(false);
        return;
    }
    // Marked before the write answers: a run that ends first still reads the key at the next start.
    setMarker(!key.isEmpty());
    ++m_pendingWrites;
    m_secrets.writeKey(key, [self = QPointer(this), wasStored] {
        if (!self) {
            return;
        }
        if (!self->m_secrets.isPersistent()) {
            self->setMarker(wasStored);
        }
        if (--self->m_pendingWrites == 0) {
            emit self->writesFinished();
        }
    });
}

bool ApiKeyKeeper::isPersistent() const {
    return m_secrets.isPersistent();
}

void ApiKeyKeeper::setMarker(bool stored) {
    if (m_preferences.contains(storedMarker) && m_preferences.boolValue(storedMarker) == stored) {
        return;
    }
    m_preferences.setBool(storedMarker, stored);
    m_preferences.sync();
}

} // namespace tarnel
