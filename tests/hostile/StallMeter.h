#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// Measures how long the GUI thread goes without running its event loop: a
// 10 ms timer in this thread notes the largest gap between two of its ticks.
class StallMeter : public QObject
{
    Q_OBJECT

public:
    static constexpr int TickMs = 10;

    explicit StallMeter(QObject *parent = nullptr);

    void start();
    void stop();

    // The largest gap between two ticks, in milliseconds; a thread that never
    // stalls shows about TickMs.
    qint64 longestGapMs() const { return m_longestGapMs; }
    int ticks() const { return m_ticks; }

private:
    void tick();

    QTimer *m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    qint64 m_longestGapMs = 0;
    int m_ticks = 0;
};
