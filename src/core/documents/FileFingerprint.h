#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>

struct stat;

namespace tarnel {

// What a file on disk was when Tarnel last read or wrote it: device, inode, size and modification
// time, plus a content hash while the modification time is too recent to prove anything (a second
// write within the same clock tick keeps size and time).
class FileFingerprint {
public:
    enum class Change { Same, Changed, Removed };

    // Nothing when the file cannot be looked at (missing, no permission on its folder, …).
    static std::optional<FileFingerprint> of(const QString& path);

    // A file being read, from the status of its open descriptor taken before the first byte is read,
    // so the fingerprint describes what the reader saw and the file is not read a second time. While
    // needsContentHash(), every byte read goes through a QCryptographicHash of kContentHash, whose
    // result withContentHash() takes.
    static std::optional<FileFingerprint> ofOpenFile(int descriptor);
    bool needsContentHash() const { return m_needsHash; }
    FileFingerprint withContentHash(const QByteArray& digest) const;
    static constexpr QCryptographicHash::Algorithm kContentHash = QCryptographicHash::Md5;

    // Whether the file at path still is what this fingerprint recorded.
    Change compareWith(const QString& path) const;

    // The same fingerprint without its hash once the file has been seen unchanged long after its last
    // write: any later write then moves the modification time, so the hash proves nothing more.
    std::optional<FileFingerprint> settled(const QString& path) const;

    // compareWith and settled with one look at the file: a large file is hashed once, not twice.
    std::pair<Change, std::optional<FileFingerprint>> check(const QString& path) const;

    bool hasContentHash() const { return !m_contentHash.isEmpty(); }

    QJsonObject toJson() const;
    static std::optional<FileFingerprint> fromJson(const QJsonObject& object);

    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;

private:
    struct Status {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        friend bool operator==(const Status&, const Status&) = default;
    };
    static std::optional<Status> statusOf(const QString& path, int* error);
    static Status statusFrom(const struct stat& info);
    static bool inDoubt(const Status& status);
    static QByteArray hashOf(const QString& path);

    Status m_status;
    QByteArray m_contentHash; // empty when the modification time alone decides
    bool m_needsHash = false; // from ofOpenFile, until withContentHash
};

} // namespace tarnel
