// The address check on 254 addresses of the PC's network and 254 behind the
// router, all in one batch, against a bare loop that sends the same ARP
// datagrams and pings at the same pace and gives each address the same
// second. Prints figures; asserts nothing. Run in the routed lab:
//
//   tests/lab/netlab.sh --router build/bench/skerrow-bench-addresscheck [RUNS]
//
// lanA's 10.71.1.0/24 has 33 hosts (the PC's 10.71.1.1 and the devices'
// side's 10.71.1.100-131); 10.73.1.0/24 behind the router 101 (the router's
// .1 and the devices' side's .10-.109).
#include "services/FamilyRegistry.h"
#include "engine/AddressCheck.h"
#include "engine/DeviceManager.h"
#include "engine/PacedAddressCheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace {
// What one run of either contender yields. The addresses in use are counted apart for the link and
// for the routed network, because each is found by a different means.
struct Figures
{
    double wallMs = 0;
    double cpuMs = 0;
    int inUseLocal = 0;
    int inUseRouted = 0;
};

// CPU time of all threads of this process, user and system: 1 s and 500,000,000 ns give 1500. The
// ip command started by flushNeighbours() is a process of its own and is not counted.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Host byte order, so that adding i steps through the hosts and a mask picks the network;
// inet_addr gives network order.
quint32 ip(const char *text)
{
    return ntohl(inet_addr(text));
}

bool isLocal(quint32 address)
{
    return (address & 0xFFFFFF00u) == ip("10.71.1.0");
}

void flushNeighbours()
{
    // Waits for the command to end, so the turn's clock starts with the flush done. Entries left
    // from the turn before would otherwise show addresses as answered without a new ARP exchange.
    QProcess::execute(
        QStringLiteral("ip"),
        {QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"), QStringLiteral("lanA")});
}

std::vector<quint32> addresses()
{
    std::vector<quint32> all;
    for (quint32 i = 1; i <= 254; ++i)
        all.push_back(ip("10.71.1.0") + i);
    for (quint32 i = 1; i <= 254; ++i)
        all.push_back(ip("10.73.1.0") + i);
    return all;
}

Figures runCheck(DeviceManager &manager)
{
    QVector<AddressCheck::Request> requests;
    for (const quint32 address : addresses())
        requests.append({QHostAddress(address), BaseDeviceInfo()});
    Figures figures;
    AddressCheck *check = AddressCheck::create(&manager);
    // The lambda writes to the local figures; check is the connection's context and is deleted
    // before this function returns.
    QObject::connect(check, &AddressCheck::checked, check, [&figures](int, const AddressCheck::Outcome &outcome) {
        if (outcome.use != AddressCheck::Use::InUse)
            return;
        if (isLocal(outcome.address.toIPv4Address()))
            ++figures.inUseLocal;
        else
            ++figures.inUseRouted;
    });
    QObject::connect(check, &AddressCheck::finished, qApp, &QCoreApplication::quit);
    // Both clocks start after the check is created and connected, so that only its work from
    // start() to finished is measured.
    const double cpu = cpuMs();
    QElapsedTimer clock;
    clock.start();
    check->start(requests);
    QCoreApplication::exec();
    figures.wallMs = clock.nsecsElapsed() / 1e6;
    figures.cpuMs = cpuMs() - cpu;
    delete check;
    return figures;
}

// The neighbour table's answered addresses, as the bare loop reads it.
std::set<quint32> answeredNeighbours()
{
    std::set<quint32> answered;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    struct
    {
        nlmsghdr header;
        ndmsg message;
    } request{};
    // The length covers the header and the ndmsg behind it, 16 + 12 = 28 bytes.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    // A dump returns the whole table, spread over as many messages and reads as it needs, until
    // NLMSG_DONE.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.message.ndm_family = AF_INET;
    send(fd, &request, request.header.nlmsg_len, 0);
    static char buffer[65536];
    for (bool done = false; !done;) {
        int length = int(recv(fd, buffer, sizeof buffer, 0));
        if (length <= 0)
            break;
        // NLMSG_NEXT also takes the message's size off length, which is how NLMSG_OK knows where
        // the received bytes end.
        for (auto *h = (nlmsghdr *)buffer; NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            auto *m = (ndmsg *)NLMSG_DATA(h);
            // These states belong to neighbours whose link address is known. Incomplete and failed
            // entries are addresses that were asked for and gave no answer.
            if (!(m->ndm_state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT)))
                continue;
            int left = int(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
            for (auto *a = (rtattr *)((char *)m + NLMSG_ALIGN(sizeof(ndmsg))); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
                if (a->rta_type == NDA_DST)
                    answered.insert(ntohl(*(quint32 *)RTA_DATA(a)));
            }
        }
    }
    close(fd);
    return answered;
}

// The same requests from plain sockets: a datagram to port 9 for each
// address on the link, a ping for each behind the router, at 250 a second,
// each address given 1000 ms.
Figures runFloor()
{
    const std::vector<quint32> all = addresses();
    // The datagram itself needs no answer: sending it makes the kernel resolve the address by ARP,
    // and the result is read from the neighbour table.
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(ip("10.71.1.1"));
    bind(udp, (sockaddr *)&local, sizeof local);
    // A ping socket, open only to groups within ping_group_range, which main() widens. The kernel
    // fills in the echo's identifier and checksum, so they stay zero below.
    const int icmp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, IPPROTO_ICMP);
    std::vector<qint64> deadline(all.size(), 0);
    std::set<quint32> answered;
    std::set<quint32> pinged;
    const double cpu = cpuMs();
    QElapsedTimer clock;
    clock.start();
    size_t next = 0;
    // Lets the first pass read the table at once: 0 - (-100) is over 20.
    qint64 lastPoll = -100;
    for (;;) {
        const qint64 now = clock.elapsed();
        // The number of addresses that should have gone out by now. At 250 a second it is 1 at 0
        // ms, 26 at 100 ms and all 508 at 2028 ms; a pass that comes late sends what it missed in
        // one go.
        const size_t due = std::min(all.size(), size_t(1 + now * PacedAddressCheck::DefaultAddressesPerSecond / 1000));
        for (; next < due; ++next) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(all[next]);
            deadline[next] = now + PacedAddressCheck::DefaultBudgetMs;
            if (isLocal(all[next])) {
                to.sin_port = htons(9);
                sendto(udp, "", 1, 0, (sockaddr *)&to, sizeof to);
            } else {
                icmphdr echo{};
                echo.type = ICMP_ECHO;
                echo.un.echo.sequence = htons(quint16(next));
                sendto(icmp, &echo, sizeof echo, 0, (sockaddr *)&to, sizeof to);
                pinged.insert(all[next]);
            }
        }
        char buffer[512];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        while (recvfrom(icmp, buffer, sizeof buffer, 0, (sockaddr *)&from, &fromLength) > 0) {
            if (((icmphdr *)buffer)->type == ICMP_ECHOREPLY)
                answered.insert(ntohl(from.sin_addr.s_addr));
            // recvfrom overwrites the length with the sender's, so it is set back to the full size
            // for each call.
            fromLength = sizeof from;
        }
        if (now - lastPoll >= 20) {
            lastPoll = now;
            for (const quint32 address : answeredNeighbours()) {
                if (isLocal(address))
                    answered.insert(address);
            }
        }
        // The deadline of an unsent address is still 0, so the test for all sent must come first.
        // Deadlines never fall along the list, so the last one covers them all.
        if (next == all.size() && now >= deadline.back())
            break;
        pollfd wait{icmp, POLLIN, 0};
        // Wakes on a ping reply, or after 4 ms, the spacing of addresses at 250 a second, to send
        // the next one. ARP answers do not wake it.
        poll(&wait, 1, 4);
    }
    Figures figures;
    figures.wallMs = clock.nsecsElapsed() / 1e6;
    figures.cpuMs = cpuMs() - cpu;
    for (const quint32 address : answered)
        ++(isLocal(address) ? figures.inUseLocal : figures.inUseRouted);
    close(udp);
    close(icmp);
    return figures;
}

