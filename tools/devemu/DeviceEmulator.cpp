#include "tools/devemu/DeviceEmulator.h"

#include "tools/devemu/DeviceListParser.h"
#include "tools/devemu/EventLog.h"
#include "tools/devemu/FloodSender.h"
#include "tools/devemu/JsonRpcServer.h"
#include "tools/devemu/NewProtocolResponder.h"
#include "tools/devemu/OldProtocolResponder.h"
#include "tools/devemu/OstrelDevsResponder.h"
#include "tools/devemu/TorvaneResponder.h"
#include "tools/devemu/UdpPort.h"

#include <QNetworkDatagram>
#include <QSet>
#include <QTimer>

DeviceEmulator::DeviceEmulator(const QVector<DeviceEntry> &devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
{
    // The replies and floods hold pointers into the list: it gets its own
    // copy now, never again later.
    m_devices.detach();
    m_responders.push_back(std::make_unique<OldProtocolResponder>());
    m_responders.push_back(std::make_unique<NewProtocolResponder>());
    m_responders.push_back(std::make_unique<TorvaneResponder>());
    m_responders.push_back(std::make_unique<OstrelDevsResponder>());
}

DeviceEmulator::~DeviceEmulator() = default;

bool DeviceEmulator::start(QString &error)
{
    for (const DeviceEntry &device : m_devices) {
        if (m_interfaces.indexOf(device.ip) == 0) {
            error =
                QStringLiteral("line %1: %2 is not an address of this host").arg(device.line).arg(device.ip.toString());
            return false;
        }
    }
    for (const auto &responder : m_responders) {
        QList<QHostAddress> addresses;
        for (const DeviceEntry &device : m_devices) {
            if (device.family == responder->family() && !addresses.contains(device.ip))
                addresses.append(device.ip);
        }
        if (addresses.isEmpty())
            continue;
        for (const quint16 portNumber : responder->ports()) {
            auto *port = new UdpPort(portNumber, this);
            if (!port->open(addresses, error))
                return false;
            m_ports[static_cast<int>(responder->family())].append(port);
            FamilyResponder *family = responder.get();
            connect(port, &UdpPort::datagramArrived, this,
                    [this, family, port](const QNetworkDatagram &datagram, const QHostAddress &boundTo) {
                        onDatagram(family, port, datagram, boundTo);
                    });
        }
    }
    // Several OstrelDevs devices on one address share its JSON-RPC port; the
    // first of them answers there.
    QSet<quint32> served;
    for (int i = 0; i < m_devices.size(); ++i) {
        const DeviceEntry &device = m_devices.at(i);
        if (device.family != DeviceFamily::OstrelDevs || served.contains(device.ip.toIPv4Address()))
            continue;
        served.insert(device.ip.toIPv4Address());
        auto *server = new JsonRpcServer(device, this);
        if (!server->listen(error))
            return false;
        watchReboots(server, i);
    }
    return true;
}

void DeviceEmulator::watchReboots(JsonRpcServer *server, int device)
{
    connect(server, &JsonRpcServer::rebooted, this, [this, device](const OstrelDevsNetwork &network) {
        const QHostAddress to(network.address);
        if (network.ipMode == 0 && to.protocol() == QAbstractSocket::IPv4Protocol && m_devices.at(device).movesOnChange)
            moveDevice(&m_devices.at(device), to);
    });
}

void DeviceEmulator::moveDevice(const DeviceEntry *device, const QHostAddress &to)
{
    DeviceEntry &entry = m_devices[static_cast<int>(device - m_devices.constData())];
    // The same command heard again on another link, once the device is there.
    if (entry.ip == to)
        return;
    const QString from = entry.ip.toString();
    // A new-protocol device writes its address into its reply.
    if (entry.payloadIp == entry.ip)
        entry.payloadIp = to;
    entry.ip = to;
    entry.network.address = to.toString();
    if (m_interfaces.indexOf(to) == 0) {
        EventLog::line(QStringLiteral("moved %1 to %2 off this host").arg(from, to.toString()));
        return;
    }
    QString error;
    for (UdpPort *port : m_ports.value(static_cast<int>(entry.family))) {
        if (!port->addAddress(to, error))
            EventLog::line(QStringLiteral("fault %1").arg(error));
    }
    if (entry.family == DeviceFamily::OstrelDevs) {
        auto *server = new JsonRpcServer(entry, this);
        if (!server->listen(error))
            EventLog::line(QStringLiteral("fault %1").arg(error));
        watchReboots(server, static_cast<int>(&entry - m_devices.constData()));
    }
    EventLog::line(QStringLiteral("moved %1 to %2").arg(from, to.toString()));
}

void DeviceEmulator::onDatagram(FamilyResponder *responder, UdpPort *port, const QNetworkDatagram &datagram,
                                const QHostAddress &boundTo)
{
    const QHostAddress peer(datagram.senderAddress().toIPv4Address());
    const QString peerText = QStringLiteral("%1:%2").arg(peer.toString()).arg(datagram.senderPort());
    const int link = datagram.interfaceIndex();

    // A datagram addressed to one device is for that device only; a broadcast
    // reaches every device on the link it came in on, and no other.
    QHostAddress target = boundTo;
    if (target.isNull() && m_interfaces.indexOf(datagram.destinationAddress()) != 0)
        target = QHostAddress(datagram.destinationAddress().toIPv4Address());
    QVector<const DeviceEntry *> listeners;
    for (const DeviceEntry &device : m_devices) {
        if (device.family != responder->family() || device.away || link == 0 || m_interfaces.indexOf(device.ip) != link)
            continue;
        if (!target.isNull() && device.ip != target)
            continue;
        listeners.append(&device);
    }

    const Answer answer = responder->respond(port->port(), datagram.data(), listeners, peerText);
    if (answer.request.isEmpty()) {
        EventLog::line(QStringLiteral("ignored %1 from %2 on %3 len=%4")
                           .arg(port->port())
                           .arg(peerText, m_interfaces.nameOf(link))
                           .arg(datagram.data().size()));
        return;
    }
    m_peers.heard(peer, static_cast<quint16>(datagram.senderPort()), responder->family());
    QSet<const DeviceEntry *> answering;
    for (const PlannedReply &reply : answer.replies)
        answering.insert(reply.device);
    EventLog::line(QStringLiteral("probe %1 from %2 on %3 devices=%4")
                       .arg(answer.request, peerText, m_interfaces.nameOf(link))
                       .arg(answering.size()));
    for (const QString &note : answer.notes)
        EventLog::line(note);
    sendReplies(port, answer.replies, peer, static_cast<quint16>(datagram.senderPort()));
    // After the confirmation, which leaves from the old address.
    for (const Answer::Move &move : answer.moves)
        moveDevice(move.device, move.to);
    // Only a discovery probe sets off a flood: a flood answering the old
    // protocol's information request would set off requests without end.
    static const QStringList probes = {QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("torvane"),
                                       QStringLiteral("ostreldevs")};
    if (probes.contains(answer.request))
        startFloods(port, answer.replies, peer, static_cast<quint16>(datagram.senderPort()));
}

void DeviceEmulator::startFloods(UdpPort *port, const QVector<PlannedReply> &replies, const QHostAddress &peer,
                                 quint16 peerPort)
{
    QSet<const DeviceEntry *> started;
    for (const PlannedReply &reply : replies) {
        const DeviceEntry *device = reply.device;
        // A device with several replies still gets one flood per probe, and one that gave no reply
        // gets none.
        if ((device->flood == 0 && device->spray == 0) || started.contains(device))
            continue;
        started.insert(device);
        const quint32 base = device->floodSeedSet
            ? device->floodSeed
            : static_cast<quint32>(device->line) << 16 | static_cast<quint32>(device->indexInLine);
        // The counter is shared by the devices, so the third flood overall adds 2 * 7919 = 15838
        // to its base; the unsigned sum may wrap.
        auto *sender = new FloodSender(port, *device, peer, peerPort, &m_peers, base + 7919 * m_floods++, this);
        sender->start();
    }
}

void DeviceEmulator::sendReplies(UdpPort *port, const QVector<PlannedReply> &replies, const QHostAddress &peer,
                                 quint16 peerPort)
{
    // The devices of one list line share repeat, delay and burst: a burst
    // spreads all answers of the line evenly over its time.
    QVector<int> lines;
    for (const PlannedReply &reply : replies) {
        if (!lines.contains(reply.device->line))
            lines.append(reply.device->line);
    }
    for (const int line : qAsConst(lines)) {
        QVector<PlannedReply> sequence;
        for (const PlannedReply &reply : replies) {
            if (reply.device->line != line)
                continue;
            for (int i = 0; i < reply.device->repeat; ++i)
                sequence.append(reply);
        }
        for (int i = 0; i < sequence.size(); ++i) {
            const PlannedReply reply = sequence.at(i);
            const DeviceEntry &device = *reply.device;
            // Two replies with repeat=2 make four sends; a burst of 900 ms puts them at 0, 300,
            // 600 and 900. A lone send gets 0, which also avoids dividing by zero. The product
            // needs 64 bits: at 600000 ms it passes the int range from i = 3580 on.
            const qint64 spread =
                sequence.size() > 1 ? static_cast<qint64>(device.burstMs) * i / (sequence.size() - 1) : 0;
            const int delay = device.delayMs + static_cast<int>(spread);
            // The reply is captured by value because sequence is gone when a delayed send runs.
            auto send = [port, reply, peer, peerPort] {
                EventLog::line(QStringLiteral("reply %1 %2 to %3:%4 len=%5")
                                   .arg(reply.kind, reply.device->ip.toString(), peer.toString())
                                   .arg(peerPort)
                                   .arg(reply.bytes.size()));
                port->send(reply.device->ip, reply.bytes, peer, peerPort);
            };
            // Sending directly keeps undelayed replies ahead of a flood started after
            // sendReplies(). Delayed ones use the port as context, so they lapse if it is
            // destroyed.
            if (delay == 0)
                send();
            else
                QTimer::singleShot(delay, port, send);
        }
    }
}

void DeviceEmulator::control(const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray verb = words.value(0);
    QHostAddress at;
    const bool hasAddress =
        at.setAddress(QString::fromLatin1(words.value(1))) && at.protocol() == QAbstractSocket::IPv4Protocol;
    auto answer = [&line](const QString &text) {
        EventLog::line(QStringLiteral("control %1 %2").arg(text, EventLog::field(line)));
    };
    QVector<int> devices;
    for (int i = 0; hasAddress && i < m_devices.size(); ++i) {
        if (m_devices.at(i).ip == at)
            devices.append(i);
    }
    const bool known = verb == "away" || verb == "back" || verb == "move" || verb == "set";
    if (!known || !hasAddress) {
        answer(QStringLiteral("error usage: away IP, back IP, move IP NEWIP, set IP KEY=VALUE..."));
        return;
    }
    if (devices.isEmpty()) {
        answer(QStringLiteral("error no device at %1").arg(at.toString()));
        return;
    }
    if (verb == "away" || verb == "back") {
        for (const int i : qAsConst(devices))
            m_devices[i].away = verb == "away";
    } else if (verb == "move") {
        QHostAddress to;
        if (words.size() != 3 || !to.setAddress(QString::fromLatin1(words.at(2)))
            || to.protocol() != QAbstractSocket::IPv4Protocol) {
            answer(QStringLiteral("error usage: move IP NEWIP"));
            return;
        }
        for (const int i : qAsConst(devices))
            moveDevice(&m_devices.at(i), to);
    } else {
        const int pairs = line.indexOf(words.at(1)) + words.at(1).size();
        QString error;
        for (const int i : qAsConst(devices)) {
            DeviceEntry changed = m_devices.at(i);
            if (!DeviceListParser::change(changed, line.mid(pairs), error)) {
                answer(QStringLiteral("error %1").arg(error));
                return;
            }
        }
        // Set in place: replies under way hold pointers to the entries.
        for (const int i : qAsConst(devices))
            DeviceListParser::change(m_devices[i], line.mid(pairs), error);
    }
    answer(QStringLiteral("ok devices=%1").arg(devices.size()));
}
