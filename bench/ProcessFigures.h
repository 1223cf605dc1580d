#pragma once

#include <cstdint>

// What every benchmark program reads about itself. Plain C++ and POSIX, so
// that the bare floor programs use the very same clock and counters as the
// programs they are compared with.
namespace ProcessFigures {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of a lab run,
// whichever namespace it runs in.
std::int64_t monotonicNs();

// User plus system CPU time of the whole process (all threads), in ms.
double cpuMs();

// Peak and current resident memory (VmHWM, VmRSS), in KiB; -1 if unknown.
long peakRssKb();
long rssKb();

} // namespace ProcessFigures
