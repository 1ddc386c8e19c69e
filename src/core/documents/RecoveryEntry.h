#pragma once

#include "core/documents/DocumentFormat.h"
#include "core/documents/FileFingerprint.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace tarnel {

// One tab's unsaved text as the journal keeps it.
struct RecoveryEntry {
    QUuid id;
    // The editor text, exactly as the editor held it.
    QString text;
    // The file the tab is bound to, and what that file was when the tab last read or wrote it.
    std::optional<QString> filePath;
    std::optional<FileFingerprint> fingerprint;
    // How the text maps to the file's bytes (the line break kind that dominated, the byte-order mark).
    DocumentFormat format;
    // The tab's place in the tab bar when written; orders entries the session index does not list.
    int order = 0;
};

// What the journal of an unfinished run holds: entries in tab order and the one that was active.
struct RecoverySession {
    QList<RecoveryEntry> entries;
    int activeIndex = -1; // into entries; -1 when the active tab had nothing unsaved
};

} // namespace tarnel
