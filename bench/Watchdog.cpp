/*
 * A second thread waits for either the destructor's signal or the time limit.
 */
#include "Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

Watchdog::Watchdog(int limitS, std::function<void()> report)
    : m_report(std::move(report))
    , m_thread(&Watchdog::run, this, limitS)
{
}

Watchdog::~Watchdog()
{
    {
        // Set under the lock, so the thread cannot miss it between its test and its wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_disarmed = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Watchdog::run(int limitS)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_for(lock, std::chrono::seconds(limitS), [this] { return m_disarmed; }))
        return;
    m_report();
    std::printf("finished=0\n");
    std::fflush(stdout);
    std::_Exit(0);
}
