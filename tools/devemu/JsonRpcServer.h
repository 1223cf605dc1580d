#pragma once

#include "tools/devemu/DeviceEntry.h"

#include <QObject>

class QTcpServer;

// The JSON-RPC 2.0 side of one OstrelDevs device: listens on the device's
// own address, TCP port 2353, and keeps the network settings that config.get
// reports and config.set replaces.
class JsonRpcServer : public QObject
{
    Q_OBJECT

public:
    explicit JsonRpcServer(const DeviceEntry &device, QObject *parent = nullptr);

    // A device in tcp=refuse mode does not listen at all, so that
    // connections are refused.
    bool listen(QString &error);

    const DeviceEntry &device() const { return m_device; }
    const OstrelDevsNetwork &network() const { return m_network; }
    void setNetwork(const OstrelDevsNetwork &network) { m_network = network; }
    // The device rebooted: with after_change=move, onto the settings it keeps.
    void reboot() { Q_EMIT rebooted(m_network); }

Q_SIGNALS:
    void rebooted(const OstrelDevsNetwork &network);

private:
    void acceptConnections();

    DeviceEntry m_device;
    OstrelDevsNetwork m_network;
    QTcpServer *m_server;
};
