#pragma once

#include "NamespaceThread.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <mutex>

class QTcpServer;
class QTcpSocket;

// An OstrelDevs device's settings port, played in the lab's devices
// namespace: it records every request it receives and answers each one as
// the test scripted it.
class DevicePeer
{
public:
    struct Piece
    {
        // Written this long after the request or the piece before it.
        int delayMs = 0;
        QByteArray bytes;
        // Closes the connection instead of writing.
        bool close = false;
        // Resets the connection (RST) instead of writing.
        bool reset = false;
    };

    DevicePeer();
    ~DevicePeer();
    DevicePeer(const DevicePeer &) = delete;
    DevicePeer &operator=(const DevicePeer &) = delete;

    bool listen(const QString &address, quint16 port = 2353);
    QString errorString() const;

    // Each request whose "method" is METHOD is answered with PIECES; a
    // method without a script gets no answer.
    void setReply(const QString &method, const QList<Piece> &pieces);
    // Shorthand: the pieces written one after the other, GAPMS apart.
    void setReply(const QString &method, const QList<QByteArray> &pieces, int gapMs = 200);

    QList<QByteArray> requests() const;
    int connectionCount() const;
    int closedCount() const;

    // Runs FN in the devices namespace and waits for it. Objects FN makes
    // with CONTEXT as their parent live there until the peer goes.
    void runInDevices(const std::function<void(QObject *context)> &fn);

private:
    void onNewConnection();
    void onRequest(QTcpSocket *socket, const QByteArray &request);

    NamespaceThread m_thread;
    QObject *m_context;
    QTcpServer *m_server = nullptr;

    // std::mutex rather than QMutex, which ThreadSanitizer cannot see.
    mutable std::mutex m_mutex;
    QHash<QString, QList<Piece>> m_replies;
    QList<QByteArray> m_requests;
    int m_connections = 0;
    int m_closed = 0;
    QString m_error;
};

Q_DECLARE_METATYPE(DevicePeer::Piece)
