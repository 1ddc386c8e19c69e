#pragma once

#include "core/documents/FileError.h"
#include "core/documents/RecoveryEntry.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

class QLockFile;

namespace tarnel {

// The app's own journal of unsaved editor text, one file per tab in a private folder (0700, files
// 0600), each written atomically. It never touches the user's documents. Not thread-safe: one thread
// at a time (the writer's worker, or the main thread once the worker has stopped).
class RecoveryJournal {
public:
    explicit RecoveryJournal(QString folder);
    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal&) = delete;
    RecoveryJournal& operator=(const RecoveryJournal&) = delete;

    // <per-user data folder>/Tarnel/recovery.
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }

    // Claims the journal for this process with a lock file in lockFolder (the user's runtime folder
    // when empty; never the journal folder, which holds journal files only). False when another
    // running process holds it. A lock left by a process that died is taken over.
    bool lock(const QString& lockFolder = QString());
    bool isLocked() const;

    std::optional<FileError> write(const RecoveryEntry& entry);
    // Tab order and the active tab, for the entries written.
    std::optional<FileError> writeIndex(const QList<QUuid>& order, const QUuid& active);
    void remove(const QUuid& id);
    // Removes every journal file and the folder itself.
    void clear();

    bool hasEntries() const;
    // Every readable entry, in tab order; unreadable or damaged files are skipped.
    RecoverySession read() const;

    // Parsing and formatting of one entry file, exposed for the tests of damaged files.
    static QByteArray encodeEntry(const RecoveryEntry& entry);
    static std::optional<RecoveryEntry> decodeEntry(const QByteArray& bytes);

private:
    std::optional<FileError> prepareFolder() const;
    std::optional<FileError> writeFile(const QString& name, const QByteArray& bytes) const;
    QString entryPath(const QUuid& id) const;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace tarnel
