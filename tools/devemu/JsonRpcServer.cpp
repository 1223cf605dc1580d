/*
 * Accepts TCP connections for one device and hands each socket to a new JsonRpcSession, which is a
 * child of the server and reads the device entry and the current network settings back from it, so
 * settings changed on one connection are seen by the others.
 */
#include "tools/devemu/JsonRpcServer.h"

#include "tools/devemu/EventLog.h"
#include "tools/devemu/JsonRpcSession.h"

#include <QTcpServer>
#include <QTcpSocket>

JsonRpcServer::JsonRpcServer(const DeviceEntry &device, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_network(device.network)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &JsonRpcServer::acceptConnections);
}

bool JsonRpcServer::listen(QString &error)
{
    if (m_device.tcpModes.contains(QStringLiteral("refuse")))
        return true;
    if (!m_server->listen(m_device.ip, 2353)) {
        error = QStringLiteral("cannot listen on TCP %1:2353: %2").arg(m_device.ip.toString(), m_server->errorString());
        return false;
    }
    return true;
}

void JsonRpcServer::acceptConnections()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        EventLog::line(QStringLiteral("tcp %1 connect from %2:%3")
                           .arg(m_device.ip.toString(), socket->peerAddress().toString())
                           .arg(socket->peerPort()));
        new JsonRpcSession(socket, this);
    }
}
