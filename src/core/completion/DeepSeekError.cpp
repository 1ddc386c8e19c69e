/*
 * Makes the three kinds of error and words each for the user. Only badResponse takes a status and
 * a text; the others fill in 0 and an empty string, so two errors of such a kind compare equal.
 */
#include "core/completion/DeepSeekError.h"

namespace tarnel {

DeepSeekError DeepSeekError::badResponse(int statusCode, const QString& message) {
    return DeepSeekError(Case::badResponse, statusCode, message);
}

DeepSeekError DeepSeekError::missingKey() {
    return DeepSeekError(Case::missingKey, 0, QString());
}

DeepSeekError DeepSeekError::empty() {
    return DeepSeekError(Case::empty, 0, QString());
}

QString DeepSeekError::errorDescription() const {
    switch (m_case) {
    case Case::badResponse:
        return QStringLiteral("DeepSeek 请求失败 (") + QString::number(m_statusCode) + QStringLiteral("): ") +
               m_message;
    case Case::missingKey:
        return QStringLiteral("请先在设置中配置 DeepSeek API Key");
    case Case::empty:
        return QStringLiteral("DeepSeek 返回为空");
    }
    Q_UNREACHABLE();
}

} // namespace tarnel
