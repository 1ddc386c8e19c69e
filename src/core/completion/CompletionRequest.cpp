/*
 * Builds everything one completion request needs from the settings and the text around the cursor.
 * make checks the key first, then the URL, and only then cuts the context and serializes the body,
 * so bad settings are reported before that work is done.
 */
#include "core/completion/CompletionRequest.h"

#include "core/editing/UserPerceived.h"
#include "core/settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarnel {

std::variant<CompletionRequest, DeepSeekError>
CompletionRequest::make(const AppSettings& settings, QStringView prefix, QStringView suffix) {
    // The trimmed form is used for the header and also kept in the request, so a search for the
    // key in a reply looks for exactly what was sent.
    const QString key = settings.deepseekApiKey.trimmed();
    if (key.isEmpty()) {
        return DeepSeekError::missingKey();
    }
    std::optional<QUrl> endpoint = endpointFor(settings.deepseekBaseUrl);
    if (!endpoint) {
        return DeepSeekError::badResponse(0, QStringLiteral("无效 Base URL"));
    }
    // Only an empty model name gets the default; any other is sent as it stands, untrimmed.
    const QString model =
        settings.deepseekModel.isEmpty() ? QStringLiteral("deepseek-chat") : settings.deepseekModel;
    CompletionRequest request;
    request.endpoint = *endpoint;
    request.key = key;
    request.authorization = QByteArrayLiteral("Bearer ") + key.toUtf8();
    request.body = jsonBody(model, userMessage(prefix, suffix));
    return request;
}

std::optional<QUrl> CompletionRequest::endpointFor(const QString& baseUrl) {
    QString base = baseUrl.trimmed();
    if (base.endsWith(u'/')) {
        base.chop(1);
    }
    const QUrl url(base + QStringLiteral("/chat/completions"), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http")) {
        return std::nullopt;
    }
    // "https://" would otherwise become a request to the host "chat".
    if (QUrl(base, QUrl::StrictMode).host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString CompletionRequest::userMessage(QStringView prefix, QStringView suffix) {
    // The cuts fall on the sides away from the cursor: the end of the prefix and the start of the
    // suffix are kept.
    const QString before = UserPerceived::last(prefix, beforeLimit);
    const QString after = UserPerceived::first(suffix, afterLimit);
    return QStringLiteral("请续写下面 Markdown 文档中光标位置的内容。\n\n<<<BEFORE>>>\n") +
           (before.isEmpty() ? QStringLiteral("（文档开头）") : before) + QStringLiteral("\n<<<CURSOR>>>\n") +
           (after.isEmpty() ? QStringLiteral("（文档结尾）") : after) + QStringLiteral("\n<<<END>>>");
}

QString CompletionRequest::systemInstruction() {
    return QStringLiteral(
        "你是 Tarnel 编辑器中的 Markdown 写作助手。根据光标前的上下文续写自然、简洁、符合 Markdown "
        "语法的内容。只输出需要插入的续写正文，不要解释，不要用代码块包裹整段输出，不要重复已有内容。");
}

QByteArray CompletionRequest::jsonBody(const QString& model, const QString& userMessage) {
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                    {QStringLiteral("content"), systemInstruction()}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                    {QStringLiteral("content"), userMessage}},
    };
    const QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("temperature"), temperature},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("messages"), messages},
    };
    // toJson writes UTF-8, so the Chinese instruction and the document text need no further
    // encoding.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace tarnel
