/*
 * Passes a launch request between two processes over a local socket, as one line of JSON answered
 * by a short acknowledgement. The sending side, handOver(), blocks with timeouts and needs no
 * event loop; the receiving side, accept() and receive(), is driven by signals and does need one.
 * claim() tries the sending side first and sets up the receiving side only when nobody
 * acknowledges.
 */
#include "platform/LocalSocketInstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace tarnel {

namespace {

constexpr int kConnectMilliseconds = 500;
// A running instance busy with a long operation still answers within this time, or the start goes on
// as an instance of its own rather than lose the documents it was given.
constexpr int kAnswerMilliseconds = 3000;
constexpr int kReceiveMilliseconds = 5000;
const QByteArray kAcknowledgement = "ok\n";

} // namespace

LocalSocketInstanceChannel::LocalSocketInstanceChannel(QString socketPath, QObject* parent)
    : InstanceChannel(parent), m_socketPath(std::move(socketPath)) {
    if (m_socketPath.isEmpty()) {
        m_socketPath = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                       QStringLiteral("/app.tarnel.Tarnel.instance");
    }
}

LocalSocketInstanceChannel::~LocalSocketInstanceChannel() = default;

InstanceChannel::Claim LocalSocketInstanceChannel::claim(const LaunchRequest& request) {
    if (handOver(request)) {
        return Claim::handedOver;
    }
    if (listen()) {
        return Claim::listening;
    }
    // Another start may have begun listening just now; or the socket is left over from a crash.
    if (handOver(request)) {
        return Claim::handedOver;
    }
    // Reached only after two failed offers and a failed listen(); a leftover socket file would
    // make the next listen() fail as well.
    QLocalServer::removeServer(m_socketPath);
    return listen() ? Claim::listening : Claim::alone;
}

bool LocalSocketInstanceChannel::handOver(const LaunchRequest& request) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectMilliseconds)) {
        return false;
    }
    // The line feed marks the end of the message. Compact JSON has none of its own, since line
    // feeds inside strings are escaped.
    socket.write(request.encode() + '\n');
    if (!socket.waitForBytesWritten(kAnswerMilliseconds)) {
        return false;
    }
    QByteArray answer;
    // The answer may arrive in pieces, such as "o" and then "k\n". A timeout or a closed
    // connection ends the loop, and the incomplete answer counts as a refusal.
    while (answer.size() < kAcknowledgement.size() && socket.waitForReadyRead(kAnswerMilliseconds)) {
        answer += socket.readAll();
    }
    return answer == kAcknowledgement;
}

bool LocalSocketInstanceChannel::listen() {
    auto* server = new QLocalServer(this);
    // The access option has to be set before listen(), which creates the socket with it.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &LocalSocketInstanceChannel::accept);
    return true;
}

void LocalSocketInstanceChannel::accept() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(kReceiveMilliseconds, socket, [socket] { socket->abort(); });
        // Data that arrived before the connection to readyRead was made may not be announced
        // again.
        if (socket->bytesAvailable() > 0) {
            receive(socket);
        }
    }
}

void LocalSocketInstanceChannel::receive(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > LaunchRequest::maximumMessageSize) {
            socket->abort();
        }
        return;
    }
    // The limit leaves room for the line feed and one byte too many. A longer line keeps 1048577
    // bytes after the chop, one above the maximum, so decode() refuses it instead of seeing a cut
    // message that fits.
    const QByteArray line = socket->readLine(LaunchRequest::maximumMessageSize + 2).chopped(1);
    const std::optional<LaunchRequest> request = LaunchRequest::decode(line);
    if (!request) {
        // Without an acknowledgement the sender's handOver() returns false, and that start does
        // not end in the belief that its files were taken.
        socket->abort();
        return;
    }
    // The answer leaves before the signal, so slow work in a connected slot does not use up the
    // sender's 3000 ms.
    socket->write(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT requestReceived(*request);
}

} // namespace tarnel
