/*
 * Keeps unsaved tab texts as one file each in a private folder, beside an index with the tab order
 * and the active tab, and reads them back as a session. An entry file is a magic line, one line of
 * JSON and then the raw text, whose length the JSON states so that a cut-off file is noticed.
 * Writes go through writeFile, which prepares the folder and replaces the target in one step. read
 * decodes what it can, sorts by the index and picks the tab to activate. Reading and writing do
 * not check the lock, so claiming it first is up to the caller.
 */
#include "core/documents/RecoveryJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tarnel {

namespace {

// The closing newline is part of the magic, so the header starts right after it.
const QByteArray kMagic = QByteArrayLiteral("Tarnel recovery 1\n");
// hasEntries and read select files by this suffix, which keeps the index from counting as an
// entry.
const QString kEntrySuffix = QStringLiteral(".entry");
const QString kIndexName = QStringLiteral("session.index");

// Stored as words, so the numeric values of Style can change without altering what existing
// journals mean. Keep in step with styleFromName.
QString styleName(LineEndings::Style style) {
    switch (style) {
    case LineEndings::Style::CrLf:
        return QStringLiteral("crlf");
    case LineEndings::Style::Cr:
        return QStringLiteral("cr");
    case LineEndings::Style::Lf:
        break;
    }
    return QStringLiteral("lf");
}

// An unknown or missing name gives Lf instead of rejecting the entry, since the text is still
// usable.
LineEndings::Style styleFromName(const QString& name) {
    if (name == QLatin1String("crlf")) {
        return LineEndings::Style::CrLf;
    }
    return name == QLatin1String("cr") ? LineEndings::Style::Cr : LineEndings::Style::Lf;
}

// Relies on errno having been cleared before the file operation. A failure that left it at 0 is
// reported as EIO, so an error never carries the code for success.
FileError writeError() {
    return FileError::fromErrno(errno != 0 ? errno : EIO, FileOperation::Write);
}

} // namespace

RecoveryJournal::RecoveryJournal(QString folder) : m_folder(std::move(folder)) {}

// Defined here because the header only forward-declares QLockFile, and unique_ptr needs the full
// type to delete it. Deleting it also releases the lock.
RecoveryJournal::~RecoveryJournal() = default;

QString RecoveryJournal::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tarnel/recovery");
}

bool RecoveryJournal::lock(const QString& lockFolder) {
    // A repeated call succeeds without looking at lockFolder again.
    if (isLocked()) {
        return true;
    }
    QString folder = lockFolder;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    // One lock per journal folder, so runs with other data folders never block each other.
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(m_folder).absoluteFilePath().toUtf8(), QCryptographicHash::Md5)
            .toHex()
            .left(16);
    // The path itself, with its slashes, could not be part of a file name; sixteen hex digits of
    // its hash can.
    auto lockFile = std::make_unique<QLockFile>(folder + QStringLiteral("/tarnel-journal-") +
                                                QString::fromLatin1(key) + QStringLiteral(".lock"));
    // Held for the whole run, however long: only a dead owner makes it stale, never its age.
    lockFile->setStaleLockTime(0);
    // A timeout of 0 gives up at once instead of waiting for the other process.
    if (!lockFile->tryLock(0)) {
        return false;
    }
    m_lock = std::move(lockFile);
    return true;
}

bool RecoveryJournal::isLocked() const {
    return m_lock && m_lock->isLocked();
}

std::optional<FileError> RecoveryJournal::prepareFolder() const {
    const QFileInfo info(m_folder);
    // Only the parent folders are made here. The journal folder is left to mkdir below, so that it
    // has mode 0700 from the moment it exists.
    if (!QDir().mkpath(info.absolutePath())) {
        return FileError(FileError::Code::FolderNotFound, FileOperation::CreateFolder);
    }
    const QByteArray path = QFile::encodeName(m_folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return FileError::fromErrno(errno, FileOperation::CreateFolder);
    }
    // A folder made earlier by anyone else keeps nobody else reading the user's text either.
    if (::chmod(path.constData(), 0700) != 0) {
        return FileError::fromErrno(errno, FileOperation::CreateFolder);
    }
    return std::nullopt;
}

