#include "engine/RouteLookup.h"

#include <QUdpSocket>

QHostAddress RouteLookup::sourceFor(const QHostAddress &destination)
{
    // Connecting a UDP socket sends nothing: the system only picks the route
    // and the source address it would send from, or refuses for want of a
    // route. Every platform the program runs on does this the same way.
    QUdpSocket socket;
    socket.connectToHost(destination, 9);
    if (socket.state() != QAbstractSocket::ConnectedState && !socket.waitForConnected(1000))
        return QHostAddress();
    const QHostAddress source(socket.localAddress().toIPv4Address());
    socket.abort();
    return source.isNull() || source == QHostAddress(QHostAddress::AnyIPv4) ? QHostAddress() : source;
}
