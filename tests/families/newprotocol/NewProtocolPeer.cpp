/*
 * Answers broadcast probes in place of real devices. The listener reports every datagram it hears,
 * then compares it with the known probe and lets the matching devices reply from their own
 * sockets.
 */
#include "NewProtocolPeer.h"

#include "NewProtocolPackets.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

NewProtocolPeer::NewProtocolPeer(const QList<Device> &devices)
    : m_devices(devices)
{
}

QString NewProtocolPeer::open()
{
    // Sockets are created here and not in the constructor, so they belong to the thread that runs
    // open().
    m_listener = new QUdpSocket(this);
    if (!m_listener->bind(QHostAddress::AnyIPv4, 51455))
        return QStringLiteral("listener: ") + m_listener->errorString();
    connect(m_listener, &QUdpSocket::readyRead, this, &NewProtocolPeer::readListener);

    for (const Device &device : qAsConst(m_devices)) {
        auto *socket = new QUdpSocket(this);
        // Port 0 lets the system pick a free port; binding to the device's address makes that the
        // reply's sender.
        if (!socket->bind(QHostAddress(device.address), 0))
            return device.address + QStringLiteral(": ") + socket->errorString();
        m_deviceSockets << socket;
    }
    return QString();
}

void NewProtocolPeer::readListener()
{
    while (m_listener->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_listener->receiveDatagram();
        const QString pcAddress = QHostAddress(datagram.senderAddress().toIPv4Address()).toString();
        Q_EMIT received(pcAddress, datagram.data());
        if (datagram.data() != NewProtocolPackets::probe())
            continue;
        for (int i = 0; i < m_devices.size(); ++i) {
            // Sockets were added in the order of the devices, so one index serves both lists. A PC
            // address that no device is set to answer gets no reply.
            if (m_devices.at(i).answeredPcAddress == pcAddress)
                m_deviceSockets.at(i)->writeDatagram(m_devices.at(i).reply, datagram.senderAddress(),
                                                     quint16(datagram.senderPort()));
        }
    }
}
