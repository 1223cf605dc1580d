#include "StallMeter.h"

#include <QTimer>

StallMeter::StallMeter(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &StallMeter::tick);
}

void StallMeter::start()
{
    m_longestGapMs = 0;
    m_ticks = 0;
    m_clock.start();
    m_lastTickMs = 0;
    m_timer->start(TickMs);
}

void StallMeter::stop()
{
    // The time since the last tick counts too: a stall may still be going on.
    tick();
    m_timer->stop();
}

void StallMeter::tick()
{
    const qint64 now = m_clock.elapsed();
    m_longestGapMs = qMax(m_longestGapMs, now - m_lastTickMs);
    m_lastTickMs = now;
    ++m_ticks;
}
