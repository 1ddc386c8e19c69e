/*
 * Keeps preferences in a single QSettings object to which the methods forward. A write is visible
 * to later reads at once but reaches permanent storage only when QSettings flushes it or sync() is
 * called. Reads of a missing key give nullopt, 0 or false, so contains() is the way to tell it
 * from a stored 0 or false.
 */
#include "platform/QSettingsPreferencesStore.h"

#include <QFileInfo>
#include <QSettings>

namespace tarnel {

QSettingsPreferencesStore::QSettingsPreferencesStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Tarnel"), QStringLiteral("Tarnel"))) {}

QSettingsPreferencesStore::QSettingsPreferencesStore(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
QSettingsPreferencesStore::~QSettingsPreferencesStore() = default;

std::optional<QString> QSettingsPreferencesStore::string(const QString& key) const {
    const QVariant value = m_settings->value(key);
    // A list or other structured value is not text.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

double QSettingsPreferencesStore::doubleValue(const QString& key) const {
    bool ok = false;
    const double value = m_settings->value(key).toDouble(&ok);
    return ok ? value : 0;
}

bool QSettingsPreferencesStore::contains(const QString& key) const {
    return m_settings->contains(key);
}

bool QSettingsPreferencesStore::boolValue(const QString& key) const {
    return m_settings->value(key).toBool();
}

void QSettingsPreferencesStore::setString(const QString& key, const QString& value) {
    m_settings->setValue(key, value);
}

void QSettingsPreferencesStore::setDouble(const QString& key, double value) {
    m_settings->setValue(key, value);
}

void QSettingsPreferencesStore::setBool(const QString& key, bool value) {
    m_settings->setValue(key, value);
}

void QSettingsPreferencesStore::remove(const QString& key) {
    m_settings->remove(key);
}

bool QSettingsPreferencesStore::sync() {
    m_settings->sync();
    // QSettings::sync() returns nothing, so success has to be read from the status.
    return m_settings->status() == QSettings::NoError;
}

QString QSettingsPreferencesStore::name() const {
    return QFileInfo(m_settings->fileName()).fileName();
}

QString QSettingsPreferencesStore::location() const {
    return m_settings->fileName();
}

} // namespace tarnel
