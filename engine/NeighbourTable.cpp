#include "engine/NeighbourTable.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

// The kernel's netlink macros (NLMSG_*, RTA_*) are C, casts and all.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace {
// An entry with a link address in one of these states has been answered
// (or was set by hand); FAILED means ARP went unanswered; INCOMPLETE is
// still asking.
constexpr unsigned AnsweredStates = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;

// A dump never ends when the kernel's answers stop coming: bounded, so a
// misbehaving reply cannot hold the caller.
constexpr int MostReads = 256;

void readEntry(const nlmsghdr *header, QHash<quint32, NeighbourTable::Entry> &table)
{
    const auto *message = static_cast<const ndmsg *>(NLMSG_DATA(header));
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)) || message->ndm_family != AF_INET)
        return;
    quint32 address = 0;
    bool hasAddress = false;
    QByteArray link;
    int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (auto *attribute =
             reinterpret_cast<const rtattr *>(reinterpret_cast<const char *>(message) + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const auto payload = static_cast<int>(RTA_PAYLOAD(attribute));
        if (attribute->rta_type == NDA_DST && payload == 4) {
            quint32 network = 0;
            std::memcpy(&network, RTA_DATA(attribute), 4);
            address = ntohl(network);
            hasAddress = true;
        } else if (attribute->rta_type == NDA_LLADDR && payload > 0) {
            link = QByteArray(static_cast<const char *>(RTA_DATA(attribute)), payload);
        }
    }
    if (!hasAddress)
        return;
    NeighbourTable::Entry entry;
    if ((message->ndm_state & AnsweredStates) && link.size() == 6 && link != QByteArray(6, '\0')) {
        entry.state = NeighbourTable::State::Answered;
        entry.linkAddress = link;
    } else if (message->ndm_state & NUD_FAILED) {
        entry.state = NeighbourTable::State::Failed;
    }
    // An address on two links is answered if either answered.
    auto it = table.find(address);
    if (it == table.end() || entry.state == NeighbourTable::State::Answered)
        table.insert(address, entry);
}
} // namespace

QHash<quint32, NeighbourTable::Entry> NeighbourTable::read()
{
    QHash<quint32, Entry> table;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return table;
    // The kernel answers a dump at once; the limit only keeps a caller from
    // waiting for ever on a kernel that does not.
    timeval limit{0, 200 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct
    {
        nlmsghdr header;
        ndmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
        ::close(fd);
        return table;
    }
    // The kernel writes the dump as it is asked for it: each read returns
    // at once.
    alignas(nlmsghdr) char buffer[32768];
    bool done = false;
    for (int reads = 0; !done && reads < MostReads; ++reads) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        int length = static_cast<int>(got);
        for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            if (header->nlmsg_type == RTM_NEWNEIGH)
                readEntry(header, table);
        }
    }
    ::close(fd);
    return table;
}
