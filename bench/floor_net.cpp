// skerrow-bench-floor: the bare network floor of the benchmarks, plain POSIX
// sockets without Qt. It does only what the machine must do to carry the
// traffic, so the program's figures can be set against it.
//
//   skerrow-bench-floor burst ADDRESS PORT PROBE-HEX EXPECTED RCVBUF
//       Binds a UDP socket to ADDRESS (port 0), asks for a receive buffer of
//       RCVBUF bytes (0: the system's default), broadcasts the probe to
//       255.255.255.255:PORT and counts the datagrams that come back, until
//       EXPECTED have arrived or none has for 2 s (at most 30 s in all).
//
//   skerrow-bench-floor probes
//       Opens one socket per family on every IPv4 address of every up,
//       non-loopback interface and broadcasts that family's probe from it:
//       the sending side of a search, and nothing else.
//
//   skerrow-bench-floor sweep SOURCE PROBES-PER-SECOND EXPECTED WAIT-MS FIRST-LAST...
//       The bare sweeper: one socket per family bound to SOURCE sends each
//       family's probe to every address of the spans FIRST-LAST (dotted
//       addresses), at PROBES-PER-SECOND over all families (each address's
//       four probes together, as the program's four workers send side by
//       side), answers an old-protocol identification reply with the
//       information request to its sender, and counts every other reply,
//       until EXPECTED have come or WAIT-MS have passed since the last probe.
//
// Prints key=value lines; times are CLOCK_MONOTONIC nanoseconds.

#include "ProcessFigures.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> fromHex(const std::string &hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

int broadcastSocket(in_addr address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendBroadcast(int fd, int port, const std::vector<unsigned char> &data)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
        == static_cast<ssize_t>(data.size());
}

int burst(const char *addressText, int port, const std::string &probeHex, long expected, int receiveBuffer)
{
    in_addr address{};
    if (inet_pton(AF_INET, addressText, &address) != 1)
        return 2;
    const int fd = broadcastSocket(address);
    if (fd < 0) {
        std::fprintf(stderr, "skerrow-bench-floor: cannot bind %s: %s\n", addressText, std::strerror(errno));
        return 1;
    }
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int granted = 0;
    socklen_t grantedLength = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength);

    const double cpuBefore = ProcessFigures::cpuMs();
    const std::int64_t sentNs = ProcessFigures::monotonicNs();
    if (!sendBroadcast(fd, port, fromHex(probeHex))) {
        std::fprintf(stderr, "skerrow-bench-floor: cannot send the probe: %s\n", std::strerror(errno));
        return 1;
    }
    long received = 0;
    std::int64_t firstNs = 0;
    std::int64_t lastNs = 0;
    double cpuAtFirst = 0;
    const std::int64_t giveUpNs = sentNs + 30000000000LL;
    std::vector<unsigned char> datagram(65536);
    pollfd readable{fd, POLLIN, 0};
    while (received < expected) {
        const int ready = poll(&readable, 1, 2000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || ProcessFigures::monotonicNs() > giveUpNs)
            break;
        for (;;) {
            const ssize_t got = recv(fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
            if (got < 0)
                break;
            lastNs = ProcessFigures::monotonicNs();
            if (received == 0) {
                firstNs = lastNs;
                cpuAtFirst = ProcessFigures::cpuMs();
            }
            ++received;
        }
    }
    const double cpuAfter = ProcessFigures::cpuMs();
    close(fd);
    std::printf("rcvbuf=%d\nprobe_sent_ns=%lld\nreceived=%ld\nfirst_received_ns=%lld\nlast_received_ns=%lld\n"
                "cpu_ms=%.1f\ncpu_burst_ms=%.1f\npeak_rss_kb=%ld\n",
                granted, static_cast<long long>(sentNs), received, static_cast<long long>(firstNs),
                static_cast<long long>(lastNs), cpuAfter - cpuBefore, received ? cpuAfter - cpuAtFirst : 0.0,
                ProcessFigures::peakRssKb());
    return 0;
}

struct Family
{
    int port;
    const char *probeHex;
};

int probes()
{
    const Family families[] = {
        {30718, "000100f6"},
        {51455, "cdf1000000000009f938a8df"},
        {10001, "4944454e544946593f"}, // IDENTIFY?
        {23, "ff0402fb"},
    };
    const double cpuBefore = ProcessFigures::cpuMs();
    const std::int64_t startNs = ProcessFigures::monotonicNs();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return 1;
    std::vector<int> sockets;
    int sent = 0;
    for (const Family &family : families) {
        const std::vector<unsigned char> probe = fromHex(family.probeHex);
        for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
                continue;
            const in_addr address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr;
            const int fd = broadcastSocket(address);
            if (fd < 0)
                continue;
            sockets.push_back(fd);
            if (sendBroadcast(fd, family.port, probe))
                ++sent;
        }
    }
    const std::int64_t endNs = ProcessFigures::monotonicNs();
    freeifaddrs(list);
    // Replies are not read: this floor is the sending side only.
    for (const int fd : sockets)
        close(fd);
    std::printf("start_ns=%lld\nsockets=%zu\nprobes_sent=%d\nlast_probe_sent_ns=%lld\ncpu_ms=%.1f\n",
                static_cast<long long>(startNs), sockets.size(), sent, static_cast<long long>(endNs),
                ProcessFigures::cpuMs() - cpuBefore);
    return 0;
}

