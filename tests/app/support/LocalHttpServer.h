#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: records every request exactly as it arrived and
// answers with the configured reply, or misbehaves in the configured way.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace tarnel::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    // Header names in lower case; a repeated header keeps its last value.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

struct CannedReply {
    enum class Behaviour {
        answer,   // status line, headers and body, then the connection stays open
        silent,   // reads the request and never answers
        trickle,  // sends the headers and then one body byte every 50 ms, without end
        cutShort, // announces the whole body, sends half of it and closes
        endless,  // a chunked body that never ends, written as fast as the client reads
        notHttp,  // answers the first bytes with text that is not the protocol the client speaks
    };

    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    QByteArray body;
    Behaviour behaviour = Behaviour::answer;
    // Leave out Content-Length and close the connection after the body.
    bool closeDelimited = false;
};

class LocalHttpServer {
public:
    LocalHttpServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl(const QString& path = QString()) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

    void setReply(const CannedReply& reply) { m_reply = reply; }

    const QList<RecordedRequest>& requests() const { return m_requests; }

    // Answers every request that a silent reply has held so far, with `reply`.
    void answerPending(const CannedReply& reply) {
        m_reply = reply;
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_held, {})) {
            if (socket) {
                answer(socket);
            }
        }
    }
    int connections() const { return m_connections; }
    // Body bytes written to clients so far (for the endless and trickling replies).
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

private:
    struct Connection {
        QByteArray buffer;
        bool answered = false;
    };

    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            auto connection = std::make_shared<Connection>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, connection] { read(socket, *connection); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket, Connection& connection) {
        connection.buffer += socket->readAll();
        if (connection.answered) {
            return;
        }
        if (m_reply.behaviour == CannedReply::Behaviour::notHttp) {
            connection.answered = true;
            socket->write("this is not the protocol you asked for\r\n\r\n");
            return;
        }
        const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        RecordedRequest request;
        const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (connection.buffer.size() - (headerEnd + 4) < length) {
            return;
        }
        request.body = connection.buffer.mid(headerEnd + 4, length);
        m_requests.append(request);
        connection.answered = true;
        answer(socket);
    }

    QByteArray head(qint64 contentLength, bool chunked) const {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' + m_reply.reason + "\r\n";
        for (const auto& [name, value] : m_reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        if (chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (contentLength >= 0) {
            head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
        } else {
            head += "Connection: close\r\n";
        }
        return head + "\r\n";
    }

    void answer(QTcpSocket* socket) {
        using Behaviour = CannedReply::Behaviour;
        switch (m_reply.behaviour) {
        case Behaviour::answer:
            socket->write(head(m_reply.closeDelimited ? -1 : m_reply.body.size(), false));
            socket->write(m_reply.body);
            m_bodyBytesSent += m_reply.body.size();
            if (m_reply.closeDelimited) {
                socket->disconnectFromHost();
            }
            break;
        case Behaviour::silent:
            m_held.append(socket);
            break;
        case Behaviour::notHttp:
            break;
        case Behaviour::trickle: {
            socket->write(head(1 << 20, false));
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] {
                socket->write("x");
                ++m_bodyBytesSent;
            });
            timer->start(50);
            break;
        }
        case Behaviour::cutShort:
            socket->write(head(m_reply.body.size(), false));
            socket->write(m_reply.body.left(m_reply.body.size() / 2));
            socket->disconnectFromHost();
            break;
        case Behaviour::endless: {
            socket->write(head(-1, true));
            const QByteArray chunk =
                QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'z') + "\r\n";
            auto refill = [this, socket, chunk] {
                while (socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < 256 * 1024) {
                    socket->write(chunk);
                    m_bodyBytesSent += 64 * 1024;
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
            refill();
            break;
        }
        }
    }

    QTcpServer m_server;
    CannedReply m_reply;
    QList<RecordedRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    int m_connections = 0;
    qint64 m_bodyBytesSent = 0;
};

} // namespace tarnel::test
