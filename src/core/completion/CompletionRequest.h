#pragma once

#include "core/completion/DeepSeekError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>
#include <variant>

namespace tarnel {

struct AppSettings;

// One fill-in-the-middle chat request, built from the settings and the text around the cursor.
// Holds the key: never log or show it.
struct CompletionRequest {
    // Context sent around the cursor, in user-perceived characters.
    static constexpr qsizetype beforeLimit = 4000;
    static constexpr qsizetype afterLimit = 1500;
    static constexpr int maxTokens = 800;
    static constexpr double temperature = 0.6;

    QUrl endpoint;
    // The trimmed key, and the header value made of it.
    QString key;
    QByteArray authorization;
    QByteArray body;

    // The request, or the failure found before any request is made (blank key, unusable base URL).
    static std::variant<CompletionRequest, DeepSeekError> make(const AppSettings& settings,
                                                               QStringView prefix, QStringView suffix);

    // The base URL, trimmed and without one trailing "/", followed by "/chat/completions"; nothing when
    // that is not an absolute http or https URL whose base already names a host.
    static std::optional<QUrl> endpointFor(const QString& baseUrl);
    // The user message around the cut context, with placeholders for an empty side.
    static QString userMessage(QStringView prefix, QStringView suffix);
    static QString systemInstruction();
    // Compact JSON with the four members the service expects.
    static QByteArray jsonBody(const QString& model, const QString& userMessage);
};

} // namespace tarnel