bool parseSpan(const std::string &text, std::uint32_t *first, std::uint32_t *last)
{
    const std::size_t dash = text.find('-');
    in_addr a{};
    in_addr b{};
    if (dash == std::string::npos || inet_pton(AF_INET, text.substr(0, dash).c_str(), &a) != 1
        || inet_pton(AF_INET, text.substr(dash + 1).c_str(), &b) != 1)
        return false;
    *first = ntohl(a.s_addr);
    *last = ntohl(b.s_addr);
    return *first <= *last;
}

bool sendTo(int fd, std::uint32_t address, int port, const std::vector<unsigned char> &data)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(address);
    return sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
        == static_cast<ssize_t>(data.size());
}

int sweep(const char *sourceText, double rate, long expected, long waitMs, int spanCount, char **spans)
{
    const Family families[] = {
        {30718, "000100f6"},
        {51455, "cdf1000000000009f938a8df"},
        {10001, "4944454e544946593f"}, // IDENTIFY?
        {23, "ff0402fb"},
    };
    constexpr int familyCount = 4;
    in_addr source{};
    if (inet_pton(AF_INET, sourceText, &source) != 1 || rate <= 0)
        return 2;
    std::vector<std::uint32_t> targets;
    for (int i = 0; i < spanCount; ++i) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        if (!parseSpan(spans[i], &first, &last))
            return 2;
        for (std::uint64_t a = first; a <= last; ++a)
            targets.push_back(static_cast<std::uint32_t>(a));
    }
    std::vector<std::vector<unsigned char>> probes;
    pollfd fds[familyCount];
    for (int f = 0; f < familyCount; ++f) {
        probes.push_back(fromHex(families[f].probeHex));
        fds[f] = {broadcastSocket(source), POLLIN, 0};
        if (fds[f].fd < 0) {
            std::fprintf(stderr, "skerrow-bench-floor: cannot bind %s: %s\n", sourceText, std::strerror(errno));
            return 1;
        }
    }
    const std::vector<unsigned char> informationRequest = fromHex("000100e2");

    const double cpuBefore = ProcessFigures::cpuMs();
    const std::int64_t startNs = ProcessFigures::monotonicNs();
    // Each address's probes go together, one address every FAMILIES / RATE
    // seconds.
    const double slotNs = 1e9 * familyCount / rate;
    std::size_t next = 0;
    long sent = 0;
    long replies = 0;
    long informationRequests = 0;
    std::int64_t lastProbeNs = 0;
    std::int64_t lastReplyNs = 0;
    std::vector<unsigned char> datagram(65536);
    for (;;) {
        const std::int64_t now = ProcessFigures::monotonicNs();
        while (next < targets.size() && now >= startNs + static_cast<std::int64_t>(slotNs * double(next))) {
            for (int f = 0; f < familyCount; ++f) {
                if (sendTo(fds[f].fd, targets[next], families[f].port, probes[static_cast<std::size_t>(f)]))
                    ++sent;
            }
            lastProbeNs = ProcessFigures::monotonicNs();
            ++next;
        }
        // The sweep is sent whole, as the program sends it, even once every
        // device has answered.
        if (replies >= expected && next >= targets.size())
            break;
        std::int64_t timeoutNs = 0;
        if (next < targets.size())
            timeoutNs = startNs + static_cast<std::int64_t>(slotNs * double(next)) - ProcessFigures::monotonicNs();
        else
            timeoutNs = lastProbeNs + waitMs * 1000000LL - ProcessFigures::monotonicNs();
        if (next >= targets.size() && timeoutNs <= 0)
            break;
        const int ready = poll(fds, familyCount, timeoutNs > 0 ? int(timeoutNs / 1000000 + 1) : 0);
        if (ready < 0 && errno != EINTR)
            break;
        for (int f = 0; f < familyCount; ++f) {
            for (;;) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t got = recvfrom(fds[f].fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr *>(&from), &fromLength);
                if (got < 0)
                    break;
                lastReplyNs = ProcessFigures::monotonicNs();
                if (f == 0 && got == 30 && std::memcmp(datagram.data(), "\x00\x00\x00\xf7", 4) == 0) {
                    if (sendTo(fds[f].fd, ntohl(from.sin_addr.s_addr), families[f].port, informationRequest))
                        ++informationRequests;
                    continue;
                }
                ++replies;
            }
        }
    }
    const double cpuAfter = ProcessFigures::cpuMs();
    for (const pollfd &p : fds)
        close(p.fd);
    std::printf("start_ns=%lld\naddresses=%zu\nprobes_sent=%ld\nlast_probe_sent_ns=%lld\ninformation_requests=%ld\n"
                "received=%ld\nlast_received_ns=%lld\ncpu_ms=%.1f\npeak_rss_kb=%ld\n",
                static_cast<long long>(startNs), targets.size(), sent, static_cast<long long>(lastProbeNs),
                informationRequests, replies, static_cast<long long>(lastReplyNs), cpuAfter - cpuBefore,
                ProcessFigures::peakRssKb());
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: skerrow-bench-floor burst ADDRESS PORT PROBE-HEX EXPECTED RCVBUF | probes\n"
                 "       skerrow-bench-floor sweep SOURCE PROBES-PER-SECOND EXPECTED WAIT-MS FIRST-LAST...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    if (mode == "burst" && argc == 7)
        return burst(argv[2], std::atoi(argv[3]), argv[4], std::atol(argv[5]), std::atoi(argv[6]));
    if (mode == "probes" && argc == 2)
        return probes();
    if (mode == "sweep" && argc > 6)
        return sweep(argv[2], std::atof(argv[3]), std::atol(argv[4]), std::atol(argv[5]), argc - 6, argv + 6);
    return usage();
}
