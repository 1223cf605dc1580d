#include "engine/WindowsAddressCheck.h"

// GetIpNetTable2 and its rows need Windows Vista's declarations.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
// In this order: Winsock before windows.h, the IP Helper's after both.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <icmpapi.h>
#include <netioapi.h>

#include <QDebug>
#include <QTimer>
#include <QUdpSocket>
#include <QWinEventNotifier>

namespace {
constexpr quint16 DiscardPort = 9;
constexpr int NeighbourPollMs = 20;
// An echo request waits no longer than an address's time.
constexpr DWORD EchoWaitMs = 900;
} // namespace

struct WindowsAddressCheck::Echo
{
    HANDLE event = nullptr;
    QByteArray reply;
    QWinEventNotifier *notifier = nullptr;
    ~Echo()
    {
        if (event)
            CloseHandle(event);
    }
};

WindowsAddressCheck::WindowsAddressCheck(DeviceManager *manager, QObject *parent)
    : PacedAddressCheck(manager, parent)
    , m_neighbourPoll(new QTimer(this))
{
    m_neighbourPoll->setInterval(NeighbourPollMs);
    connect(m_neighbourPoll, &QTimer::timeout, this, &WindowsAddressCheck::readNeighbours);
}

WindowsAddressCheck::~WindowsAddressCheck()
{
    // Closing the handle ends the requests in flight; their events are then
    // no longer waited on.
    for (const auto &echo : qAsConst(m_echoes)) {
        if (echo->notifier)
            echo->notifier->setEnabled(false);
    }
    if (m_icmp)
        IcmpCloseHandle(m_icmp);
}

bool WindowsAddressCheck::askNeighbour(int index, const QHostAddress &target, const QHostAddress &local)
{
    QUdpSocket *&socket = m_arpSockets[local.toIPv4Address()];
    if (!socket) {
        socket = new QUdpSocket(this);
        if (!socket->bind(local, 0)) {
            qWarning().noquote() << "Address check: cannot send from" << local.toString() << ":"
                                 << socket->errorString();
            socket->deleteLater();
            socket = nullptr;
            m_arpSockets.remove(local.toIPv4Address());
            return false;
        }
    }
    socket->writeDatagram(QByteArray(1, '\0'), target, DiscardPort);
    m_awaitingArp.insert(index, target.toIPv4Address());
    if (!m_neighbourPoll->isActive())
        m_neighbourPoll->start();
    return true;
}

void WindowsAddressCheck::readNeighbours()
{
    if (m_awaitingArp.isEmpty()) {
        m_neighbourPoll->stop();
        return;
    }
    PMIB_IPNET_TABLE2 table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR || !table)
        return;
    // An entry that has answered (or was set by hand) is Reachable, Stale,
    // Delay, Probe or Permanent with a link address; Unreachable went
    // unanswered; Incomplete still asks.
    QHash<quint32, QByteArray> answered;
    QHash<quint32, bool> unanswered;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPNET_ROW2 &row = table->Table[i];
        const quint32 address = ntohl(row.Address.Ipv4.sin_addr.s_addr);
        const QByteArray link(reinterpret_cast<const char *>(row.PhysicalAddress),
                              static_cast<int>(qMin<ULONG>(row.PhysicalAddressLength, IF_MAX_PHYS_ADDRESS_LENGTH)));
        if (row.State >= NlnsProbe && link.size() == 6 && link != QByteArray(6, '\0'))
            answered.insert(address, link);
        else if (row.State == NlnsUnreachable)
            unanswered.insert(address, true);
    }
    FreeMibTable(table);
    for (auto it = m_awaitingArp.begin(); it != m_awaitingArp.end();) {
        const auto link = answered.constFind(it.value());
        if (link != answered.constEnd()) {
            neighbourAnswered(it.key(), macText(*link));
            it = m_awaitingArp.erase(it);
        } else if (unanswered.contains(it.value())) {
            it = m_awaitingArp.erase(it);
        } else {
            ++it;
        }
    }
}

bool WindowsAddressCheck::sendPing(int index, const QHostAddress &target)
{
    if (!m_icmpTried) {
        m_icmpTried = true;
        const HANDLE icmp = IcmpCreateFile();
        m_icmp = icmp == INVALID_HANDLE_VALUE ? nullptr : icmp;
        if (!m_icmp)
            qDebug().noquote() << "Address check: ping is not available:" << GetLastError();
    }
    if (!m_icmp)
        return false;
    auto echo = std::make_shared<Echo>();
    echo->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!echo->event)
        return false;
    static char payload[] = "Skerrow";
    echo->reply.resize(static_cast<int>(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8 + 64));
    const DWORD started =
        IcmpSendEcho2(m_icmp, echo->event, nullptr, nullptr, htonl(target.toIPv4Address()), payload, sizeof payload,
                      nullptr, echo->reply.data(), static_cast<DWORD>(echo->reply.size()), EchoWaitMs);
    // Not sent at all: as good as not allowed.
    if (started == 0 && GetLastError() != ERROR_IO_PENDING)
        return false;
    echo->notifier = new QWinEventNotifier(echo->event, this);
    connect(echo->notifier, &QWinEventNotifier::activated, this, [this, index] { echoEnded(index); });
    m_echoes.insert(index, echo);
    return true;
}

void WindowsAddressCheck::echoEnded(int index)
{
    const std::shared_ptr<Echo> echo = m_echoes.take(index);
    if (!echo)
        return;
    echo->notifier->setEnabled(false);
    echo->notifier->deleteLater();
    if (IcmpParseReplies(echo->reply.data(), static_cast<DWORD>(echo->reply.size())) > 0) {
        const auto *reply = reinterpret_cast<const ICMP_ECHO_REPLY *>(echo->reply.constData());
        if (reply->Status == IP_SUCCESS)
            pingAnswered(index);
        else if (reply->Status == IP_DEST_HOST_UNREACHABLE)
            hostUnreachable(index);
    }
}

void WindowsAddressCheck::forget(int index)
{
    m_awaitingArp.remove(index);
    // The system writes an echo's reply until the echo ends by its own time:
    // its buffer lives until then, and the answer is dropped.
    const std::shared_ptr<Echo> echo = m_echoes.take(index);
    if (!echo)
        return;
    QWinEventNotifier *notifier = echo->notifier;
    notifier->disconnect(this);
    connect(notifier, &QWinEventNotifier::activated, this, [notifier, echo] {
        notifier->setEnabled(false);
        notifier->deleteLater();
    });
}
