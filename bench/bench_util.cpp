// skerrow-bench-util: small plain POSIX helpers of scripts/bench.sh.
//
//   skerrow-bench-util stamp              copies stdin to stdout, each line
//                                         prefixed by the CLOCK_MONOTONIC time
//                                         (ns) at which it was read
//   skerrow-bench-util watch PORT...      devices side: prints one line per
//                                         datagram that reaches 0.0.0.0:PORT
//                                         ("<ns> port=<p> from=<ip> len=<n>
//                                         head=<hex of the first 4 bytes>"),
//                                         after the line "ready"
//   skerrow-bench-util launch FILE CMD... writes the time (ns) to FILE, then
//                                         becomes CMD: the moment a process starts
//   skerrow-bench-util probecount IFACE IDLE-MS
//                                         router side: counts the four
//                                         families' discovery probes sent to
//                                         one address each that cross IFACE
//                                         (as the kernel time-
//                                         stamps them), after the line "ready",
//                                         until none has come for IDLE-MS after
//                                         the first; prints their count, the
//                                         mean rate and the slowest and fastest
//                                         half second
//
// The watcher binds with SO_REUSEADDR, as the device emulator does, so both
// hear every broadcast on a shared port.

#include "ProcessFigures.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int stamp()
{
    std::vector<char> buffer(1 << 16);
    bool lineStart = true;
    std::string out;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Lines that one read returns were all in the pipe by then: the time
        // bounds each of them from above.
        const std::string now = std::to_string(ProcessFigures::monotonicNs()) + ' ';
        out.clear();
        for (ssize_t i = 0; i < got; ++i) {
            if (lineStart)
                out += now;
            out += buffer[static_cast<std::size_t>(i)];
            lineStart = buffer[static_cast<std::size_t>(i)] == '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

int watch(int count, char **ports)
{
    std::vector<pollfd> fds;
    std::vector<int> portOf;
    for (int i = 0; i < count; ++i) {
        const int port = std::atoi(ports[i]);
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const int size = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            std::fprintf(stderr, "skerrow-bench-util: cannot bind UDP port %d: %s\n", port, std::strerror(errno));
            return 1;
        }
        fds.push_back({fd, POLLIN, 0});
        portOf.push_back(port);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<unsigned char> datagram(65536);
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t got = recvfrom(fds[i].fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr *>(&from), &fromLength);
                if (got < 0)
                    break;
                const std::int64_t now = ProcessFigures::monotonicNs();
                char sender[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
                std::string head;
                char hex[3];
                for (ssize_t b = 0; b < got && b < 4; ++b) {
                    std::snprintf(hex, sizeof hex, "%02x", datagram[static_cast<std::size_t>(b)]);
                    head += hex;
                }
                std::printf("%lld port=%d from=%s len=%zd head=%s\n", static_cast<long long>(now), portOf[i], sender,
                            got, head.c_str());
                std::fflush(stdout);
            }
        }
    }
}

int launch(char *file, char **command)
{
    std::FILE *out = std::fopen(file, "w");
    if (!out) {
        std::fprintf(stderr, "skerrow-bench-util: cannot write %s\n", file);
        return 1;
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(ProcessFigures::monotonicNs()));
    std::fclose(out);
    execvp(command[0], command);
    std::fprintf(stderr, "skerrow-bench-util: cannot start %s: %s\n", command[0], std::strerror(errno));
    return 127;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: skerrow-bench-util stamp | watch PORT... | launch FILE COMMAND... | probecount IFACE IDLE-MS\n");
    return 2;
}

// The probes as they go out, by destination port.
bool isProbe(int port, const unsigned char *payload, std::size_t size)
{
    static const std::vector<unsigned char> old{0x00, 0x01, 0x00, 0xF6};
    static const std::vector<unsigned char> fresh{0xCD, 0xF1, 0x00, 0x00, 0x00, 0x00,
                                                  0x00, 0x09, 0xF9, 0x38, 0xA8, 0xDF};
    static const std::vector<unsigned char> torvane{'I', 'D', 'E', 'N', 'T', 'I', 'F', 'Y', '?'};
    static const std::vector<unsigned char> ostrel{0xFF, 0x04, 0x02, 0xFB};
    const std::vector<unsigned char> *probe = nullptr;
    switch (port) {
    case 30718:
        probe = &old;
        break;
    case 51455:
        probe = &fresh;
        break;
    case 10001:
        probe = &torvane;
        break;
    case 23:
        probe = &ostrel;
        break;
    default:
        return false;
    }
    return size == probe->size() && std::equal(probe->begin(), probe->end(), payload);
}

