#pragma once

#include "engine/PacedAddressCheck.h"

#include <QHash>
#include <QMultiHash>

class QSocketNotifier;
class QTimer;

// The address check on Linux, without privileges: ARP is asked by sending a
// datagram to the address from the network's own address (the kernel asks
// ARP before it can send) and reading the neighbour table; ping goes out of
// an unprivileged ICMP socket, which net.ipv4.ping_group_range must allow
// for the user's group.
class LinuxAddressCheck : public PacedAddressCheck
{
    Q_OBJECT

public:
    LinuxAddressCheck(DeviceManager *manager, QObject *parent);
    ~LinuxAddressCheck() override;

protected:
    bool askNeighbour(int index, const QHostAddress &target, const QHostAddress &local) override;
    bool sendPing(int index, const QHostAddress &target) override;
    void forget(int index) override;

private:
    void readNeighbours();
    void readPings();
    bool openPingSocket();

    // The addresses whose ARP answer is awaited, by request.
    QHash<int, quint32> m_awaitingArp;
    QTimer *m_neighbourPoll;
    int m_pingSocket = -1;
    bool m_pingTried = false;
    QSocketNotifier *m_pingNotifier = nullptr;
    QMultiHash<quint32, int> m_awaitingPing;
    quint16 m_sequence = 0;
};