// Needs at least one value, which main() ensures with one run or more. Of an even number it takes
// the upper middle one: the third of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariable("SKERROW_LAB_ROUTER_NS").isEmpty()) {
        std::fprintf(stderr, "run inside the routed lab: tests/lab/netlab.sh --router %s\n", argv[0]);
        return 2;
    }
    // Text that is no number reads as 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // This lab's PC may ping, whatever its group.
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!range.open(QIODevice::WriteOnly) || range.write("0 2147483647") < 0)
        std::fprintf(stderr, "cannot allow ping\n");
    // QFile buffers the write; closing passes it to the kernel before runFloor() opens its ping
    // socket.
    range.close();

    DeviceManager manager;
    FamilyRegistry::addAllFamilies(&manager);
    std::vector<double> checkWall, checkCpu, floorWall, floorCpu;
    std::printf("run  check: wall ms  cpu ms  in use (local/routed)   floor: wall ms  cpu ms  in use (local/routed)\n");
    for (int run = 0; run < runs; ++run) {
        Figures check, floor;
        // Each first in turn, from an empty neighbour table.
        for (int turn = 0; turn < 2; ++turn) {
            flushNeighbours();
            // Run 0 has the check first, run 1 the floor, run 2 the check again, so that neither
            // has the same place in every run.
            if ((run + turn) % 2 == 0)
                check = runCheck(manager);
            else
                floor = runFloor();
        }
        checkWall.push_back(check.wallMs);
        checkCpu.push_back(check.cpuMs);
        floorWall.push_back(floor.wallMs);
        floorCpu.push_back(floor.cpuMs);
        std::printf("%3d  %14.0f %7.1f  %3d/%3d %28.0f %7.1f  %3d/%3d\n", run + 1, check.wallMs, check.cpuMs,
                    check.inUseLocal, check.inUseRouted, floor.wallMs, floor.cpuMs, floor.inUseLocal,
                    floor.inUseRouted);
        std::fflush(stdout);
    }
    std::printf("median wall: check %.0f ms, floor %.0f ms, ratio %.3f\n", median(checkWall), median(floorWall),
                median(checkWall) / median(floorWall));
    std::printf("median cpu: check %.1f ms, floor %.1f ms\n", median(checkCpu), median(floorCpu));
    std::printf("expected in use: 33/101 for the check (the PC's own address counts), 32/101 for the floor\n");
    return 0;
}
