#pragma once

#include "engine/PacedAddressCheck.h"

#include <QHash>

#include <memory>
#include <vector>

class QTimer;

// The address check on Windows, without administrator rights, through the
// IP Helper API: ARP is asked by sending a datagram to the address from the
// network's own address (the system asks ARP before it can send) and
// reading the neighbour table (GetIpNetTable2); ping is IcmpSendEcho2 with
// an event, read on the same beat as the table. Nothing blocks the calling
// thread.
class WindowsAddressCheck : public PacedAddressCheck
{
    Q_OBJECT

public:
    WindowsAddressCheck(DeviceManager *manager, QObject *parent);
    ~WindowsAddressCheck() override;

protected:
    bool askNeighbour(int index, const QHostAddress &target, const QHostAddress &local) override;
    bool sendPing(int index, const QHostAddress &target) override;
    void forget(int index) override;

private:
    struct Echo;

    void poll();
    void readNeighbours();
    void readEchoes();

    QHash<int, quint32> m_awaitingArp;
    QTimer *m_poll;
    void *m_icmp = nullptr;
    bool m_icmpTried = false;
    // An echo request in flight keeps its buffer and event until the system
    // is done with them, even past forget().
    std::vector<std::unique_ptr<Echo>> m_echoes;
};
