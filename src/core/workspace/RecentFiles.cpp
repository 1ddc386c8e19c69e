/*
 * Keeps a short list of paths ordered by last use and stores it as JSON text in the preferences.
 * Loading goes through the list constructor and so through add(), which applies the same rules to
 * stored entries as to new ones: no empty paths, no duplicates, no more than the limit.
 */
#include "core/workspace/RecentFiles.h"

#include "core/settings/PreferencesStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarnel {

RecentFiles::RecentFiles(const QStringList& paths) {
    // Oldest first, so that the first of `paths` ends up most recent.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        // For {a, b, a} the list grows as [a], [b, a], [a, b]: the duplicate keeps its foremost
        // place.
        add(*it);
    }
}

void RecentFiles::add(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > kLimit) {
        m_paths.removeLast();
    }
}

bool RecentFiles::remove(const QString& path) {
    return m_paths.removeAll(path) > 0;
}

RecentFiles RecentFiles::load(const PreferencesStore& store) {
    const std::optional<QString> stored = store.string(preferenceKey());
    if (!stored) {
        return {};
    }
    QStringList paths;
    // Text that does not parse gives a null document, whose array() is empty.
    const QJsonArray entries = QJsonDocument::fromJson(stored->toUtf8()).array();
    for (const QJsonValue& entry : entries) {
        if (entry.isString()) {
            paths.append(entry.toString());
        }
    }
    return RecentFiles(paths);
}

void RecentFiles::save(PreferencesStore& store) const {
    store.setString(
        preferenceKey(),
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(m_paths)).toJson(QJsonDocument::Compact)));
    store.sync();
}

} // namespace tarnel
