#include "engine/PacedAddressCheck.h"

#include "engine/DeviceManager.h"
#include "engine/LocalNetworks.h"
#include "engine/RouteLookup.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace {
// The beat that begins the addresses the pace has made due, and ends those
// whose time is up.
constexpr int BeatMs = 4;
// TCP connections open at once, all addresses together: three an address,
// enough for the addresses of a second at the default pace, and well below
// the 1024 descriptors a process may have open by default.
constexpr int MostOpenSockets = 720;
// The discard port: a datagram there asks nothing of a host, and any port
// makes the system ask ARP first.
constexpr quint16 DiscardPort = 9;

// The PC's own address on the network that holds ADDRESS; null for none.
QHostAddress localFor(const QList<LocalNetworks::Network> &networks, const QHostAddress &address)
{
    // As IPv4 numbers: a system may hand an interface's address over in
    // another form of the same address.
    const quint32 ipv4 = address.toIPv4Address();
    for (const LocalNetworks::Network &network : networks) {
        const QHostAddress own(network.address.toIPv4Address());
        if (!own.isNull() && QHostAddress(ipv4).isInSubnet(own, network.prefixLength))
            return own;
    }
    return QHostAddress();
}
} // namespace

PacedAddressCheck::PacedAddressCheck(DeviceManager *manager, QObject *parent)
    : AddressCheck(parent)
    , m_manager(manager)
    , m_beat(new QTimer(this))
{
    qRegisterMetaType<AddressCheck::Outcome>("AddressCheck::Outcome");
    m_beat->setTimerType(Qt::PreciseTimer);
    m_beat->setInterval(BeatMs);
    connect(m_beat, &QTimer::timeout, this, &PacedAddressCheck::beat);
    if (manager)
        connect(manager, &DeviceManager::heard, this, &PacedAddressCheck::onHeard);
}

PacedAddressCheck::~PacedAddressCheck()
{
    // Not stopAll(): the platform's part is already gone, so nothing of it
    // is left to forget (and forget() cannot be called from here). The TCP
    // sockets go with their parent.
    m_beat->stop();
}

void PacedAddressCheck::start(const QVector<Request> &requests)
{
    stopAll();
    m_items.clear();
    for (const Request &request : requests) {
        Item item;
        item.request = request;
        m_items.append(item);
    }
    m_next = 0;
    m_done = 0;
    m_networks = LocalNetworks::current();
    m_clock.start();
    // Even the first outcome comes from the event loop, never from inside
    // start().
    m_beat->start();
}

void PacedAddressCheck::cancel()
{
    stopAll();
    m_items.clear();
}

void PacedAddressCheck::stopAll()
{
    ++m_generation;
    m_beat->stop();
    for (int i = 0; i < m_items.size(); ++i) {
        Item &item = m_items[i];
        if (item.begun && !item.done) {
            item.done = true;
            closeTcp(item);
            forget(i);
        }
    }
    m_asking.clear();
}

void PacedAddressCheck::beat()
{
    // A receiver of checked() may cancel or start another batch.
    const quint64 generation = m_generation;
    const qint64 now = m_clock.elapsed();
    // As many addresses as the pace has made due, whatever a beat's lateness.
    const qint64 due = qMin<qint64>(m_items.size(), 1 + now * m_perSecond / 1000);
    QVector<QHostAddress> probed;
    QVector<QHostAddress> sources;
    while (m_next < due && m_openSockets + tcpPorts().size() <= MostOpenSockets) {
        begin(m_next++, probed, sources);
        if (generation != m_generation)
            return;
    }
    if (m_manager && !probed.isEmpty())
        m_manager->probeAddresses(probed, sources);
    // Addresses begin in order and each has the same time, so they end in
    // order too.
    for (int i = 0; i < m_next; ++i) {
        Item &item = m_items[i];
        if (item.begun && !item.done && item.deadlineMs <= now) {
            conclude(i);
            if (generation != m_generation)
                return;
        }
    }
    if (m_done == m_items.size()) {
        m_beat->stop();
        Q_EMIT finished();
    }
}

