#include "engine/SweepPlan.h"

#include <QSet>

#include <algorithm>
#include <cmath>

SweepPlan::SweepPlan(const QList<SearchRange> &ranges, const QList<LocalNetworks::Network> &networks,
                     const SourceFor &sourceFor, int probesPerSecond, int families, int rounds, int roundGapMs)
    : m_perFamily(double(std::max(1, probesPerSecond)) / std::max(1, families))
    , m_rounds(std::clamp(rounds, 1, MaxRounds))
    , m_roundGapMs(std::max(0, roundGapMs))
{
    // Only the addresses of an active adapter have sockets to probe from.
    QSet<quint32> ownAddresses;
    for (const LocalNetworks::Network &network : networks)
        ownAddresses.insert(network.address.toIPv4Address());

    // Routes are looked up once per block of 256 addresses: a search of a
    // large range asks the system a few hundred times, not tens of thousands,
    // and routes to parts of a /24 are rare enough to leave to the next
    // entry of the list, which has a block of its own.
    QHash<quint32, quint32> sourceByBlock;
    const auto source = [&](quint32 address) {
        const quint32 block = address >> 8;
        auto found = sourceByBlock.constFind(block);
        if (found == sourceByBlock.constEnd()) {
            quint32 from = sourceFor(address);
            if (!ownAddresses.contains(from))
                from = 0;
            found = sourceByBlock.insert(block, from);
        }
        return found.value();
    };

    for (const SearchRange &searchRange : ranges) {
        if (!searchRange.isValid())
            continue;
        Range range;
        range.text = searchRange.text();
        range.firstTarget = int(m_targets.size());
        const int index = m_ranges.size();
        for (quint64 address = searchRange.first(); address <= searchRange.last(); ++address) {
            const quint32 ip = quint32(address);
            if (m_rangeByAddress.contains(ip)) {
                ++range.earlier;
                continue;
            }
            if (LocalNetworks::contains(networks, QHostAddress(ip))) {
                ++range.local;
                continue;
            }
            const quint32 from = source(ip);
            if (from == 0) {
                ++range.withoutRoute;
                continue;
            }
            m_rangeByAddress.insert(ip, index);
            m_targetByAddress.insert(ip, int(m_targets.size()));
            m_targets.push_back({ip, from});
            ++range.probed;
        }
        range.endTarget = int(m_targets.size());
        m_ranges.append(range);
    }
}

quint32 SweepPlan::sourceOf(quint32 address) const
{
    const int target = m_targetByAddress.value(address, -1);
    return target < 0 ? 0 : m_targets[size_t(target)].source;
}

int SweepPlan::sweepMs() const
{
    return int(std::ceil(double(m_targets.size()) * 1000.0 / m_perFamily));
}

int SweepPlan::allRoundsMs() const
{
    if (m_targets.empty())
        return 0;
    return m_rounds * sweepMs() + (m_rounds - 1) * m_roundGapMs;
}
