/*
 * Plays a scripted TCP device from a thread of its own, so that a test can block or spin its event
 * loop while the device still answers. The listener and its sockets are created, used and
 * destroyed in that thread. Bytes gather per connection until they parse as JSON; the request is
 * then recorded and its script played back through timers. The mutex covers the replies, records
 * and counters that the test thread shares with the device thread. A script is looked up when its
 * request arrives, so it has to be set before that.
 */
#include "DevicePeer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

DevicePeer::DevicePeer()
    : m_context(new QObject)
{
    // An object can be moved to another thread only while it has no parent, hence the bare QObject
    // that the destructor deletes by hand.
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

DevicePeer::~DevicePeer()
{
    // The server and its connections die in the thread they live in.
    runInDevices([](QObject *context) { qDeleteAll(context->children()); });
    m_thread.quit();
    m_thread.wait();
    // Deleting the context from this thread is allowed because wait() has returned and its own
    // thread no longer runs.
    delete m_context;
}

void DevicePeer::runInDevices(const std::function<void(QObject *context)> &fn)
{
    QObject *context = m_context;
    m_thread.runInside([&fn, context] { fn(context); });
}

bool DevicePeer::listen(const QString &address, quint16 port)
{
    bool listening = false;
    // Capturing locals by reference works because runInDevices returns only after the function has
    // run.
    runInDevices([&](QObject *context) {
        if (!m_thread.entered()) {
            m_error = QStringLiteral("cannot enter the devices namespace");
            return;
        }
        m_server = new QTcpServer(context);
        // With the server as context object, the slot runs in the device thread, where the sockets
        // must be handled.
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { onNewConnection(); });
        listening = m_server->listen(QHostAddress(address), port);
        if (!listening)
            m_error = m_server->errorString();
    });
    return listening;
}

QString DevicePeer::errorString() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void DevicePeer::setReply(const QString &method, const QList<Piece> &pieces)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.insert(method, pieces);
}

void DevicePeer::setReply(const QString &method, const QList<QByteArray> &pieces, int gapMs)
{
    QList<Piece> script;
    // The first piece goes out at once and the others wait: three pieces with a gap of 200 get the
    // delays 0, 200, 200.
    for (const QByteArray &bytes : pieces)
        script.append({script.isEmpty() ? 0 : gapMs, bytes, false});
    setReply(method, script);
}

QList<QByteArray> DevicePeer::requests() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int DevicePeer::connectionCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

int DevicePeer::closedCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

void DevicePeer::onNewConnection()
{
    // One newConnection signal can stand for several waiting clients, so the queue is drained
    // until it yields null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_connections;
        }
        // Requests carry no terminator: one ends where its JSON text does.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (QJsonDocument::fromJson(*buffer).isNull())
                return;
            const QByteArray request = *buffer;
            buffer->clear();
            onRequest(socket, request);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_closed;
            }
            socket->deleteLater();
        });
    }
}

void DevicePeer::onRequest(QTcpSocket *socket, const QByteArray &request)
{
    QList<Piece> script;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.append(request);
        const QString method = QJsonDocument::fromJson(request).object().value(QStringLiteral("method")).toString();
        script = m_replies.value(method);
    }
    int at = 0;
    for (const Piece &piece : qAsConst(script)) {
        // Delays add up because the timers all start now: delays of 0, 200, 200 fire at 0, 200 and
        // 400 ms. The socket is the timers' context, so pieces still due are dropped once it is
        // deleted.
        at += piece.delayMs;
        QTimer::singleShot(at, socket, [socket, piece] {
            if (piece.close) {
                socket->disconnectFromHost();
                return;
            }
            if (piece.reset) {
                // Closing with a zero linger time sends a reset, not a FIN.
                const struct linger noLinger = {1, 0};
                ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                             sizeof noLinger);
                socket->abort();
                return;
            }
            socket->write(piece.bytes);
            socket->flush();
        });
    }
}
