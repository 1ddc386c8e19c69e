// One instance per user over a real local socket: a later start hands its files over and is told so;
// anything else that reaches the socket is dropped; a socket left by a crash does not block a start.
#include "platform/LocalSocketInstanceChannel.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

using namespace tarnel;
using Claim = InstanceChannel::Claim;

Q_DECLARE_METATYPE(tarnel::LaunchRequest)

namespace {

// A later start runs in another process; here another thread, so the instance's event loop can answer.
Claim claimElsewhere(const QString& path, const LaunchRequest& request) {
    auto result = std::async(std::launch::async, [&] {
        LocalSocketInstanceChannel later(path);
        return later.claim(request);
    });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result.get();
}

// Raw bytes sent by something that is not Tarnel; returns what it was answered.
QByteArray sendRaw(const QString& path, const QByteArray& bytes) {
    auto result = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(1000)) {
            return QByteArray("no connection");
        }
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
        QByteArray answer;
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(1000)) {
            answer += socket.readAll();
        }
        return answer + socket.readAll();
    });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result.get();
}

} // namespace

class LocalSocketInstanceChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laterStartsHandTheirFilesOver();
    void foreignMessagesAreDropped();
    void aLeftOverSocketDoesNotBlockAStart();
    void onlyTheUserCanReachTheSocket();

private:
    QTemporaryDir m_folder;
    QString path(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }
};

void LocalSocketInstanceChannelTest::laterStartsHandTheirFilesOver() {
    LocalSocketInstanceChannel first(path("handover"));
    QCOMPARE(first.claim({}), Claim::listening);
    QSignalSpy received(&first, &InstanceChannel::requestReceived);

    const LaunchRequest request{{QStringLiteral("/docs/b.md"), QStringLiteral("/文档/c.md")}};
    QCOMPARE(claimElsewhere(first.socketPath(), request), Claim::handedOver);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().first().value<LaunchRequest>(), request);

    // A start without files still finds the instance (which then comes to the front).
    QCOMPARE(claimElsewhere(first.socketPath(), {}), Claim::handedOver);
    QTRY_COMPARE(received.size(), 2);
    QVERIFY(received.last().first().value<LaunchRequest>().files.isEmpty());
}

void LocalSocketInstanceChannelTest::foreignMessagesAreDropped() {
    LocalSocketInstanceChannel first(path("foreign"));
    QCOMPARE(first.claim({}), Claim::listening);
    QSignalSpy received(&first, &InstanceChannel::requestReceived);
    const QByteArray messages[] = {
        "hello\n",
        "{\"files\":[\"relative.md\"]}\n",
        "{\"files\":[\"/a.md\"],\"exec\":\"x\"}\n",
        QByteArray(LaunchRequest::maximumMessageSize + 10, 'x'),
    };
    for (const QByteArray& message : messages) {
        QCOMPARE(sendRaw(first.socketPath(), message), QByteArray());
    }
    // The instance still serves real starts afterwards.
    QCOMPARE(claimElsewhere(first.socketPath(), LaunchRequest{{QStringLiteral("/ok.md")}}),
             Claim::handedOver);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().first().value<LaunchRequest>().files, QStringList{QStringLiteral("/ok.md")});
}

void LocalSocketInstanceChannelTest::aLeftOverSocketDoesNotBlockAStart() {
    const QString socketPath = path("leftover");
    QFile stale(socketPath);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    LocalSocketInstanceChannel channel(socketPath);
    QCOMPARE(channel.claim({}), Claim::listening);
    QCOMPARE(claimElsewhere(socketPath, {}), Claim::handedOver);
}

void LocalSocketInstanceChannelTest::onlyTheUserCanReachTheSocket() {
    LocalSocketInstanceChannel channel;
    QVERIFY(
        channel.socketPath().startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
    LocalSocketInstanceChannel own(path("access"));
    QCOMPARE(own.claim({}), Claim::listening);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(own.socketPath()).permissions() & others, QFileDevice::Permissions());
}

QTEST_MAIN(LocalSocketInstanceChannelTest)
#include "LocalSocketInstanceChannelTest.moc"
