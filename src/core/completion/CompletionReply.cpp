/*
 * Turns a status code and an optional body into an answer or an error. The body is first decoded
 * strictly as UTF-8. For a status other than 200 that text is masked, shortened and quoted; for
 * 200 the raw bytes go to content, and its answer is trimmed.
 */
#include "core/completion/CompletionReply.h"

#include "core/editing/UserPerceived.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace tarnel::CompletionReply {

namespace {

// Invalid UTF-8 reads as the empty text rather than as replacement characters.
QString strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

std::optional<QString> content(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue choices = document.object().value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty()) {
        return std::nullopt;
    }
    const QJsonArray elements = choices.toArray();
    for (const QJsonValue& element : elements) {
        // One element that is not an object rejects the whole reply, although only the first is
        // read.
        if (!element.isObject()) {
            return std::nullopt;
        }
    }
    const QJsonValue message = elements.first().toObject().value(QStringLiteral("message"));
    if (!message.isObject()) {
        return std::nullopt;
    }
    const QJsonValue text = message.toObject().value(QStringLiteral("content"));
    if (!text.isString()) {
        return std::nullopt;
    }
    return text.toString();
}

CompletionResult interpret(int statusCode, const std::optional<QByteArray>& body, QStringView key) {
    if (!body) {
        // A missing body is a badResponse even with status 200, whereas a present but empty one
        // with that status ends as empty().
        return CompletionResult::failure(DeepSeekError::badResponse(statusCode, QString()));
    }
    QString bodyText = strictUtf8(*body);
    if (statusCode != 200) {
        // Masked before cutting, so that no part of the key survives at the cut either.
        if (!key.isEmpty()) {
            bodyText.replace(key.toString(), QString::fromUtf16(maskedKey));
        }
        return CompletionResult::failure(
            DeepSeekError::badResponse(statusCode, UserPerceived::first(bodyText, quotedBodyLimit)));
    }
    // JSON is read only from valid UTF-8, the same text a non-200 reply would quote.
    if (bodyText.isEmpty()) {
        // Invalid UTF-8 ends here too, because strictUtf8 has turned it into empty text.
        return CompletionResult::failure(DeepSeekError::empty());
    }
    const std::optional<QString> answer = content(*body);
    // A body of the wrong shape and an answer of white space alone both give an empty string here,
    // so both become the empty() error and a success always carries text.
    const QString trimmed = answer ? answer->trimmed() : QString();
    if (trimmed.isEmpty()) {
        return CompletionResult::failure(DeepSeekError::empty());
    }
    return CompletionResult::success(trimmed);
}

} // namespace tarnel::CompletionReply
