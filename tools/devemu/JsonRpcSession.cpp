#include "tools/devemu/JsonRpcSession.h"

#include "tools/devemu/ByteStreamer.h"
#include "tools/devemu/EventLog.h"
#include "tools/devemu/JsonRpcServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <cmath>

namespace {

// One JSON value written compactly, as it stands inside a reply.
QByteArray compact(const QJsonValue &value)
{
    // QJsonDocument takes only an array or object at the top, so the value is wrapped in an array
    // and the two brackets are cut off: [4858] becomes 4858.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray errorBody(int code, const QString &message)
{
    return "\"error\":{\"code\":" + QByteArray::number(code) + ",\"message\":" + compact(message) + '}';
}

} // namespace

JsonRpcSession::JsonRpcSession(QTcpSocket *socket, JsonRpcServer *server)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
    , m_peer(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
{
    // The session takes over the socket, so both are deleted together.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &JsonRpcSession::readRequests);
    connect(socket, &QTcpSocket::disconnected, this, &JsonRpcSession::finished);
    // Bytes may have arrived before readyRead was connected, and no new signal would announce
    // them.
    readRequests();
}

QString JsonRpcSession::deviceIp() const
{
    return m_server->device().ip.toString();
}

void JsonRpcSession::readRequests()
{
    m_framer.append(m_socket->readAll());
    QByteArray text;
    // handle() may close or reset the socket, so the state is checked before each request; those
    // still in the buffer are then left unanswered.
    while (m_socket->state() == QAbstractSocket::ConnectedState && m_framer.next(text))
        handle(text);
    if (m_framer.failed() && m_socket->state() == QAbstractSocket::ConnectedState) {
        EventLog::line(QStringLiteral("tcp %1 invalid stream").arg(deviceIp()));
        m_socket->disconnectFromHost();
    }
}

void JsonRpcSession::handle(const QByteArray &text)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // The framer only matches brackets, so text such as {x} gets this far and fails here. The
    // reply carries a null id because no request could be read.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        EventLog::line(QStringLiteral("tcp %1 invalid %2").arg(deviceIp(), EventLog::field(text.left(80))));
        deliver(QString(), "null", errorBody(-32700, QStringLiteral("Parse error")), false);
        return;
    }
    const QJsonObject request = document.object();
    const QString method = request.value(QStringLiteral("method")).toString();
    const QByteArray id = compact(request.value(QStringLiteral("id")));
    EventLog::line(QStringLiteral("tcp %1 %2 id=%3").arg(deviceIp(), EventLog::field(method), QString::fromUtf8(id)));

    const DeviceEntry &device = m_server->device();
    // Reset and close come before bodyFor(), so a config.set that meets them changes nothing.
    if (device.tcpMisbehaves(QStringLiteral("reset"), method)) {
        reset();
        return;
    }
    if (device.tcpMisbehaves(QStringLiteral("close"), method)) {
        EventLog::line(QStringLiteral("tcp %1 close").arg(deviceIp()));
        m_socket->disconnectFromHost();
        return;
    }
    // The body is built before the silent check, so a silent device still takes new settings and
    // logs a reboot.
    const QByteArray body = bodyFor(method, request);
    const bool closeAfter = method == QLatin1String("reboot");
    if (device.tcpMisbehaves(QStringLiteral("silent"), method))
        EventLog::line(QStringLiteral("tcp %1 silent id=%2").arg(deviceIp(), QString::fromUtf8(id)));
    else if (!body.isEmpty() && request.contains(QStringLiteral("id")))
        return deliver(method, id, body, closeAfter);
    // A reboot that goes unanswered still ends the connection.
    if (closeAfter)
        m_socket->disconnectFromHost();
}

