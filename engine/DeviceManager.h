#pragma once

#include "engine/SearchRange.h"
#include "engine/SweepPlan.h"
#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVector>

class BaseDeviceController;
class QTimer;
class QWidget;

// Registry of the family controllers and driver of a search: every search
// lasts its duration (8000 ms in the program) after the latest StartAll, or
// longer when its sweep of the search ranges needs it.
// Only the records of the running search go on to dataReady: one decoded
// for a search that has since been stopped or replaced is dropped.
class DeviceManager : public QObject
{
    Q_OBJECT

public:
    explicit DeviceManager(QObject *parent = nullptr, int searchDurationMs = SearchDurationMs);
    ~DeviceManager() override;

    void AddDevice(BaseDeviceController *controller);
    void StartAll();
    void StopAll();
    BaseDeviceController *GetDevice(DeviceTypes type);
    void SetupDev(QWidget *parent, BaseDeviceInfo info);
    // Sends every family's discovery probe to each of ADDRESSES alone, from
    // the PC address SOURCES names for it (where its route leaves); the
    // answers come as heard(), whether a search runs or not.
    void probeAddresses(const QVector<QHostAddress> &addresses, const QVector<QHostAddress> &sources);

    static constexpr int SearchDurationMs = 8000;
    // The running or last search's duration: the shortest one, or the time
    // its sweep takes and its last reply's wait, if that is longer.
    int searchDuration() const;

    // The networks every search probes address by address beyond the PC's
    // own (see SearchRange). An entry that cannot be searched is left out
    // and logged; the returned texts name each with its reason.
    QStringList setSearchRanges(const QStringList &entries);
    QList<SearchRange> searchRanges() const { return m_ranges; }
    // The sweep's pace, all families together.
    static constexpr int DefaultProbesPerSecond = 2000;
    void setProbesPerSecond(int probesPerSecond);
    int probesPerSecond() const { return m_probesPerSecond; }
    // How long a reply to the last probe of a sweep is waited for.
    static constexpr int SweepReplyWaitMs = 3000;
    // How often a sweep probes an address that has not answered. Behind a
    // link that loses one datagram in twenty each way, one round finds an
    // old-protocol device (two exchanges, four datagrams) with 81 % odds;
    // three miss it once in 160 searches, which among 800 devices raised a
    // false "gone" about once an hour in a watch (two searches without it);
    // four miss it once in 850, about one false "gone" in 30 hours.
    static constexpr int DefaultSweepRounds = 4;
    void setSweepRounds(int rounds);
    int sweepRounds() const { return m_sweepRounds; }
    // The least time between two probes of one address (see SweepPlan);
    // shorter only in the lab, where a reply takes a millisecond.
    void setRoundGapMs(int gapMs);

    // What the running or last search did with each of its ranges.
    struct RangeOutcome
    {
        QString text;
        quint32 probed = 0;
        quint32 local = 0;
        quint32 withoutRoute = 0;
        quint32 earlier = 0;
        int replies = 0;
        // From its first probe to its last, once every family has sent them;
        // -1 before.
        qint64 sweptMs = -1;
        // The most rounds any family's sweep of it took.
        int rounds = 0;
        bool hasNoRoute() const { return probed == 0 && withoutRoute > 0; }
        // "10.20.30.0/24: 254 addresses probed, 3 replies, swept in 0.5 s, 2
        // rounds"
        QString describe() const;
    };
    QVector<RangeOutcome> rangeOutcomes() const;
    // From StartAll until the search's time is up or StopAll.
    bool isSearching() const;
    // The number of the latest search (0 before the first): what a family's
    // records carry while that search runs.
    quint64 currentSearch() const;

Q_SIGNALS:
    void startAll(quint64 search, SweepPlanPtr sweep);
    void stopAll();
    void dataReady(BaseDeviceInfo info);
    // Every record a family decoded, of whatever search or none.
    void heard(BaseDeviceInfo info);
    void searchEnded();

private Q_SLOTS:
    void onGlobalTimeout();
    void onRecord(const BaseDeviceInfo &info, quint64 search);
    void onRangeSwept(quint64 search, int range, qint64 firstMs, qint64 lastMs, int rounds);

private:
    BaseDeviceController *findController(int type) const;
    void stopWorkers();
    SweepPlanPtr planSweep() const;
    void logRanges();

    QList<BaseDeviceController *> m_devices;
    QTimer *m_globalTimer;
    int m_searchDurationMs;
    // Counts StartAll calls: the end of a search that another has replaced
    // is not reported, and its records are not passed on.
    quint64 m_search = 0;
    // The search whose records are passed on; 0 once it has been stopped, or
    // has ended and its workers have handed over their last records.
    quint64 m_listening = 0;
    QList<SearchRange> m_ranges;
    int m_probesPerSecond = DefaultProbesPerSecond;
    int m_sweepRounds = DefaultSweepRounds;
    int m_roundGapMs = SweepPlan::DefaultRoundGapMs;
    int m_currentDurationMs;
    // The running or last search's sweep and what came of it; each range's
    // sweep is done once every family has reported it.
    SweepPlanPtr m_plan;
    QVector<RangeOutcome> m_outcomes;
    QVector<int> m_sweptBy;
    QVector<qint64> m_sweepFirstMs;
    QVector<qint64> m_sweepLastMs;
    QHash<QString, int> m_rangeIndex;
    bool m_rangesLogged = true;
};
