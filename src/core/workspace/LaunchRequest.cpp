/*
 * Turns the arguments of a start into absolute document paths, and carries them between two
 * processes as JSON. fromArguments() builds the list and skips what is no local document; encode()
 * writes it as an object with one key. decode() reverses that and gives no request at all as soon
 * as one check fails.
 */
#include "core/workspace/LaunchRequest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace tarnel {

namespace {

constexpr qsizetype kMaximumPathLength = 4096;
const QString kFilesKey = QStringLiteral("files");

bool isAcceptablePath(const QString& path) {
    if (path.isEmpty() || path.size() > kMaximumPathLength || !QDir::isAbsolutePath(path)) {
        return false;
    }
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

} // namespace

LaunchRequest LaunchRequest::fromArguments(const QStringList& arguments, const QString& workingDirectory) {
    LaunchRequest request;
    const QDir base(workingDirectory);
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // After "--" a leading dash no longer matters: of `-x -- -y.md`, only `-y.md` becomes a
        // file.
        if (argument.isEmpty() || (!optionsEnded && argument.startsWith(u'-'))) {
            continue;
        }
        QString path = argument;
        if (argument.contains(QLatin1String("://"))) { // a URL; only local files are documents
            const QUrl url(argument);
            if (!url.isLocalFile()) {
                continue;
            }
            path = url.toLocalFile();
        }
        request.files.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return request;
}

QByteArray LaunchRequest::encode() const {
    return QJsonDocument(QJsonObject{{kFilesKey, QJsonArray::fromStringList(files)}})
        .toJson(QJsonDocument::Compact);
}

std::optional<LaunchRequest> LaunchRequest::decode(const QByteArray& message) {
    if (message.size() > maximumMessageSize) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue files = object.value(kFilesKey);
    // An object with a second key is refused; an empty list passes and gives a request without
    // files.
    if (object.size() != 1 || !files.isArray() || files.toArray().size() > maximumFiles) {
        return std::nullopt;
    }
    LaunchRequest request;
    for (const QJsonValue& file : files.toArray()) {
        // One bad entry refuses the whole message, so the caller never gets a shortened list.
        if (!file.isString() || !isAcceptablePath(file.toString())) {
            return std::nullopt;
        }
        request.files.append(file.toString());
    }
    return request;
}

} // namespace tarnel
