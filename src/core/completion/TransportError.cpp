/*
 * Sorts the many error codes of Qt's network replies into a few kinds of failure and gives each
 * kind a Chinese sentence. The two steps meet only in the stored kind: fromNetworkError picks it
 * and errorDescription reads it, so the original code is gone by then. The kind for an oversized
 * reply has no network code here and comes in through the constructor.
 */
#include "core/completion/TransportError.h"

#include <QNetworkReply>

namespace tarnel {

TransportError TransportError::fromNetworkError(int networkError) {
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        return TransportError(Kind::connectionRefused);
    case QNetworkReply::HostNotFoundError:
        return TransportError(Kind::hostNotFound);
    case QNetworkReply::TimeoutError:
    // Qt ends a reply whose transfer timeout ran out with this code, so a cancelled reply counts
    // as a timeout.
    case QNetworkReply::OperationCanceledError:
        return TransportError(Kind::timedOut);
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return TransportError(Kind::secureConnectionFailed);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
        return TransportError(Kind::connectionClosed);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return TransportError(Kind::networkUnavailable);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return TransportError(Kind::proxyFailed);
    // Codes without a case land here, NoError and HTTP-status ones such as ContentNotFoundError
    // among them.
    default:
        return TransportError(Kind::other);
    }
}

QString TransportError::errorDescription() const {
    switch (m_kind) {
    case Kind::connectionRefused:
        return QStringLiteral("无法连接 DeepSeek：连接被拒绝");
    case Kind::hostNotFound:
        return QStringLiteral("无法连接 DeepSeek：找不到服务器");
    case Kind::timedOut:
        return QStringLiteral("DeepSeek 请求超时");
    case Kind::secureConnectionFailed:
        return QStringLiteral("无法连接 DeepSeek：安全连接（TLS）失败");
    case Kind::connectionClosed:
        return QStringLiteral("DeepSeek 连接意外中断");
    case Kind::networkUnavailable:
        return QStringLiteral("无法连接 DeepSeek：网络不可用");
    case Kind::proxyFailed:
        return QStringLiteral("无法连接 DeepSeek：代理服务器出错");
    case Kind::replyTooLarge:
        return QStringLiteral("DeepSeek 回复超过 8 MB，已中止");
    case Kind::other:
        return QStringLiteral("DeepSeek 网络请求失败");
    }
    // The switch has no default, so a compiler can warn about a new kind without a text; getting
    // here in a release build is undefined behaviour.
    Q_UNREACHABLE();
}

} // namespace tarnel
