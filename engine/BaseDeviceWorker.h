#pragma once

#include "engine/DatagramInbox.h"
#include "model/BaseDeviceInfo.h"
#include "model/ILinkConfig.h"

#include <QList>
#include <QObject>

class QNetworkDatagram;
class QTimer;
class QUdpSocket;

// The half of a family that lives in the family's own thread: it owns the
// broadcast sockets (one per IPv4 interface address) and runs the family's
// protocols.
class BaseDeviceWorker : public QObject
{
    Q_OBJECT

public:
    BaseDeviceWorker();
    ~BaseDeviceWorker() override;

Q_SIGNALS:
    void dataReady(BaseDeviceInfo info);
    void errorOccurred(QString message);
    void settingsApplied(QString msg);

public Q_SLOTS:
    virtual void processIncomingDatagram(const QNetworkDatagram &data) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetNewParams(ConfigPtr config) = 0;

protected:
    void prepareSockets();
    void SendBroadcast(const QByteArray &data, quint16 port);
    void stopAndClearSockets();
    // Logs the "Found" line of a decoded reply and hands its record on.
    void reportFound(const BaseDeviceInfo &info);

    QList<QUdpSocket *> m_sockets;

private:
    void readSocket(QUdpSocket *socket);
    void readAllSockets();
    void decodeInbox();
    void destroySockets();

    DatagramInbox m_inbox;
    bool m_decodeQueued = false;
    QTimer *m_sweep;
};
