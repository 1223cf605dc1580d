#pragma once

#include "tools/devemu/JsonObjectFramer.h"

#include <QObject>

class JsonRpcServer;
class QJsonObject;
class QTcpSocket;

// One TCP connection to an OstrelDevs device: takes the requests as they
// complete and answers them, well or in the misbehaviour the device list
// chose. Deletes itself when the connection ends.
class JsonRpcSession : public QObject
{
    Q_OBJECT

public:
    JsonRpcSession(QTcpSocket *socket, JsonRpcServer *server);

private:
    void readRequests();
    void handle(const QByteArray &text);
    // The reply body ("result":... or "error":...); empty for no reply.
    QByteArray bodyFor(const QString &method, const QJsonObject &request);
    void deliver(const QString &method, const QByteArray &id, const QByteArray &reply, bool closeAfter);
    void write(const QByteArray &bytes, bool closeAfter);
    void reset();
    void finished();
    QString deviceIp() const;

    QTcpSocket *m_socket;
    JsonRpcServer *m_server;
    JsonObjectFramer m_framer;
    // Kept for the log: the socket forgets its peer once it is closed.
    QString m_peer;
    bool m_finished = false;
};
