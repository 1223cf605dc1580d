/*
 * Asks the kernel for the process's own time, CPU use and memory. Nothing is kept between calls,
 * so callers take differences themselves.
 */
#include "ProcessFigures.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ProcessFigures {

namespace {
long statusKb(const char *key)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, status)) {
        // The colon makes the whole name match, not just its beginning. strtol skips the blanks
        // and stops at the unit: "VmRSS:   1234 kB" gives 1234. Without a match, -1 remains.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::strtol(line + keyLength + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}
} // namespace

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened first, so that the product is computed in 64 bits.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long peakRssKb()
{
    return statusKb("VmHWM");
}

long rssKb()
{
    return statusKb("VmRSS");
}

} // namespace ProcessFigures
