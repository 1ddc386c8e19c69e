/*
 * Sends a completion request over HTTP and hands its result to a callback. complete builds the
 * request; if that fails, the error is queued at once, otherwise a CompletionCall posts it,
 * collects the body as it arrives and lets CompletionReply read the finished reply. Time-out, size
 * limit and end of reply all meet in finish, where m_done lets only the first one through. Results
 * travel through the application's event queue, so the callback runs after complete has returned.
 */
#include "core/completion/DeepSeekService.h"

#include "core/completion/CompletionReply.h"
#include "core/completion/CompletionRequest.h"
#include "core/diagnostics/LogCategories.h"
#include "core/settings/AppSettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <variant>

namespace tarnel::DeepSeekService {

namespace {

// The application object is the context, not the call, so the queued result still arrives after
// the call has been deleted.
void deliverLater(Completion completion, CompletionResult result) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), result = std::move(result)] { completion(result); },
        Qt::QueuedConnection);
}

// Errors of the connection itself, or of a reply that broke off: there is no complete HTTP reply to read.
bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus) {
    if (error == QNetworkReply::NoError) {
        return false;
    }
    // Qt turns 4xx and 5xx statuses into content and server errors; those replies are complete.
    const bool statusError =
        (error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError) ||
        error >= QNetworkReply::InternalServerError;
    // A 404 gives ContentNotFoundError, inside the first range, so with a status present it is not
    // a transport failure. A connection dropped midway gives RemoteHostClosedError, outside both
    // ranges, and counts as one even if a status had arrived.
    return !hasStatus || !statusError;
}

// One request in flight. It owns its network manager, so nothing is shared between calls, and deletes
// itself once the result has been handed on.
class CompletionCall : public QObject {
public:
    CompletionCall(const CompletionRequest& request, Completion completion, const Limits& limits)
        : m_key(request.key), m_completion(std::move(completion)), m_maxReplyBytes(limits.maxReplyBytes) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { fail(TransportError::Kind::timedOut); });
        // Started before the post, so connecting counts towards the limit. The timeout fires from
        // the event loop, by which time m_reply is set.
        m_timer.start(limits.timeout);
        // Never the URL's user part: a base URL may carry credentials.
        qCDebug(logCompletion) << "request to" << request.endpoint.toDisplayString(QUrl::RemoveUserInfo)
                               << "with a body of" << request.body.size() << "bytes";

        QNetworkRequest networkRequest(request.endpoint);
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        networkRequest.setRawHeader(QByteArrayLiteral("Authorization"), request.authorization);
        // A redirect is answered like any other status: following it could hand the key to another host.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        // Zero turns off Qt's own transfer time-out, leaving m_timer as the one limit.
        networkRequest.setTransferTimeout(0);
        m_reply = m_network.post(networkRequest, request.body);
        // Limits what Qt holds between reads to 256 KiB, so the body is measured in readBody
        // before much of it piles up.
        m_reply->setReadBufferSize(256 * 1024);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &CompletionCall::checkDeclaredLength);
        connect(m_reply, &QNetworkReply::readyRead, this, &CompletionCall::readBody);
        connect(m_reply, &QNetworkReply::finished, this, &CompletionCall::replyFinished);
    }

private:
    // Refuses an oversized reply by its declared length, before the body is read. A reply that
    // declares no length is still caught in readBody.
    void checkDeclaredLength() {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxReplyBytes) {
            fail(TransportError::Kind::replyTooLarge);
        }
    }

    // Reads as the body arrives, so that an oversized reply is stopped before it is held in memory.
    bool readBody() {
        if (m_done) {
            return false;
        }
        // With a limit of 1000 bytes and 900 already held, room is 100: 100 waiting bytes are
        // taken, 101 fail the call. Checking before readAll keeps m_body within the limit.
        const qint64 room = m_maxReplyBytes - m_body.size();
        if (m_reply->bytesAvailable() > room) {
            fail(TransportError::Kind::replyTooLarge);
            return false;
        }
        m_body.append(m_reply->readAll());
        return true;
    }

    void replyFinished() {
        // Bytes may still be unread when the reply finishes, so they are fetched here; false means
        // that this last read went over the limit.
        if (m_done || !readBody()) {
            return;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = m_reply->error();
        qCDebug(logCompletion) << "reply: status" << status.toInt() << "network error" << error << "body"
                               << m_body.size() << "bytes";
        if (isTransportFailure(error, status.isValid())) {
            finish(CompletionResult::failure(TransportError::fromNetworkError(error)));
            return;
        }
        // m_body is passed as a present body even when it has no bytes, so an empty reply with
        // status 200 becomes empty(), not a badResponse.
        finish(CompletionReply::interpret(status.isValid() ? status.toInt() : 0, m_body, m_key));
    }

    void fail(TransportError::Kind kind) { finish(CompletionResult::failure(TransportError(kind))); }

    void finish(CompletionResult result) {
        if (m_done) {
            return;
        }
        // Set before the abort below, so nothing that call triggers can produce a second result.
        m_done = true;
        if (result.isSuccess()) {
            qCDebug(logCompletion) << "completed with" << result.text().size() << "characters";
        } else {
            qCDebug(logCompletion) << "failed:" << result.errorDescription();
        }
        m_timer.stop();
        // abort() emits finished itself, so the reply's signals are cut off first.
        m_reply->disconnect(this);
        if (m_reply->isRunning()) {
            m_reply->abort();
        }
        deliverLater(std::move(m_completion), std::move(result));
        // finish can run inside a signal of m_timer or of the reply, which go away with this
        // object, so deletion has to wait for the event loop.
        deleteLater();
    }

    QNetworkAccessManager m_network;
    QTimer m_timer;
    QPointer<QNetworkReply> m_reply;
    QString m_key;
    QByteArray m_body;
    Completion m_completion;
    qint64 m_maxReplyBytes;
    bool m_done = false;
};

} // namespace

void complete(const AppSettings& settings, const QString& prefix, const QString& suffix,
              Completion completion) {
    complete(settings, prefix, suffix, std::move(completion), Limits{});
}

void complete(const AppSettings& settings, const QString& prefix, const QString& suffix,
              Completion completion, const Limits& limits) {
    std::variant<CompletionRequest, DeepSeekError> request =
        CompletionRequest::make(settings, prefix, suffix);
    if (const DeepSeekError* error = std::get_if<DeepSeekError>(&request)) {
        // Queued like any other result, so callers see the same order whether or not a request was
        // sent.
        deliverLater(std::move(completion), CompletionResult::failure(*error));
        return;
    }
    // No pointer is kept: the object lives until finish schedules its deletion.
    new CompletionCall(std::get<CompletionRequest>(request), std::move(completion), limits);
}

} // namespace tarnel::DeepSeekService
