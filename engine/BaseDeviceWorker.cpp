#include "engine/BaseDeviceWorker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {
// Thousands of devices answering one probe arrive faster than a worker
// decodes them; what does not fit in a socket's receive buffer the kernel
// drops without a word. The system caps the size (on Linux at
// net.core.rmem_max), so this is a request.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
// How often the sockets are read while a burst is decoded (a socket buffer
// holds a few milliseconds of a fast burst), and how long one turn of decoding
// may hold the thread before its event queue is served.
constexpr qint64 ReadEveryNs = 1000 * 1000;
constexpr qint64 SliceMs = 20;
constexpr int SweepMs = 100;
} // namespace

BaseDeviceWorker::BaseDeviceWorker()
    : m_sweep(new QTimer(this))
{
    // Qt keeps a UDP socket's read notifier off while it believes a datagram
    // there unread, and now and then one stays off with a reply waiting. The
    // sockets are also read on this beat, so no reply waits in one for good.
    m_sweep->setInterval(SweepMs);
    connect(m_sweep, &QTimer::timeout, this, &BaseDeviceWorker::readAllSockets);
}

BaseDeviceWorker::~BaseDeviceWorker()
{
    stopAndClearSockets();
}

void BaseDeviceWorker::prepareSockets()
{
    destroySockets();

    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            auto *socket = new QUdpSocket(this);
            socket->setProperty("interfaceName", iface.humanReadableName());
            // The port is the system's free choice and ours alone: a socket
            // that shared it would take replies meant for this one.
            if (!socket->bind(address, 0, QAbstractSocket::DontShareAddress)) {
                socket->deleteLater();
                continue;
            }
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferBytes);
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readSocket(socket); });
            m_inbox.addSocket(socket);
            m_sockets.append(socket);
        }
    }
    if (!m_sockets.isEmpty())
        m_sweep->start();
}

void BaseDeviceWorker::readSocket(QUdpSocket *socket)
{
    m_inbox.readSocket(socket);
    decodeInbox();
}

void BaseDeviceWorker::readAllSockets()
{
    m_inbox.readSockets();
    decodeInbox();
}

void BaseDeviceWorker::decodeInbox()
{
    QElapsedTimer slice;
    slice.start();
    QElapsedTimer sinceRead;
    sinceRead.start();
    while (!m_inbox.isEmpty()) {
        processIncomingDatagram(m_inbox.takeFirst());
        // Whatever came in meanwhile is read before more is decoded, so that a
        // burst waits in the inbox, not in a socket buffer that drops it.
        if (sinceRead.nsecsElapsed() >= ReadEveryNs) {
            m_inbox.readSockets();
            sinceRead.start();
        }
        // A long burst is decoded in slices, so that a stop, a new search or
        // a settings request waiting in the thread's queue is not held up.
        if (slice.elapsed() >= SliceMs && !m_inbox.isEmpty()) {
            if (!m_decodeQueued) {
                m_decodeQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_decodeQueued = false;
                        decodeInbox();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
    }
}

void BaseDeviceWorker::SendBroadcast(const QByteArray &data, quint16 port)
{
    for (QUdpSocket *socket : qAsConst(m_sockets)) {
        socket->writeDatagram(data, QHostAddress::Broadcast, port);
        qDebug() << "Sent" << data << "to 255.255.255.255 from" << socket->localAddress().toString() << "via"
                 << socket->property("interfaceName").toString();
    }
}

void BaseDeviceWorker::stopAndClearSockets()
{
    if (m_sockets.isEmpty())
        return;
    for (QUdpSocket *socket : qAsConst(m_sockets)) {
        socket->close();
        socket->disconnect();
    }
    destroySockets();
    qDebug() << "All sockets closed and scheduled for deletion.";
}

void BaseDeviceWorker::destroySockets()
{
    // What the old sockets received goes with them.
    m_inbox.clear();
    if (m_sweep->isActive())
        m_sweep->stop();
    const auto sockets = m_sockets;
    m_sockets.clear();
    qDeleteAll(sockets);
}

void BaseDeviceWorker::reportFound(const BaseDeviceInfo &info)
{
    qDebug() << "Found" << info.name << "| IP:" << info.ipAddress << "| SN:" << info.serialNumber << "| FW:"
             << info.firmwareVersion;
    Q_EMIT dataReady(info);
}
