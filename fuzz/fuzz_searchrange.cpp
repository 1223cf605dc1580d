// Drives the reading of search ranges (what a user types into the range
// editor, writes into settings.ini by hand or passes as --range) with fuzz
// input, and the sweep plan made from what it accepts.
//
// Input: any bytes, taken as UTF-8 text; each line is one entry, as in the
// editor. scripts/fuzz.sh gives libFuzzer the entries' words
// (fuzz_searchrange.dict), without which it seldom writes an accepted entry.
//
// Speed: the plan walks every address of its ranges, and one /16 took some
// ten milliseconds an input; so the plan is made of at most a few entries,
// each cut to its first MaxPlannedPerRange addresses.
#include "FuzzHarness.h"

#include "engine/DottedQuad.h"
#include "engine/SearchRange.h"
#include "engine/SweepPlan.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

using FuzzHarness::check;

namespace {

// A /23 whole; a larger entry's first addresses.
constexpr quint32 MaxPlannedPerRange = 512;
constexpr int MaxPlannedRanges = 3;

bool inBlock(quint32 address, quint32 block, int prefix)
{
    return (address >> (32 - prefix)) == (block >> (32 - prefix));
}

// An address no probe may go to, whatever the reader says.
bool unsearchable(quint32 address)
{
    return inBlock(address, 0x00000000u, 8) || inBlock(address, 0x7F000000u, 8) || inBlock(address, 0xE0000000u, 4)
        || address == 0xFFFFFFFFu;
}

void checkEntry(const QString &line, QList<SearchRange> *accepted)
{
    const SearchRange range = SearchRange::parse(line);
    check(range.text() == line.trimmed(), "the entry keeps its text, without the blanks around it");
    if (!range.isValid()) {
        check(!range.reason().isEmpty(), "a refused entry says why");
        check(range.count() == 0, "a refused entry probes nothing");
        return;
    }
    check(range.reason().isEmpty(), "an accepted entry has no reason");
    check(range.first() <= range.last(), "first address before the last");
    check(range.count() >= 1 && range.count() <= SearchRange::MaxAddresses, "at most 65,536 addresses");
    check(!unsearchable(range.first()) && !unsearchable(range.last()), "no probe to an unsearchable address");
    // Every address between first and last lies outside the unsearchable
    // blocks when both ends do and the range is no larger than the gaps
    // between them: checked on a few inside points.
    const quint32 step = range.count() / 7 + 1;
    for (quint64 a = range.first(); a <= range.last(); a += step)
        check(!unsearchable(quint32(a)), "no probe to an unsearchable address inside");
    // The same addresses written as a span read back the same.
    const SearchRange span =
        SearchRange::parse(DottedQuad::format(range.first()) + QLatin1Char('-') + DottedQuad::format(range.last()));
    check(span.isValid() && span.first() == range.first() && span.last() == range.last(),
          "the addresses written as a span read back alike");
    const SearchRange again = SearchRange::parse(range.text());
    check(again.isValid() && again.first() == range.first() && again.last() == range.last(),
          "the entry's own text reads back alike");
    accepted->append(range);
}

// RANGE, or a span of its first addresses where it is larger than a plan of
// one input may be: read back as a user's entry, which any part of an
// accepted entry must make.
SearchRange planned(const SearchRange &range)
{
    if (range.count() <= MaxPlannedPerRange)
        return range;
    const quint32 last = range.first() + (MaxPlannedPerRange - 1);
    const SearchRange part =
        SearchRange::parse(DottedQuad::format(range.first()) + QLatin1Char('-') + DottedQuad::format(last));
    check(part.isValid() && part.first() == range.first() && part.last() == last,
          "part of an accepted entry is accepted");
    return part;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QList<SearchRange> read;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        checkEntry(line, &read);
    QList<SearchRange> accepted;
    for (int i = 0; i < read.size() && i < MaxPlannedRanges; ++i)
        accepted.append(planned(read.at(i)));

    // Every accepted address is probed once, by the first range holding it;
    // the PC's own network is left to the broadcast, and 10.99.0.0/16 has no
    // route from it.
    const QList<LocalNetworks::Network> pc{{QStringLiteral("lanR"), QHostAddress(QStringLiteral("10.72.0.1")), 24}};
    const quint32 own = QHostAddress(QStringLiteral("10.72.0.1")).toIPv4Address();
    const SweepPlan plan(
        accepted, pc, [own](quint32 address) { return inBlock(address, 0x0A630000u, 16) ? 0 : own; }, 2000, 4);
    for (const SweepPlan::Target &target : plan.targets()) {
        check(!inBlock(target.address, own, 24), "the PC's own network is not swept");
        check(!inBlock(target.address, 0x0A630000u, 16), "an address without a route is not swept");
        check(target.source == own && plan.sourceOf(target.address) == own, "probed from the PC's address");
        check(plan.rangeOf(target.address) >= 0, "a swept address names its range");
        const SearchRange &range = accepted.at(plan.rangeOf(target.address));
        check(range.contains(target.address), "the named range holds the address");
        for (int r = 0; r < plan.rangeOf(target.address); ++r)
            check(!accepted.at(r).contains(target.address), "an address belongs to the first range that holds it");
    }
    check(plan.ranges().size() == accepted.size(), "a plan range for each entry");
    int next = 0;
    for (int r = 0; r < plan.ranges().size(); ++r) {
        const SweepPlan::Range &range = plan.ranges().at(r);
        check(quint64(range.probed) + range.local + range.withoutRoute + range.earlier == accepted.at(r).count(),
              "each address of a range is probed or counted as left out, once");
        // The workers send the targets in order and tell a range swept at its
        // last target.
        check(range.firstTarget == next && range.endTarget - range.firstTarget == int(range.probed),
              "the targets lie range after range");
        for (int t = range.firstTarget; t < range.endTarget; ++t)
            check(plan.rangeOf(plan.targets()[size_t(t)].address) == r, "a range's targets are its own");
        next = range.endTarget;
    }
    check(size_t(next) == plan.targets().size(), "the ranges' counts add up to the targets");
    return 0;
}