std::optional<FileError> RecoveryJournal::writeFile(const QString& name, const QByteArray& bytes) const {
    // Done before every write, because clear may have removed the folder since the last one.
    if (std::optional<FileError> error = prepareFolder()) {
        return error;
    }
    // The bytes go to a temporary file that takes the target's name on commit, so a crash midway
    // leaves the previous entry whole.
    QSaveFile file(m_folder + QLatin1Char('/') + name);
    // Clears what an earlier call left behind, which writeError would otherwise report.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        return writeError();
    }
    // Permissions are narrowed before the first byte of text is written. A short write counts as a
    // failure too.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting, whose own system calls could change errno.
        const FileError error = writeError();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return writeError();
    }
    return std::nullopt;
}

QString RecoveryJournal::entryPath(const QUuid& id) const {
    return m_folder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces) + kEntrySuffix;
}

QByteArray RecoveryJournal::encodeEntry(const RecoveryEntry& entry) {
    // UTF-8 keeps the file readable; a text with unpaired surrogates (which UTF-8 cannot hold) is kept
    // as raw UTF-16 so that it comes back unit for unit.
    const bool utf8 = QStringView(entry.text).isValidUtf16();
    // The raw form takes two bytes per unit in the machine's byte order: an unpaired D800 followed
    // by "a" gives 4 bytes.
    const QByteArray body =
        utf8 ? entry.text.toUtf8()
             : QByteArray(reinterpret_cast<const char*>(entry.text.utf16()), entry.text.size() * 2);
    // The body size is stored as a string because JSON numbers are commonly held as doubles, which
    // are not exact for every 64-bit integer. Of the line endings only the dominant kind is kept,
    // so a mixed text comes back as uniform.
    QJsonObject header{
        {QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("order"), entry.order},
        {QStringLiteral("encoding"), utf8 ? QStringLiteral("utf-8") : QStringLiteral("utf-16")},
        {QStringLiteral("bytes"), QString::number(body.size())},
        {QStringLiteral("byteOrderMark"), entry.format.byteOrderMark},
        {QStringLiteral("lineEndings"), styleName(entry.format.lineEndings.dominant())}};
    // An absent key stands for an absent value; decodeEntry tests for the key, not for an empty
    // string.
    if (entry.filePath) {
        header.insert(QStringLiteral("file"), *entry.filePath);
    }
    if (entry.fingerprint) {
        header.insert(QStringLiteral("fingerprint"), entry.fingerprint->toJson());
    }
    QByteArray bytes = kMagic;
    // Compact JSON holds no raw newline, as those inside strings are escaped. The first "\n" after
    // the magic therefore ends the header, even if a file path contains one.
    bytes += QJsonDocument(header).toJson(QJsonDocument::Compact);
    bytes += '\n';
    bytes += body;
    return bytes;
}

