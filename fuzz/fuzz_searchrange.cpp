// Drives the reading of search ranges (what a user types into the range
// editor, writes into settings.ini by hand or passes as --range) with fuzz
// input, and the sweep plan made from what it accepts.
//
// Input: any bytes, taken as UTF-8 text; each line is one entry, as in the
// editor.
#include "FuzzHarness.h"

#include "engine/DottedQuad.h"
#include "engine/SearchRange.h"
#include "engine/SweepPlan.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

using FuzzHarness::check;

namespace {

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QList<SearchRange> accepted;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        checkEntry(line, &accepted);
    // A plan of at most a few entries' worth, so that one input stays quick.
    while (accepted.size() > 3)
        accepted.removeLast();

    // Every accepted address is probed once, by the first range holding it;
    // the PC's own network is left to the broadcast.
    const QList<LocalNetworks::Network> pc{{QStringLiteral("lanR"), QHostAddress(QStringLiteral("10.72.0.1")), 24}};
    const quint32 own = QHostAddress(QStringLiteral("10.72.0.1")).toIPv4Address();
    const SweepPlan plan(
        accepted, pc, [own](quint32) { return own; }, 2000, 4);
    quint64 expected = 0;
    for (const SweepPlan::Target &target : plan.targets()) {
        check(!inBlock(target.address, own, 24), "the PC's own network is not swept");
        check(plan.rangeOf(target.address) >= 0, "a swept address names its range");
        const SearchRange &range = accepted.at(plan.rangeOf(target.address));
        check(range.contains(target.address), "the named range holds the address");
        for (int r = 0; r < plan.rangeOf(target.address); ++r)
            check(!accepted.at(r).contains(target.address), "an address belongs to the first range that holds it");
    }
    for (const SweepPlan::Range &range : plan.ranges())
        expected += range.probed;
    check(expected == plan.targets().size(), "the ranges' counts add up to the targets");
    return 0;
}