int probecount(const char *iface, long idleMs)
{
    const unsigned index = if_nametoindex(iface);
    const int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (index == 0 || fd < 0) {
        std::fprintf(stderr, "skerrow-bench-util: cannot watch %s: %s\n", iface, std::strerror(errno));
        return 1;
    }
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_IP);
    where.sll_ifindex = static_cast<int>(index);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    const int buffer = 8 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
        std::fprintf(stderr, "skerrow-bench-util: cannot bind to %s: %s\n", iface, std::strerror(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<std::int64_t> times;
    std::vector<unsigned char> packet(65536);
    char control[256];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, times.empty() ? 600000 : int(idleMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        iovec part{packet.data(), packet.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(fd, &message, 0);
        if (got < 20)
            continue;
        const unsigned char *ip = packet.data();
        const std::size_t headerBytes = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
        if ((ip[0] >> 4) != 4 || ip[9] != 17 || static_cast<std::size_t>(got) < headerBytes + 8)
            continue;
        // The broadcasts the PC sends out of every adapter reach the router
        // too, and go no further: only the probes it forwards count.
        if (ip[16] == 0xFF && ip[17] == 0xFF && ip[18] == 0xFF && ip[19] == 0xFF)
            continue;
        const unsigned char *udp = ip + headerBytes;
        const int port = udp[2] << 8 | udp[3];
        if (!isProbe(port, udp + 8, static_cast<std::size_t>(got) - headerBytes - 8))
            continue;
        std::int64_t at = 0;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                at = static_cast<std::int64_t>(stamp.tv_sec) * 1000000000LL + stamp.tv_nsec;
            }
        }
        times.push_back(at);
    }
    close(fd);
    if (times.size() < 2) {
        std::printf("probes=%zu\n", times.size());
        return 0;
    }
    std::sort(times.begin(), times.end());
    const double spanS = double(times.back() - times.front()) / 1e9;
    // The pace in half-second windows over the sweep, its last partial
    // window left out.
    double slowest = 1e18;
    double fastest = 0;
    std::size_t i = 0;
    for (std::int64_t start = times.front(); start + 500000000LL <= times.back(); start += 500000000LL) {
        std::size_t n = 0;
        while (i < times.size() && times[i] < start + 500000000LL) {
            ++n;
            ++i;
        }
        slowest = std::min(slowest, double(n) * 2);
        fastest = std::max(fastest, double(n) * 2);
    }
    // The kernel stamps packets by the wall clock; the other programs of the
    // benchmark print the monotonic one.
    timespec wall{};
    timespec mono{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const std::int64_t offset =
        (static_cast<std::int64_t>(mono.tv_sec) - wall.tv_sec) * 1000000000LL + (mono.tv_nsec - wall.tv_nsec);
    std::printf("probes=%zu\nspan_ms=%.1f\nrate=%.1f\nslowest_half_second=%.0f\nfastest_half_second=%.0f\n"
                "first_probe_ns=%lld\nlast_probe_ns=%lld\n",
                times.size(), spanS * 1000, double(times.size() - 1) / spanS, fastest > 0 ? slowest : 0.0, fastest,
                static_cast<long long>(times.front() + offset), static_cast<long long>(times.back() + offset));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    if (mode == "stamp")
        return stamp();
    if (mode == "watch" && argc > 2)
        return watch(argc - 2, argv + 2);
    if (mode == "launch" && argc > 3)
        return launch(argv[2], argv + 3);
    if (mode == "probecount" && argc == 4)
        return probecount(argv[2], std::atol(argv[3]));
    return usage();
}