void PacedAddressCheck::begin(int index, QVector<QHostAddress> &probed, QVector<QHostAddress> &sources)
{
    Item &item = m_items[index];
    item.begun = true;
    item.deadlineMs = m_clock.elapsed() + m_budgetMs;
    const QHostAddress &address = item.request.address;
    bool ipv4 = false;
    address.toIPv4Address(&ipv4);
    if (!ipv4 || QHostAddress(item.request.device.ipAddress) == address) {
        conclude(index);
        return;
    }
    for (const LocalNetworks::Network &network : qAsConst(m_networks)) {
        if (network.address.toIPv4Address() == address.toIPv4Address()) {
            item.evidence.pcAddress = true;
            conclude(index);
            return;
        }
    }
    QHostAddress source = localFor(m_networks, address);
    if (!source.isNull()) {
        item.evidence.onLink = true;
        item.evidence.arpAsked = askNeighbour(index, address, source);
    } else if ((source = RouteLookup::sourceFor(address)).isNull()) {
        item.evidence.routed = false;
        conclude(index);
        return;
    } else {
        item.evidence.pingAllowed = sendPing(index, address);
        askTcp(index);
    }
    m_asking.insert(address.toIPv4Address(), index);
    probed.append(address);
    sources.append(source);
}

void PacedAddressCheck::askTcp(int index)
{
    Item &item = m_items[index];
    for (const quint16 port : tcpPorts()) {
        auto *socket = new QTcpSocket(this);
        socket->setProxy(QNetworkProxy::NoProxy);
        ++m_openSockets;
        item.sockets.append(socket);
        connect(socket, &QTcpSocket::connected, this, [this, index, port] {
            Item &item = m_items[index];
            if (item.evidence.tcpPort == 0)
                item.evidence.tcpPort = port;
            closeTcp(item);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, index, port](QAbstractSocket::SocketError error) {
            Item &item = m_items[index];
            if (error == QAbstractSocket::ConnectionRefusedError) {
                // A reset comes from a host.
                if (item.evidence.tcpPort == 0)
                    item.evidence.tcpPort = port;
                closeTcp(item);
            } else if (error == QAbstractSocket::NetworkError) {
                // The router's "host unreachable".
                item.evidence.hostUnreachable = true;
            }
        });
        socket->connectToHost(item.request.address, port);
    }
}

void PacedAddressCheck::closeTcp(Item &item)
{
    for (const QPointer<QTcpSocket> &socket : qAsConst(item.sockets)) {
        if (!socket)
            continue;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        --m_openSockets;
    }
    item.sockets.clear();
}

void PacedAddressCheck::onHeard(const BaseDeviceInfo &info)
{
    const QHostAddress address(info.ipAddress);
    const auto range = m_asking.equal_range(address.toIPv4Address());
    for (auto it = range.first; it != range.second; ++it)
        m_items[it.value()].evidence.devices.append(info);
}

bool PacedAddressCheck::provokeArp(const QHostAddress &target, const QHostAddress &local)
{
    QUdpSocket *&socket = m_arpSockets[local.toIPv4Address()];
    if (!socket) {
        socket = new QUdpSocket(this);
        if (!socket->bind(local, 0)) {
            qWarning().noquote() << "Address check: cannot send from" << local.toString() << ":"
                                 << socket->errorString();
            socket->deleteLater();
            socket = nullptr;
            m_arpSockets.remove(local.toIPv4Address());
            return false;
        }
    }
    // A send that fails at once (the system already knows nothing answers)
    // still leaves the neighbour entry to read.
    socket->writeDatagram(QByteArray(1, '\0'), target, DiscardPort);
    return true;
}

void PacedAddressCheck::neighbourAnswered(int index, const QString &linkAddress)
{
    if (index >= 0 && index < m_items.size() && !m_items[index].done)
        m_items[index].evidence.arpMac = linkAddress;
}

void PacedAddressCheck::pingAnswered(int index)
{
    if (index >= 0 && index < m_items.size() && !m_items[index].done)
        m_items[index].evidence.pingAnswered = true;
}

void PacedAddressCheck::hostUnreachable(int index)
{
    if (index >= 0 && index < m_items.size() && !m_items[index].done)
        m_items[index].evidence.hostUnreachable = true;
}

void PacedAddressCheck::conclude(int index)
{
    Item &item = m_items[index];
    item.done = true;
    ++m_done;
    closeTcp(item);
    forget(index);
    const quint32 ipv4 = item.request.address.toIPv4Address();
    m_asking.remove(ipv4, index);
    const Outcome outcome = judge(item.request, item.evidence);
    qDebug().noquote() << "Address check:" << outcome.text;
    Q_EMIT checked(index, outcome);
}
