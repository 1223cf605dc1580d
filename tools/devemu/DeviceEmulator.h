#pragma once

#include "tools/devemu/DeviceEntry.h"
#include "tools/devemu/FamilyResponder.h"
#include "tools/devemu/InterfaceMap.h"
#include "tools/devemu/PeerBook.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QVector>

#include <memory>
#include <vector>

class QNetworkDatagram;
class JsonRpcServer;
class UdpPort;

// Plays every device of the list: opens the UDP ports of the families
// present and one JSON-RPC server per OstrelDevs address, hands each request
// to its family's responder with the devices that heard it, and sends the
// replies from the devices' own addresses, repeated and spread as the list
// asks.
class DeviceEmulator : public QObject
{
    Q_OBJECT

public:
    explicit DeviceEmulator(const QVector<DeviceEntry> &devices, QObject *parent = nullptr);
    ~DeviceEmulator() override;

    // Binds every socket; false with the reason when one cannot be had.
    bool start(QString &error);

    // One control command (ControlInput, ControlFile), answered with one line starting
    // "control":
    //   away IP            the devices at IP answer nothing until "back IP"
    //   back IP
    //   move IP NEWIP      they answer from NEWIP from now on (as after_change=move)
    //   set IP KEY=VALUE...  their name, name1, name2, f0 or firmware
    void control(const QByteArray &line);

private:
    void onDatagram(FamilyResponder *responder, UdpPort *port, const QNetworkDatagram &datagram,
                    const QHostAddress &boundTo);
    void sendReplies(UdpPort *port, const QVector<PlannedReply> &replies, const QHostAddress &peer, quint16 peerPort);
    // DEVICE answers from TO from now on, on the link that carries TO; when
    // the host has no such address it is heard no more.
    void moveDevice(const DeviceEntry *device, const QHostAddress &to);
    // DEVICE: the index of the server's device in the list.
    void watchReboots(JsonRpcServer *server, int device);
    void startFloods(UdpPort *port, const QVector<PlannedReply> &replies, const QHostAddress &peer, quint16 peerPort);

    // Not const: a device that moves on a change takes its new address here.
    QVector<DeviceEntry> m_devices;
    QHash<int, QVector<UdpPort *>> m_ports;
    InterfaceMap m_interfaces;
    std::vector<std::unique_ptr<FamilyResponder>> m_responders;
    PeerBook m_peers;
    // Floods so far, so that each flood of a device gets its own seed.
    quint32 m_floods = 0;
    // How many datagrams each device has lost on each port (lose_first), by
    // device index and port.
    QHash<QPair<int, quint16>, int> m_lost;
};
