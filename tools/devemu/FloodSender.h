#pragma once

#include "tools/devemu/DeviceEntry.h"
#include "tools/devemu/FloodMaker.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>

class PeerBook;
class QTimer;
class UdpPort;

// Sends one device's flood after one probe: flood= datagrams to the socket
// that probed and spray= garbage datagrams to the other PC sockets heard
// lately, spread evenly over flood_ms, from the device's own address and the
// family's port. Prints one "flood" line when it is done, then deletes itself.
class FloodSender : public QObject
{
    Q_OBJECT

public:
    FloodSender(UdpPort *port, const DeviceEntry &device, const QHostAddress &peer, quint16 peerPort,
                const PeerBook *peers, quint32 seed, QObject *parent = nullptr);

    void start();

private:
    void tick();
    void sendFlood(int due);
    void sendSpray(int due);
    void finish();

    UdpPort *m_port;
    const DeviceEntry &m_device;
    QHostAddress m_peer;
    quint16 m_peerPort;
    const PeerBook *m_peers;
    FloodMaker m_maker;
    QTimer *m_timer;
    QElapsedTimer m_clock;

    int m_sent = 0;
    int m_valid = 0;
    int m_failed = 0;
    int m_largest = 0;
    int m_sprayDone = 0;
    int m_sprayed = 0;
    int m_nextSprayTarget = 0;
};
