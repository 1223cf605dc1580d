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

namespace {
// How often the neighbour table and the echoes' events are read while
// answers are awaited.
constexpr int PollMs = 20;
} // namespace

struct WindowsAddressCheck::Echo
{
    // The address it answers for; -1 once forgotten.
    int index = -1;
    HANDLE event = nullptr;
    QByteArray reply;
    ~Echo()
    {
        if (event)
            CloseHandle(event);
    }
};

WindowsAddressCheck::WindowsAddressCheck(DeviceManager *manager, QObject *parent)
    : PacedAddressCheck(manager, parent)
    , m_poll(new QTimer(this))
{
    m_poll->setInterval(PollMs);
    connect(m_poll, &QTimer::timeout, this, &WindowsAddressCheck::poll);
}

WindowsAddressCheck::~WindowsAddressCheck()
{
    // Closing the handle ends the requests in flight, but the system may
    // still write an ending request's reply: what has not ended by now keeps
    // its buffer and event for good, a few hundred bytes an echo, rather
    // than waiting here.
    if (m_icmp)
        IcmpCloseHandle(m_icmp);
    for (std::unique_ptr<Echo> &echo : m_echoes) {
        if (WaitForSingleObject(echo->event, 0) != WAIT_OBJECT_0)
            static_cast<void>(echo.release());
    }
}

bool WindowsAddressCheck::askNeighbour(int index, const QHostAddress &target, const QHostAddress &local)
{
    if (!provokeArp(target, local))
        return false;
    m_awaitingArp.insert(index, target.toIPv4Address());
    if (!m_poll->isActive())
        m_poll->start();
    return true;
}

void WindowsAddressCheck::poll()
{
    if (!m_awaitingArp.isEmpty())
        readNeighbours();
    if (!m_echoes.empty())
        readEchoes();
    if (m_awaitingArp.isEmpty() && m_echoes.empty())
        m_poll->stop();
}

void WindowsAddressCheck::readNeighbours()
{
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
    auto echo = std::make_unique<Echo>();
    echo->index = index;
    echo->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!echo->event)
        return false;
    static char payload[] = "Skerrow";
    // An echo request waits no longer than its address's time, and ends a
    // little before it so that its answer is read in time.
    const DWORD waitMs = static_cast<DWORD>(qMax(1, budgetMs() * 9 / 10));
    echo->reply.resize(static_cast<int>(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8 + 64));
    const DWORD started =
        IcmpSendEcho2(m_icmp, echo->event, nullptr, nullptr, htonl(target.toIPv4Address()), payload, sizeof payload,
                      nullptr, echo->reply.data(), static_cast<DWORD>(echo->reply.size()), waitMs);
    // Not sent at all: as good as not allowed.
    if (started == 0 && GetLastError() != ERROR_IO_PENDING)
        return false;
    m_echoes.push_back(std::move(echo));
    if (!m_poll->isActive())
        m_poll->start();
    return true;
}

void WindowsAddressCheck::readEchoes()
{
    // The event is read with a wait that returns at once, not handed to a
    // thread-pool wait (QWinEventNotifier): Wine's thread-pool waits on the
    // events of IcmpSendEcho2 fail from the second echo on.
    for (auto it = m_echoes.begin(); it != m_echoes.end();) {
        Echo &echo = **it;
        if (WaitForSingleObject(echo.event, 0) != WAIT_OBJECT_0) {
            ++it;
            continue;
        }
        if (echo.index >= 0 && IcmpParseReplies(echo.reply.data(), static_cast<DWORD>(echo.reply.size())) > 0) {
            const auto *reply = reinterpret_cast<const ICMP_ECHO_REPLY *>(echo.reply.constData());
            if (reply->Status == IP_SUCCESS)
                pingAnswered(echo.index);
            else if (reply->Status == IP_DEST_HOST_UNREACHABLE)
                hostUnreachable(echo.index);
        }
        it = m_echoes.erase(it);
    }
}

void WindowsAddressCheck::forget(int index)
{
    m_awaitingArp.remove(index);
    // The system writes an echo's reply until the echo ends by its own time:
    // its buffer lives until then, and the answer is dropped.
    for (const std::unique_ptr<Echo> &echo : m_echoes) {
        if (echo->index == index)
            echo->index = -1;
    }
}
