#pragma once

#include "engine/AddressCheck.h"
#include "engine/LocalNetworks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QVector>

class QTcpSocket;
class QUdpSocket;
class QTimer;

// What the address check does alike on every platform: paces the batch's
// addresses like a sweep, gives each its time, asks TCP and the families'
// probes behind a router, judges and logs each address. The platform asks
// ARP and sends ping (see LinuxAddressCheck, WindowsAddressCheck).
// Everything runs on the caller's thread, driven by its event loop.
class PacedAddressCheck : public AddressCheck
{
    Q_OBJECT

public:
    PacedAddressCheck(DeviceManager *manager, QObject *parent);
    ~PacedAddressCheck() override;

    void start(const QVector<Request> &requests) override;
    void cancel() override;

    // How long one address is asked, and how many addresses begin a second.
    static constexpr int DefaultBudgetMs = 1000;
    static constexpr int DefaultAddressesPerSecond = 250;
    void setBudgetMs(int ms) { m_budgetMs = ms; }
    int budgetMs() const { return m_budgetMs; }
    void setAddressesPerSecond(int perSecond) { m_perSecond = qMax(1, perSecond); }

protected:
    // Asks ARP for TARGET on the network of the PC's address LOCAL; the
    // platform answers with neighbourAnswered(). False when it cannot ask.
    virtual bool askNeighbour(int index, const QHostAddress &target, const QHostAddress &local) = 0;
    // Sends an echo request to TARGET; the platform answers with
    // pingAnswered(). False when the system does not let this user ping.
    virtual bool sendPing(int index, const QHostAddress &target) = 0;
    // INDEX is judged: the platform forgets what it waits for.
    virtual void forget(int index) = 0;

    // Sends a datagram to TARGET from the PC's address LOCAL, which makes
    // the system ask ARP for it; the answer then stands in the system's
    // neighbour table. False when nothing can be sent from LOCAL.
    bool provokeArp(const QHostAddress &target, const QHostAddress &local);

    // LINK_ADDRESS "00-11-22-33-44-55" answered ARP for INDEX's address.
    void neighbourAnswered(int index, const QString &linkAddress);
    void pingAnswered(int index);
    void hostUnreachable(int index);

private:
    struct Item
    {
        Request request;
        Evidence evidence;
        bool begun = false;
        bool done = false;
        qint64 deadlineMs = 0;
        QVector<QPointer<QTcpSocket>> sockets;
    };

    void beat();
    void begin(int index, QVector<QHostAddress> &probed, QVector<QHostAddress> &sources);
    void askTcp(int index);
    void closeTcp(Item &item);
    void onHeard(const BaseDeviceInfo &info);
    void conclude(int index);
    void stopAll();

    QPointer<DeviceManager> m_manager;
    // Counts stops: a batch cancelled from a receiver of checked() ends
    // the beat that emitted it.
    quint64 m_generation = 0;
    QList<LocalNetworks::Network> m_networks;
    QTimer *m_beat;
    QElapsedTimer m_clock;
    QVector<Item> m_items;
    int m_next = 0;
    int m_done = 0;
    int m_openSockets = 0;
    int m_budgetMs = DefaultBudgetMs;
    int m_perSecond = DefaultAddressesPerSecond;
    // The addresses being asked, for the families' answers.
    QMultiHash<quint32, int> m_asking;
    // One socket per PC address ARP is asked from.
    QHash<quint32, QUdpSocket *> m_arpSockets;
};
