#pragma once

#include "engine/LocalNetworks.h"
#include "engine/SearchRange.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

// What one search probes beyond the PC's own networks: every address of the
// search ranges that a broadcast does not reach already, with
// the PC address whose socket probes it (where the routing table sends it
// from), in the order the workers probe them. A lossy link loses a probe or
// its reply now and then, so the sweep goes over the addresses in up to
// rounds() rounds: each after the first probes again, in the same order and
// at the same pace, the addresses that have not answered the family's probe.
// Made in the GUI thread when a search starts; the workers share it
// read-only.
class SweepPlan
{
public:
    struct Range
    {
        QString text;
        // Addresses probed, and those left out: inside one of the PC's own
        // networks (the broadcast asks them), or with no route from an active
        // adapter. An address of two overlapping ranges counts for the first.
        quint32 probed = 0;
        quint32 local = 0;
        quint32 withoutRoute = 0;
        // Addresses an earlier range of the list probes already.
        quint32 earlier = 0;
        // Where its addresses lie in targets().
        int firstTarget = 0;
        int endTarget = 0;
        bool hasNoRoute() const { return probed == 0 && withoutRoute > 0; }
    };
    struct Target
    {
        quint32 address;
        quint32 source;
    };
    // The PC address a datagram to DESTINATION leaves from, 0 for none.
    using SourceFor = std::function<quint32(quint32 destination)>;

    SweepPlan() = default;
    // PROBES_PER_SECOND is the pace of all FAMILIES together.
    SweepPlan(const QList<SearchRange> &ranges, const QList<LocalNetworks::Network> &networks,
              const SourceFor &sourceFor, int probesPerSecond, int families, int rounds = 1,
              int roundGapMs = DefaultRoundGapMs);

    // An address is probed again no sooner than this after its last probe: a
    // reply still on its way is not asked for twice.
    static constexpr int DefaultRoundGapMs = 1000;
    static constexpr int MaxRounds = 20;

    const QVector<Range> &ranges() const { return m_ranges; }
    const std::vector<Target> &targets() const { return m_targets; }
    bool isEmpty() const { return m_targets.empty(); }
    // The range whose sweep probes ADDRESS (an index into ranges()), -1 for
    // none.
    int rangeOf(quint32 address) const { return m_rangeByAddress.value(address, -1); }
    quint32 sourceOf(quint32 address) const;
    // ADDRESS's index in targets(), -1 for none.
    int targetOf(quint32 address) const { return m_targetByAddress.value(address, -1); }
    int rounds() const { return m_rounds; }
    int roundGapMs() const { return m_roundGapMs; }
    // One family's pace, and how long its share of the sweep takes at it.
    double probesPerSecondPerFamily() const { return m_perFamily; }
    int sweepMs() const;
    // The longest all rounds can take: each as long as the first, and the
    // gap before the next.
    int allRoundsMs() const;

private:
    QVector<Range> m_ranges;
    std::vector<Target> m_targets;
    QHash<quint32, int> m_rangeByAddress;
    QHash<quint32, int> m_targetByAddress;
    double m_perFamily = 1;
    int m_rounds = 1;
    int m_roundGapMs = DefaultRoundGapMs;
};

using SweepPlanPtr = std::shared_ptr<const SweepPlan>;

Q_DECLARE_METATYPE(SweepPlanPtr)
