#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends a benchmark run whose GUI thread does not come back in time (a list
// that cannot keep up): after LIMIT seconds it calls report from its own
// thread, prints finished=0 and ends the process at once. The report may
// read only what is safe from another thread. Destroying the watchdog in
// time disarms it.
class Watchdog
{
public:
    Watchdog(int limitS, std::function<void()> report);
    ~Watchdog();

    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    void run(int limitS);

    std::function<void()> m_report;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_disarmed = false;
    std::thread m_thread;
};
