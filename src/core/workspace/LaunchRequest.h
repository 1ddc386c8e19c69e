#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarnel {

// The documents one start of the application was given, as absolute paths. A second start hands
// its request to the running one as a small JSON message; what arrives is checked before use.
struct LaunchRequest {
    QStringList files;

    // Arguments after the program name; relative paths resolve against `workingDirectory`, file URLs
    // (as desktops pass them) become paths. Options ("-x", "--x") are skipped until a "--".
    static LaunchRequest fromArguments(const QStringList& arguments, const QString& workingDirectory);

    static constexpr qsizetype maximumMessageSize = 1 << 20;
    static constexpr qsizetype maximumFiles = 1000;

    QByteArray encode() const;
    // Empty unless `message` is exactly what encode() writes: an object with a list of at most
    // maximumFiles absolute paths of reasonable length, no control characters.
    static std::optional<LaunchRequest> decode(const QByteArray& message);

    bool operator==(const LaunchRequest&) const = default;
};

} // namespace tarnel
