/*
 * Records what identifies a file's state on disk and later tells whether the file is still the
 * same, changed or gone. The status from stat is compared first; a content hash is added only when
 * the file was modified so recently that equal times prove little. A fingerprint comes either from
 * a path, hashed at once, or from an open descriptor, where the reader supplies the digest through
 * withContentHash. Once the recorded time is old enough, check offers a copy without the hash, and
 * the JSON form lets a fingerprint be stored and restored.
 */
#include "core/documents/FileFingerprint.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace tarnel {

namespace {

// Coarse file systems (FAT, some network mounts) keep modification times to 2 s.
constexpr qint64 kDoubtWindowNs = 2'000'000'000;

// Scaled from milliseconds so that it compares with modifiedNs; present-day values near 1.8e18 fit
// in 64 signed bits.
qint64 nowNs() {
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

} // namespace

FileFingerprint::Status FileFingerprint::statusFrom(const struct stat& info) {
    return Status{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                  qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::optional<FileFingerprint::Status> FileFingerprint::statusOf(const QString& path, int* error) {
    struct stat info {};
    // Saving follows a link and replaces its target, so the target is what is compared.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *error = errno;
        return std::nullopt;
    }
    *error = 0;
    return statusFrom(info);
}

// A file modified 1.5 s ago is in doubt, one modified exactly 2 s ago is not. A time in the future
// gives a negative difference and stays in doubt until the clock has passed it by 2 s.
bool FileFingerprint::inDoubt(const Status& status) {
    return nowNs() - status.modifiedNs < kDoubtWindowNs;
}

QByteArray FileFingerprint::hashOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Not hexadecimal, so it never equals a real digest, yet not empty, so hasContentHash
        // stays true. A file that could be read before and cannot be now therefore compares as
        // changed.
        return QByteArrayLiteral("unreadable");
    }
    // A change detector, not a security check: the fastest hash Qt offers does.
    QCryptographicHash hash(kContentHash);
    hash.addData(&file);
    return hash.result().toHex();
}

std::optional<FileFingerprint> FileFingerprint::of(const QString& path) {
    int error = 0;
    const std::optional<Status> status = statusOf(path, &error);
    if (!status) {
        return std::nullopt;
    }
    FileFingerprint fingerprint;
    fingerprint.m_status = *status;
    // Hashed after the status was taken: a write in between that moves size or time shows up in
    // the next comparison.
    if (inDoubt(*status)) {
        fingerprint.m_contentHash = hashOf(path);
    }
    return fingerprint;
}

std::optional<FileFingerprint> FileFingerprint::ofOpenFile(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        return std::nullopt;
    }
    FileFingerprint fingerprint;
    fingerprint.m_status = statusFrom(info);
    // Only noted here; the digest has to come from the caller, who reads the bytes anyway.
    fingerprint.m_needsHash = inDoubt(fingerprint.m_status);
    return fingerprint;
}

FileFingerprint FileFingerprint::withContentHash(const QByteArray& digest) const {
    FileFingerprint hashed = *this;
    // Takes the raw digest and stores it as hex, the form hashOf returns, or the two could never
    // match.
    hashed.m_contentHash = digest.toHex();
    hashed.m_needsHash = false;
    return hashed;
}

FileFingerprint::Change FileFingerprint::compareWith(const QString& path) const {
    int error = 0;
    const std::optional<Status> status = statusOf(path, &error);
    if (!status) {
        // Both errors mean that nothing is at the path any more. Any other failure, such as a
        // denied folder, leaves the file's state unknown and counts as a change.
        return error == ENOENT || error == ENOTDIR ? Change::Removed : Change::Changed;
    }
    if (!(*status == m_status)) {
        return Change::Changed;
    }
    // The file is read only when its status matches and a hash was recorded, so the costly step
    // comes last.
    if (hasContentHash() && hashOf(path) != m_contentHash) {
        return Change::Changed;
    }
    return Change::Same;
}

std::optional<FileFingerprint> FileFingerprint::settled(const QString& path) const {
    return check(path).second;
}

std::pair<FileFingerprint::Change, std::optional<FileFingerprint>>
FileFingerprint::check(const QString& path) const {
    const Change change = compareWith(path);
    // Judged after the comparison: the time it found unchanged is older still now.
    if (change != Change::Same || !hasContentHash() || inDoubt(m_status)) {
        return {change, std::nullopt};
    }
    FileFingerprint plain = *this;
    plain.m_contentHash.clear();
    return {change, plain};
}

QJsonObject FileFingerprint::toJson() const {
    return {{QStringLiteral("device"), QString::number(m_status.device)},
            {QStringLiteral("inode"), QString::number(m_status.inode)},
            {QStringLiteral("size"), QString::number(m_status.size)},
            {QStringLiteral("modifiedNs"), QString::number(m_status.modifiedNs)},
            {QStringLiteral("contentHash"), QString::fromLatin1(m_contentHash)}};
}

std::optional<FileFingerprint> FileFingerprint::fromJson(const QJsonObject& object) {
    // 64-bit values travel as decimal strings: JSON numbers are doubles.
    bool ok[4] = {};
    FileFingerprint fingerprint;
    fingerprint.m_status.device = object.value(QStringLiteral("device")).toString().toULongLong(&ok[0]);
    fingerprint.m_status.inode = object.value(QStringLiteral("inode")).toString().toULongLong(&ok[1]);
    fingerprint.m_status.size = object.value(QStringLiteral("size")).toString().toLongLong(&ok[2]);
    fingerprint.m_status.modifiedNs =
        object.value(QStringLiteral("modifiedNs")).toString().toLongLong(&ok[3]);
    // A missing or non-numeric field fails its conversion, and the whole fingerprint is refused
    // rather than filled with zeros.
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) {
        return std::nullopt;
    }
    // A missing hash reads as empty, which is a valid fingerprint decided by its status alone.
    fingerprint.m_contentHash = object.value(QStringLiteral("contentHash")).toString().toLatin1();
    return fingerprint;
}

} // namespace tarnel
