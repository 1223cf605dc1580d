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
//
// The watcher binds with SO_REUSEADDR, as the device emulator does, so both
// hear every broadcast on a shared port.

#include "ProcessFigures.h"

#include <arpa/inet.h>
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
    std::fprintf(stderr, "usage: skerrow-bench-util stamp | watch PORT... | launch FILE COMMAND...\n");
    return 2;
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
    return usage();
}
