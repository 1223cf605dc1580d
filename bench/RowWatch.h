#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>

class QAbstractItemView;

// Follows the rows of the results list through its model's own signals: how
// many there are, when the first came and when the list last changed (a row
// inserted, or the rows re-sorted). The CPU time is sampled on a 50 ms tick
// after each change, so it lags a change by at most one tick. Readable from
// any thread.
class RowWatch : public QObject
{
    Q_OBJECT

public:
    explicit RowWatch(QAbstractItemView *list, QObject *parent = nullptr);

    int rows() const { return m_rows; }
    std::int64_t firstRowNs() const { return m_firstRowNs; }
    std::int64_t lastChangeNs() const { return m_lastChangeNs; }
    double cpuAtLastChangeMs() const { return m_cpuAtLastChangeMs; }
    // The CPU time just as the first row was listed: what the burst itself
    // costs is measured from here, without the idle time before it.
    double cpuAtFirstRowMs() const { return m_cpuAtFirstRowMs; }

private:
    void changed();
    void tick();

    QTimer m_tick;
    std::atomic<int> m_rows{0};
    std::atomic<std::int64_t> m_firstRowNs{0};
    std::atomic<std::int64_t> m_lastChangeNs{0};
    std::atomic<double> m_cpuAtLastChangeMs{0};
    std::atomic<double> m_cpuAtFirstRowMs{0};
    bool m_dirty = false;
};
