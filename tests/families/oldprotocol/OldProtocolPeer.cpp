/*
 * Hears requests on one socket and answers through others, one per device, kept in the same order
 * as m_devices so that an index fits both lists. Nothing is heard before open() has succeeded.
 */
#include "OldProtocolPeer.h"

#include "OldProtocolPackets.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

OldProtocolPeer::OldProtocolPeer(const QList<Device> &devices, const QString &answeredPcAddress)
    : m_devices(devices)
    , m_answeredPcAddress(answeredPcAddress)
{
}

QString OldProtocolPeer::open()
{
    m_listener = new QUdpSocket(this);
    if (!m_listener->bind(QHostAddress::AnyIPv4, 30718))
        return QStringLiteral("listener: ") + m_listener->errorString();
    connect(m_listener, &QUdpSocket::readyRead, this, &OldProtocolPeer::readListener);

    for (const Device &device : qAsConst(m_devices)) {
        auto *socket = new QUdpSocket(this);
        // Port 0 lets the system choose a free port; only the address tells the devices apart.
        if (!socket->bind(QHostAddress(device.address), 0))
            return device.address + QStringLiteral(": ") + socket->errorString();
        m_deviceSockets << socket;
    }
    return QString();
}

void OldProtocolPeer::readListener()
{
    // Reads until nothing is left, because readyRead is not emitted again for datagrams that were
    // already waiting.
    while (m_listener->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_listener->receiveDatagram();
        // Going through the IPv4 number gives plain dotted text, which the string comparison below
        // needs.
        const QString pcAddress = QHostAddress(datagram.senderAddress().toIPv4Address()).toString();
        Q_EMIT received(pcAddress, datagram.data());
        if (pcAddress != m_answeredPcAddress)
            continue;

        for (int i = 0; i < m_devices.size(); ++i) {
            const Device &device = m_devices.at(i);
            QByteArray reply;
            if (datagram.data() == OldProtocolPackets::probe())
                reply = OldProtocolPackets::identificationReply(device.mac);
            else if (datagram.data() == OldProtocolPackets::informationRequest())
                reply = OldProtocolPackets::informationReply(device.firmware, device.serial, device.name);
            // A payload that is neither request leaves the reply empty, and nothing is sent.
            if (!reply.isEmpty())
                m_deviceSockets.at(i)->writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    }
}
