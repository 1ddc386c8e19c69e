#pragma once

#include <QString>

namespace tarnel {

// A completion request that never got a usable HTTP reply: the connection, its security or its limits failed.
class TransportError {
public:
    enum class Kind {
        connectionRefused,
        hostNotFound,
        timedOut,
        secureConnectionFailed,
        connectionClosed,
        networkUnavailable,
        proxyFailed,
        replyTooLarge,
        other,
    };

    explicit TransportError(Kind kind) : m_kind(kind) {}
    // The kind for a QNetworkReply::NetworkError code that came without any HTTP status.
    static TransportError fromNetworkError(int networkError);

    Kind kind() const { return m_kind; }
    // A short Chinese text for the status bar.
    QString errorDescription() const;

    friend bool operator==(const TransportError&, const TransportError&) = default;

private:
    Kind m_kind;
};

} // namespace tarnel