QByteArray JsonRpcSession::bodyFor(const QString &method, const QJsonObject &request)
{
    const DeviceEntry &device = m_server->device();
    if (method == QLatin1String("config.get")) {
        const OstrelDevsNetwork &network = m_server->network();
        return "\"result\":{\"inet_ipmode\":" + QByteArray::number(network.ipMode)
            + ",\"inet_address\":" + compact(network.address) + ",\"inet_netmask\":" + compact(network.netmask)
            + ",\"inet_gateway\":" + compact(network.gateway) + '}';
    }
    if (method == QLatin1String("config.set")) {
        const QJsonObject params = request.value(QStringLiteral("params")).toObject();
        const QJsonValue ipMode = params.value(QStringLiteral("inet_ipmode"));
        const QJsonValue address = params.value(QStringLiteral("inet_address"));
        const QJsonValue netmask = params.value(QStringLiteral("inet_netmask"));
        const QJsonValue gateway = params.value(QStringLiteral("inet_gateway"));
        if (!ipMode.isDouble() || std::floor(ipMode.toDouble()) != ipMode.toDouble() || !address.isString()
            || !netmask.isString() || !gateway.isString())
            return errorBody(-32602, QStringLiteral("Invalid params"));
        // A device that refuses the settings keeps its old ones.
        if (device.tcpModes.contains(QStringLiteral("seterror")))
            return errorBody(-32000, device.setErrorMessage);
        if (device.tcpModes.contains(QStringLiteral("setfalse")))
            return "\"result\":false";
        OstrelDevsNetwork network;
        network.ipMode = static_cast<qint64>(ipMode.toDouble());
        network.address = address.toString();
        network.netmask = netmask.toString();
        network.gateway = gateway.toString();
        m_server->setNetwork(network);
        EventLog::line(QStringLiteral("config.set %1 ipmode=%2 address=%3 netmask=%4 gateway=%5")
                           .arg(deviceIp())
                           .arg(network.ipMode)
                           .arg(EventLog::field(network.address), EventLog::field(network.netmask),
                                EventLog::field(network.gateway)));
        return "\"result\":true";
    }
    if (method == QLatin1String("reboot")) {
        EventLog::line(QStringLiteral("reboot %1").arg(deviceIp()));
        m_server->reboot();
        return device.rebootReply ? QByteArray("\"result\":true") : QByteArray();
    }
    return errorBody(-32601, QStringLiteral("Method not found"));
}