// Returns nothing as soon as the frame, the header, the size, the encoding or the id does not hold
// up, so a damaged file never yields part of a text.
std::optional<RecoveryEntry> RecoveryJournal::decodeEntry(const QByteArray& bytes) {
    if (!bytes.startsWith(kMagic)) {
        return std::nullopt;
    }
    const qsizetype headerEnd = bytes.indexOf('\n', kMagic.size());
    if (headerEnd < 0) {
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(bytes.sliced(kMagic.size(), headerEnd - kMagic.size()), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject header = document.object();
    // A view into bytes, not a copy; it may be empty, which is a valid empty text.
    const QByteArrayView body = QByteArrayView(bytes).sliced(headerEnd + 1);
    bool sized = false;
    const qint64 expected = header.value(QStringLiteral("bytes")).toString().toLongLong(&sized);
    const QString encoding = header.value(QStringLiteral("encoding")).toString();
    // A missing size fails to parse and leaves sized false. The length must match exactly, so both
    // truncated files and files with extra bytes are refused.
    if (!sized || expected != body.size() ||
        (encoding != QLatin1String("utf-8") && encoding != QLatin1String("utf-16"))) {
        return std::nullopt;
    }
    RecoveryEntry entry;
    entry.id = QUuid::fromString(header.value(QStringLiteral("id")).toString());
    if (entry.id.isNull()) {
        return std::nullopt;
    }
    if (encoding == QLatin1String("utf-8")) {
        // Raw UTF-16 needs an even length: 6 bytes give 3 units, 5 are refused.
        entry.text = QString::fromUtf8(body);
    } else if (body.size() % 2 == 0) {
        entry.text = QString(reinterpret_cast<const QChar*>(body.data()), body.size() / 2);
    } else {
        return std::nullopt;
    }
    // From here on missing fields fall back to defaults (0, false, Lf), as the text can be
    // recovered without them.
    entry.order = header.value(QStringLiteral("order")).toInt();
    entry.format.byteOrderMark = header.value(QStringLiteral("byteOrderMark")).toBool();
    entry.format.lineEndings =
        LineEndings(styleFromName(header.value(QStringLiteral("lineEndings")).toString()));
    if (header.contains(QStringLiteral("file"))) {
        entry.filePath = header.value(QStringLiteral("file")).toString();
    }
    if (header.contains(QStringLiteral("fingerprint"))) {
        entry.fingerprint = FileFingerprint::fromJson(header.value(QStringLiteral("fingerprint")).toObject());
    }
    return entry;
}

std::optional<FileError> RecoveryJournal::write(const RecoveryEntry& entry) {
    // The name must match the one entryPath builds, or remove would not find the file.
    return writeFile(entry.id.toString(QUuid::WithoutBraces) + kEntrySuffix, encodeEntry(entry));
}

std::optional<FileError> RecoveryJournal::writeIndex(const QList<QUuid>& order, const QUuid& active) {
    QJsonArray ids;
    for (const QUuid& id : order) {
        ids.append(id.toString(QUuid::WithoutBraces));
    }
    const QJsonObject index{{QStringLiteral("order"), ids},
                            {QStringLiteral("active"), active.toString(QUuid::WithoutBraces)}};
    return writeFile(kIndexName, QJsonDocument(index).toJson(QJsonDocument::Compact));
}

void RecoveryJournal::remove(const QUuid& id) {
    // A missing file is no error. The index may go on listing the id; read ignores ids that have
    // no entry.
    QFile::remove(entryPath(id));
}

void RecoveryJournal::clear() {
    QDir folder(m_folder);
    if (!folder.exists()) {
        return;
    }
    // Hidden and system files are included so that leftovers of interrupted writes go too; rmdir
    // below only removes an empty folder.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        folder.remove(name);
    }
    QDir().rmdir(m_folder);
}

bool RecoveryJournal::hasEntries() const {
    return !QDir(m_folder).entryList({QStringLiteral("*") + kEntrySuffix}, QDir::Files).isEmpty();
}

RecoverySession RecoveryJournal::read() const {
    QList<RecoveryEntry> entries;
    const QDir folder(m_folder);
    for (const QString& name :
         folder.entryList({QStringLiteral("*") + kEntrySuffix}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        if (std::optional<RecoveryEntry> entry = decodeEntry(file.readAll())) {
            entries.append(std::move(*entry));
        }
    }

    // With a missing or unparsable index both stay empty, and the entries are sorted by their own
    // order field alone.
    QList<QUuid> order;
    QUuid active;
    QFile indexFile(folder.filePath(kIndexName));
    if (indexFile.open(QIODevice::ReadOnly)) {
        const QJsonObject index = QJsonDocument::fromJson(indexFile.readAll()).object();
        for (const QJsonValue& id : index.value(QStringLiteral("order")).toArray()) {
            order.append(QUuid::fromString(id.toString()));
        }
        active = QUuid::fromString(index.value(QStringLiteral("active")).toString());
    }
    // Listed entries first, in the index's order; others by the place they were written with.
    auto rank = [&order](const RecoveryEntry& entry) {
        // With three ids in the index, the entry listed second ranks (1, its order), while an
        // unlisted one ranks (3, its order) and so comes after all listed ones.
        const qsizetype listed = order.indexOf(entry.id);
        return std::pair(listed < 0 ? qsizetype(order.size()) : listed, entry.order);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&rank](const RecoveryEntry& a, const RecoveryEntry& b) { return rank(a) < rank(b); });

    RecoverySession session;
    session.entries = std::move(entries);
    for (qsizetype i = 0; i < session.entries.size(); ++i) {
        if (!active.isNull() && session.entries[i].id == active) {
            session.activeIndex = int(i);
        }
    }
    if (session.activeIndex < 0 && !session.entries.isEmpty()) {
        // The active tab had nothing unsaved: the nearest journaled tab before it, or the first.
        const qsizetype activePlace = order.indexOf(active);
        session.activeIndex = 0;
        for (qsizetype i = 0; i < session.entries.size(); ++i) {
            const qsizetype place = order.indexOf(session.entries[i].id);
            // Entries are already sorted, so the last match is the nearest. With A, B, C, D in the
            // index, C active and A, B, D journaled, B is chosen.
            if (activePlace >= 0 && place >= 0 && place < activePlace) {
                session.activeIndex = int(i);
            }
        }
    }
    // activeIndex is still -1 here only when there are no entries.
    return session;
}

} // namespace tarnel
