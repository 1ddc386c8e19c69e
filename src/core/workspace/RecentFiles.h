#pragma once

#include <QString>
#include <QStringList>

namespace tarnel {

class PreferencesStore;

// The files last opened or saved, most recent first, each once, at most `kLimit`.
class RecentFiles {
public:
    static constexpr qsizetype kLimit = 10;
    // Preference key; the value is a JSON array of absolute paths.
    static QString preferenceKey() { return QStringLiteral("recentFiles"); }

    RecentFiles() = default;
    explicit RecentFiles(const QStringList& paths);

    const QStringList& paths() const { return m_paths; }
    bool isEmpty() const { return m_paths.isEmpty(); }

    // Puts `path` first, removing an earlier entry of it and whatever falls beyond the limit.
    void add(const QString& path);
    // False when the path was not listed.
    bool remove(const QString& path);
    void clear() { m_paths.clear(); }

    // A missing or unreadable value is an empty list; entries that are not texts are skipped.
    static RecentFiles load(const PreferencesStore& store);
    void save(PreferencesStore& store) const;

    friend bool operator==(const RecentFiles&, const RecentFiles&) = default;

private:
    QStringList m_paths;
};

} // namespace tarnel