// The order of the altering steps matters: the reply is cut before a second one is put in front,
// and sizes are taken from the final bytes. A streaming mode replaces the normal sending, so
// split, twice and late have no effect with it.
void JsonRpcSession::deliver(const QString &method, const QByteArray &requestId, const QByteArray &body,
                             bool closeAfter)
{
    const DeviceEntry &device = m_server->device();
    auto misbehaves = [&device, &method](const char *mode) {
        return device.tcpMisbehaves(QLatin1String(mode), method);
    };
    // The id of the other settings method, for replies that carry the wrong
    // one or both.
    const QByteArray otherId = requestId == "4858" ? QByteArray("8796") : QByteArray("4858");
    const QByteArray id = misbehaves("wrongid") ? otherId : requestId;
    QByteArray reply = "{\"jsonrpc\":\"2.0\",\"id\":";
    if (misbehaves("blankid"))
        reply += ' ';
    reply += id + ',' + body + '}';
    if (misbehaves("badjson"))
        reply.chop(1);
    // The other reply goes in front, so the reader meets the unasked one first. For request 8796
    // it is a config.get body, which only reads the settings, so calling bodyFor() again has no
    // side effect.
    if (misbehaves("bothids")) {
        const QByteArray otherBody =
            otherId == "8796" ? QByteArray("\"result\":true") : bodyFor(QStringLiteral("config.get"), {});
        reply.prepend("{\"jsonrpc\":\"2.0\",\"id\":" + otherId + ',' + otherBody + '}');
    }
    if (misbehaves("drip") || misbehaves("garbage") || misbehaves("endless") || misbehaves("repeatkeys")) {
        auto *streamer = new ByteStreamer(m_socket, deviceIp(), this);
        const QString idText = QString::fromUtf8(id);
        if (misbehaves("drip")) {
            EventLog::line(QStringLiteral("tcp %1 drip id=%2 len=%3").arg(deviceIp(), idText).arg(reply.size()));
            streamer->drip(reply, device.tcpDripMs);
        } else if (misbehaves("garbage")) {
            EventLog::line(QStringLiteral("tcp %1 garbage id=%2 len=%3").arg(deviceIp(), idText).arg(device.tcpSize));
            streamer->flow(QByteArray(), device.tcpSize, ByteStreamer::Fill::Random);
        } else if (misbehaves("repeatkeys")) {
            // Whole JSON texts that answer nothing, each one key again and
            // again with an object as its value: valid to a lenient parser,
            // and just under 32 KiB, so that a reader that takes texts of a
            // few ten KiB looks at each one.
            QByteArray text = "{";
            // Each round adds 12 bytes to the opening brace. The loop ends after 2730 rounds at 1
            // + 32760 = 32761 bytes; the last comma is then swapped for a brace, which keeps the
            // size below 32768.
            while (text.size() < 32 * 1024 - 16)
                text += "\"a\":{\"b\":1},";
            text.chop(1);
            text += '}';
            EventLog::line(QStringLiteral("tcp %1 repeatkeys id=%2 len=%3 text=%4")
                               .arg(deviceIp(), idText)
                               .arg(device.tcpSize)
                               .arg(text.size()));
            streamer->repeat(text, device.tcpSize);
        } else {
            // A reply that starts well, with its id, and never ends.
            EventLog::line(QStringLiteral("tcp %1 endless id=%2 len=%3").arg(deviceIp(), idText).arg(device.tcpSize));
            streamer->flow("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":\"", device.tcpSize,
                           ByteStreamer::Fill::Letters);
        }
        return;
    }
    const bool resetMidway = misbehaves("resetmid");
    const bool partial = misbehaves("partial");
    // The split point must fall inside the reply. With 41 bytes, 10 gives parts of 10 and 31,
    // while 0 or 41 sends the reply whole, and then partial and resetmid do nothing either.
    const bool split =
        (resetMidway || partial || misbehaves("split")) && device.tcpSplitAt > 0 && device.tcpSplitAt < reply.size();
    const int splitAt = device.tcpSplitAt;
    const int pause = device.tcpPauseMs;
    const bool twice = misbehaves("twice");
    const int againMs = device.tcpAgainMs;
    auto send = [this, reply, id, split, splitAt, pause, closeAfter, resetMidway, partial, twice, againMs] {
        EventLog::line(
            QStringLiteral("tcp %1 reply id=%2 len=%3").arg(deviceIp(), QString::fromUtf8(id)).arg(reply.size()));
        // With no delay both copies go into one write, so the reader can get them in a single
        // read. Otherwise only the second copy may close the connection, or it could not be sent.
        // Repeating wins over splitting.
        if (twice && againMs == 0)
            return write(reply + reply, closeAfter);
        if (twice) {
            write(reply, false);
            QTimer::singleShot(againMs, this, [this, reply, id, closeAfter] {
                EventLog::line(QStringLiteral("tcp %1 reply id=%2 len=%3 again")
                                   .arg(deviceIp(), QString::fromUtf8(id))
                                   .arg(reply.size()));
                write(reply, closeAfter);
            });
            return;
        }
        if (!split)
            return write(reply, closeAfter);
        write(reply.left(splitAt), false);
        // The rest is never sent and the connection stays open, so the reader is left waiting.
        if (partial)
            return;
        if (resetMidway)
            return QTimer::singleShot(pause, this, &JsonRpcSession::reset);
        QTimer::singleShot(pause, this, [this, reply, splitAt, closeAfter] { write(reply.mid(splitAt), closeAfter); });
    };
    // Requests that arrive during the delay are handled at once, so their replies can overtake
    // this one.
    if (misbehaves("late"))
        QTimer::singleShot(device.tcpDelayMs, this, send);
    else
        send();
}

void JsonRpcSession::write(const QByteArray &bytes, bool closeAfter)
{
    // Timers can call this after the peer has gone.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(bytes);
    // Handing the bytes to the system now keeps the parts of a split reply from gathering in the
    // socket's buffer and leaving together.
    m_socket->flush();
    if (closeAfter)
        m_socket->disconnectFromHost();
}

void JsonRpcSession::reset()
{
    EventLog::line(QStringLiteral("tcp %1 reset").arg(deviceIp()));
    // Lingering for zero seconds makes the close a reset instead of an
    // orderly shutdown.
    const struct linger noLinger = {1, 0};
    ::setsockopt(static_cast<int>(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    // abort() gives up the descriptor, so the linger option has to be set before it.
    m_socket->abort();
    // abort() can already have led here through the disconnected signal; m_finished makes the
    // second call do nothing.
    finished();
}

void JsonRpcSession::finished()
{
    if (m_finished)
        return;
    m_finished = true;
    EventLog::line(QStringLiteral("tcp %1 closed %2").arg(deviceIp(), m_peer));
    // This may run inside a signal of the socket, a child of this object, so deletion waits for
    // the event loop.
    deleteLater();
}
