#pragma once

#include "core/workspace/InstanceChannel.h"

#include <QString>

class QLocalServer;
class QLocalSocket;

namespace tarnel {

// The instance channel over a local socket in the user's runtime folder (which only the user can
// enter). A start sends one message and waits briefly for the running instance's acknowledgement.
class LocalSocketInstanceChannel : public InstanceChannel {
    Q_OBJECT
public:
    // An empty path means "<runtime folder>/app.tarnel.Tarnel.instance".
    explicit LocalSocketInstanceChannel(QString socketPath = QString(), QObject* parent = nullptr);
    ~LocalSocketInstanceChannel() override;

    Claim claim(const LaunchRequest& request) override;
    QString socketPath() const { return m_socketPath; }

private:
    bool handOver(const LaunchRequest& request);
    bool listen();
    void accept();
    void receive(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace tarnel
