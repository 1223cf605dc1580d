/*
 * Checks how a search text becomes a SearchRange and how several ranges become one SweepPlan. The
 * accepted and refused tables go through SearchRange::parse() and test its bounds or its reason.
 * The plan tests combine parsed ranges with the PC's networks and a function that answers for the
 * routing table, then compare targets, counts per range and durations. Addresses are plain numbers
 * with the first octet highest, so adding 256 leads to the same host in the next /24.
 */
#include "engine/DottedQuad.h"
#include "engine/SearchRange.h"
#include "engine/SweepPlan.h"

#include <QTest>

#include <algorithm>

namespace {
// Ends the whole run on a bad literal. QVERIFY is no use here, because it returns without a value
// and this function has to return one.
quint32 ip(const char *text)
{
    quint32 value = 0;
    if (!DottedQuad::parse(QString::fromLatin1(text), &value))
        qFatal("bad address in the test: %s", text);
    return value;
}

// The reasons are sentences for the user; a row names the word that tells
// them apart.
QString reasonOf(const QString &text)
{
    return SearchRange::parse(text).reason();
}
} // namespace

class tst_SearchRange final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void plan_data();
    void plan();
    void planKeepsRangesApart();
    void planRounds_data();
    void planRounds();
};

void tst_SearchRange::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("/24 without network and broadcast") << "10.20.30.0/24"
                                                       << "10.20.30.1"
                                                       << "10.20.30.254"
                                                       << "10.20.30.0/24";
    // The bounds come from the masked network, while text() keeps the 77 as it was typed.
    QTest::newRow("host bits ignored") << "10.20.30.77/24"
                                       << "10.20.30.1"
                                       << "10.20.30.254"
                                       << "10.20.30.77/24";
    // 65,536 addresses less the network and broadcast address leave 65,534.
    QTest::newRow("/16: 65,534 addresses") << "10.20.0.0/16"
                                           << "10.20.0.1"
                                           << "10.20.255.254"
                                           << "10.20.0.0/16";
    QTest::newRow("/30") << "192.168.5.8/30"
                         << "192.168.5.9"
                         << "192.168.5.10"
                         << "192.168.5.8/30";
    // A /31 has no address to spare for network and broadcast, so both ends stay in the range. The
    // same holds for the single address of a /32.
    QTest::newRow("/31 whole") << "192.168.5.8/31"
                               << "192.168.5.8"
                               << "192.168.5.9"
                               << "192.168.5.8/31";
    QTest::newRow("/32 whole") << "192.168.5.8/32"
                               << "192.168.5.8"
                               << "192.168.5.8"
                               << "192.168.5.8/32";
    QTest::newRow("span") << "10.20.30.10-10.20.30.200"
                          << "10.20.30.10"
                          << "10.20.30.200"
                          << "10.20.30.10-10.20.30.200";
    QTest::newRow("span of one") << "10.1.1.1-10.1.1.1"
                                 << "10.1.1.1"
                                 << "10.1.1.1"
                                 << "10.1.1.1-10.1.1.1";
    QTest::newRow("span across a /24 border") << "10.1.1.250-10.1.2.5"
                                              << "10.1.1.250"
                                              << "10.1.2.5"
                                              << "10.1.1.250-10.1.2.5";
    // 256 * 256 addresses, exactly the most that is allowed. A span keeps both of its ends, even
    // where they end in 0 or 255.
    QTest::newRow("span of exactly 65,536") << "10.2.0.0-10.2.255.255"
                                            << "10.2.0.0"
                                            << "10.2.255.255"
                                            << "10.2.0.0-10.2.255.255";
    QTest::newRow("one address") << "172.16.4.4"
                                 << "172.16.4.4"
                                 << "172.16.4.4"
                                 << "172.16.4.4";
    // Blanks at the ends are cut from text(), those around the dash stay in it, and neither kind
    // changes the bounds.
    QTest::newRow("blanks around and inside") << "  10.0.0.1 -  10.0.0.9\t"
                                              << "10.0.0.1"
                                              << "10.0.0.9"
                                              << "10.0.0.1 -  10.0.0.9";
    QTest::newRow("blanks around the slash") << " 10.9.9.0 / 24 "
                                             << "10.9.9.1"
                                             << "10.9.9.254"
                                             << "10.9.9.0 / 24";
    // 010 must be read as 10; as an octal number it would be 8.
    QTest::newRow("leading zeros are decimal") << "010.001.002.010"
                                               << "10.1.2.10"
                                               << "10.1.2.10"
                                               << "010.001.002.010";
    QTest::newRow("last before multicast") << "223.255.255.0/24"
                                           << "223.255.255.1"
                                           << "223.255.255.254"
                                           << "223.255.255.0/24";
    QTest::newRow("first after 0.0.0.0/8") << "1.0.0.0/24"
                                           << "1.0.0.1"
                                           << "1.0.0.254"
                                           << "1.0.0.0/24";
    QTest::newRow("network below the broadcast") << "255.255.255.0/24"
                                                 << "255.255.255.1"
                                                 << "255.255.255.254"
                                                 << "255.255.255.0/24";
}

void tst_SearchRange::accepted()
{
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, trimmed);
    const SearchRange range = SearchRange::parse(text);
    QVERIFY2(range.isValid(), qPrintable(range.reason()));
    QCOMPARE(DottedQuad::format(range.first()), first);
    QCOMPARE(DottedQuad::format(range.last()), last);
    // Both ends count, so a range of one address has a count of 1.
    QCOMPARE(range.count(), range.last() - range.first() + 1);
    QCOMPARE(range.text(), trimmed);
    QVERIFY(range.contains(range.first()) && range.contains(range.last()));
    QVERIFY(range.first() == 0 || !range.contains(range.first() - 1));
}

void tst_SearchRange::refused_data()
{
    QTest::addColumn<QString>("text");
    // A word of the reason, so that each row shows which reason it gets.
    QTest::addColumn<QString>("word");

    QTest::newRow("empty") << ""
                           << "Empty";
    QTest::newRow("blanks") << "   "
                            << "Empty";
    QTest::newRow("junk") << "printer"
                          << "Not an address";
    QTest::newRow("octet over 255") << "10.1.2.300"
                                    << "Not an address";
    QTest::newRow("three octets") << "10.1.2"
                                  << "Not an address";
    QTest::newRow("five octets") << "10.1.2.3.4"
                                 << "Not an address";
    QTest::newRow("host name") << "devices.example"
                               << "Not an address";
    QTest::newRow("IPv6") << "fd00::1/64"
                          << "Not an address";
    QTest::newRow("prefix not a number") << "10.0.0.0/x"
                                         << "Not an address";
    // Converting "+24" to a number could well give 24, so the sign has to be refused in its own
    // right.
    QTest::newRow("prefix with a sign") << "10.0.0.0/+24"
                                        << "Not an address";
    QTest::newRow("no prefix after the slash") << "10.0.0.0/"
                                               << "Not an address";
    // Well-formed text with a number beyond 32, so it gets a reason of its own and not the one for
    // unreadable text.
    QTest::newRow("prefix 33") << "10.0.0.0/33"
                               << "prefix";
    QTest::newRow("negative prefix") << "10.0.0.0/-1"
                                     << "Not an address";
    QTest::newRow("span and prefix") << "10.0.0.1-10.0.0.5/24"
                                     << "Not an address";
    QTest::newRow("half a span") << "10.0.0.1-"
                                 << "Not an address";
    QTest::newRow("two dashes") << "10.0.0.1--10.0.0.5"
                                << "Not an address";
    QTest::newRow("span backwards") << "10.20.30.200-10.20.30.10"
                                    << "backwards";
    // A /15 holds 131,072 addresses, twice the limit.
    QTest::newRow("/15") << "10.20.0.0/15"
                         << "65,536";
    QTest::newRow("/8") << "10.0.0.0/8"
                        << "65,536";
    QTest::newRow("span of 65,537") << "10.2.0.0-10.3.0.0"
                                    << "65,536";
    QTest::newRow("whole internet") << "1.0.0.0-223.0.0.0"
                                    << "65,536";
    QTest::newRow("multicast address") << "239.1.2.3"
                                       << "Multicast";
    QTest::newRow("multicast network") << "224.0.0.0/4"
                                       << "Multicast";
    // Only the last address is multicast, so looking at the first one alone would let this span
    // through.
    QTest::newRow("span into multicast") << "223.255.255.250-224.0.0.3"
                                         << "Multicast";
    QTest::newRow("loopback address") << "127.0.0.1"
                                      << "Loopback";
    QTest::newRow("loopback network") << "127.0.0.0/8"
                                      << "Loopback";
    QTest::newRow("span into loopback") << "126.255.255.200-127.0.0.2"
                                        << "Loopback";
    QTest::newRow("this network") << "0.0.0.0"
                                  << "0.0.0.0/8";
    QTest::newRow("this network's block") << "0.1.2.0/24"
                                          << "0.0.0.0/8";
    QTest::newRow("limited broadcast") << "255.255.255.255"
                                       << "255.255.255.255";
    QTest::newRow("span to the broadcast") << "255.255.255.250-255.255.255.255"
                                           << "255.255.255.255";
}

void tst_SearchRange::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    const SearchRange range = SearchRange::parse(text);
    QVERIFY(!range.isValid());
    // The case is ignored so that a row's word may stand at the start of the sentence or inside
    // it.
    QVERIFY2(range.reason().contains(word, Qt::CaseInsensitive), qPrintable(range.reason()));
    QCOMPARE(range.count(), 0u);
    // A refused range contains nothing. Zero is asked for as well, because bounds left at 0 would
    // otherwise seem to hold it.
    QVERIFY(!range.contains(0) && !range.contains(ip("10.20.30.40")));
    QCOMPARE(reasonOf(text), range.reason());
}

void tst_SearchRange::plan_data()
{
    QTest::addColumn<QStringList>("entries");
    // The PC's networks: "address/prefix" each.
    QTest::addColumn<QStringList>("networks");
    // Blocks of 256 the routing table has no route to, as their first address.
    QTest::addColumn<QStringList>("unrouted");
    QTest::addColumn<QStringList>("targets");
    // Per range: probed, local, without a route, in an earlier range.
    QTest::addColumn<QList<QVector<int>>>("counts");

    const QStringList pc{QStringLiteral("10.72.0.1/24")};
    QTest::newRow("one span") << QStringList{"10.73.1.10-10.73.1.12"} << pc << QStringList{}
                              << QStringList{"10.73.1.10", "10.73.1.11", "10.73.1.12"}
                              << QList<QVector<int>>{{3, 0, 0, 0}};
    // The second range covers .11 to .13. Two of these already belong to the first range and count
    // as earlier, which leaves .13 as its only probe.
    QTest::newRow("overlap probed once, for the first range")
        << QStringList{"10.73.1.10-10.73.1.12", "10.73.1.11-10.73.1.13"} << pc << QStringList{}
        << QStringList{"10.73.1.10", "10.73.1.11", "10.73.1.12", "10.73.1.13"}
        << QList<QVector<int>>{{3, 0, 0, 0}, {1, 0, 0, 2}};
    // The /30 gives .9 and .10, so the second range has nothing left to probe but still keeps its
    // entry in the plan.
    QTest::newRow("a range inside another")
        << QStringList{"10.73.1.8/30", "10.73.1.9"} << pc << QStringList{} << QStringList{"10.73.1.9", "10.73.1.10"}
        << QList<QVector<int>>{{2, 0, 0, 0}, {0, 0, 0, 1}};
    QTest::newRow("the PC's own network is left to the broadcast")
        << QStringList{"10.72.0.250-10.72.1.2"} << pc << QStringList{}
        << QStringList{"10.72.1.0", "10.72.1.1", "10.72.1.2"} << QList<QVector<int>>{{3, 6, 0, 0}};
    QTest::newRow("no route") << QStringList{"10.99.0.0/30", "10.73.2.1"} << pc << QStringList{"10.99.0.0"}
                              << QStringList{"10.73.2.1"} << QList<QVector<int>>{{0, 0, 2, 0}, {1, 0, 0, 0}};
    // The span crosses a block border: .3.254 and .3.255 have a route, .4.0 and .4.1 have none.
    // One range can therefore hold both kinds.
    QTest::newRow("route taken per block of 256")
        << QStringList{"10.73.3.254-10.73.4.1"} << pc << QStringList{"10.73.4.0"}
        << QStringList{"10.73.3.254", "10.73.3.255"} << QList<QVector<int>>{{2, 0, 2, 0}};
    QTest::newRow("no ranges") << QStringList{} << pc << QStringList{} << QStringList{} << QList<QVector<int>>{};
    // The refused entry gets no place in plan.ranges(), so the positions there count valid ranges
    // and may differ from those in the list passed in.
    QTest::newRow("a wrong entry is skipped") << QStringList{"10.73.1.300", "10.73.1.1"} << pc << QStringList{}
                                              << QStringList{"10.73.1.1"} << QList<QVector<int>>{{1, 0, 0, 0}};
}

void tst_SearchRange::plan()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, networks);
    QFETCH(QStringList, unrouted);
    QFETCH(QStringList, targets);
    QFETCH(QList<QVector<int>>, counts);

    QList<SearchRange> ranges;
    for (const QString &entry : entries)
        ranges.append(SearchRange::parse(entry));
    QList<LocalNetworks::Network> pc;
    for (const QString &network : networks) {
        const QStringList parts = network.split(QLatin1Char('/'));
        pc.append({QStringLiteral("lanR"), QHostAddress(parts.at(0)), parts.at(1).toInt()});
    }
    // Needs at least one network in the row, as first() must not be called on an empty list. The
    // address serves as the source for every routed destination.
    const quint32 source = pc.first().address.toIPv4Address();
    QList<quint32> asked;
    const auto sourceFor = [&](quint32 destination) {
        asked.append(destination);
        return unrouted.contains(DottedQuad::format(destination & 0xFFFFFF00u)) ? 0u : source;
    };

    const SweepPlan plan(ranges, pc, sourceFor, 2000, 4);
    QStringList planned;
    for (const SweepPlan::Target &target : plan.targets()) {
        planned.append(DottedQuad::format(target.address));
        QCOMPARE(target.source, source);
        QCOMPARE(plan.sourceOf(target.address), source);
        QVERIFY(plan.rangeOf(target.address) >= 0);
    }
    QCOMPARE(planned, targets);
    // Comes before the loop, which uses the same index for both lists.
    QCOMPARE(plan.ranges().size(), counts.size());
    for (int i = 0; i < counts.size(); ++i) {
        const SweepPlan::Range &range = plan.ranges().at(i);
        QCOMPARE(QVector<int>({int(range.probed), int(range.local), int(range.withoutRoute), int(range.earlier)}),
                 counts.at(i));
        // True only if nothing is probed and a route was lacking. A range with two probes and two
        // addresses without a route does not qualify, nor does one that an earlier range covers.
        QCOMPARE(range.hasNoRoute(), range.probed == 0 && range.withoutRoute > 0);
        // endTarget is one past the range's last target, so the targets of a range lie side by
        // side in the plan and an empty range has equal ends.
        QCOMPARE(range.endTarget - range.firstTarget, int(range.probed));
    }
    // One question to the routing table per block of 256 addresses.
    std::sort(asked.begin(), asked.end());
    // Once sorted, two questions about the same block would be neighbours, and the shift by 8
    // drops the last octet for the comparison. With no or one question the loop does not run.
    for (int i = 1; i < asked.size(); ++i)
        QVERIFY(asked.at(i) >> 8 != asked.at(i - 1) >> 8);
    // The PC's own address is never a target in these rows: -1 stands for no range and 0 for no
    // source.
    QCOMPARE(plan.rangeOf(ip("10.72.0.1")), -1);
    QCOMPARE(plan.sourceOf(ip("10.72.0.1")), 0u);
    // 2000 / 4, from the last two arguments of the plan above.
    QCOMPARE(plan.probesPerSecondPerFamily(), 500.0);
}

void tst_SearchRange::planKeepsRangesApart()
{
    // Eight routed /24 networks at the usual pace: their 2,032 probes per
    // family take a little over four seconds, so the search keeps its time.
    QList<SearchRange> ranges;
    for (int n = 1; n <= 8; ++n)
        ranges.append(SearchRange::parse(QStringLiteral("10.73.%1.0/24").arg(n)));
    const QList<LocalNetworks::Network> pc{{QStringLiteral("lanR"), QHostAddress(QStringLiteral("10.72.0.1")), 24}};
    const SweepPlan plan(
        ranges, pc, [](quint32) { return ip("10.72.0.1"); }, 2000, 4);
    // 8 * 254 hosts. At 2000 / 4 = 500 probes a second they take 4,064 ms.
    QCOMPARE(int(plan.targets().size()), 2032);
    QCOMPARE(plan.sweepMs(), 4064);
    // Each range starts where the one before ends. For n = 2 the first target is number 508 and
    // its address is 10.73.3.1.
    for (int n = 0; n < 8; ++n) {
        const SweepPlan::Range &range = plan.ranges().at(n);
        QCOMPARE(range.firstTarget, n * 254);
        QCOMPARE(plan.rangeOf(ip("10.73.1.1") + quint32(n) * 256), n);
        QCOMPARE(plan.targets()[size_t(range.firstTarget)].address, ip("10.73.1.1") + quint32(n) * 256);
    }
    // The network and broadcast address of a /24 are not in its range, so they belong to none,
    // although addresses on either side do.
    QCOMPARE(plan.rangeOf(ip("10.73.1.0")), -1);
    QCOMPARE(plan.rangeOf(ip("10.73.1.255")), -1);
    // Targets count from 0 and the first network takes 0 to 253, so the second network's first
    // host is number 254.
    QCOMPARE(plan.targetOf(ip("10.73.2.1")), 254);
    QCOMPARE(plan.targetOf(ip("10.73.1.0")), -1);
    // One round by default.
    QCOMPARE(plan.rounds(), 1);
    QCOMPARE(plan.allRoundsMs(), 4064);
}

void tst_SearchRange::planRounds_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("rounds");
    // The longest three rounds of 254 probes at 1000 a second can take: each
    // round as long as the first, and a gap before each later one.
    QTest::addColumn<int>("allRoundsMs");
    // 762 ms of probing and 2,000 ms of gaps make 2,762 ms.
    QTest::newRow("three") << 3 << 1000 << 3 << 3 * 254 + 2 * 1000;
    QTest::newRow("one: no gap") << 1 << 1000 << 1 << 254;
    // A count below one is raised to one, so the gap of 1,000 ms never comes into play.
    QTest::newRow("none is one") << 0 << 1000 << 1 << 254;
    // The count is cut to MaxRounds, and the duration must follow the cut value and not the 1000
    // asked for.
    QTest::newRow("too many: the most") << 1000 << 10 << SweepPlan::MaxRounds
                                        << SweepPlan::MaxRounds * 254 + (SweepPlan::MaxRounds - 1) * 10;
    // The gap counts as 0, giving 508 ms. Taking the -5 as it is would make the total 503 ms.
    QTest::newRow("negative gap is none") << 2 << -5 << 2 << 2 * 254;
}

void tst_SearchRange::planRounds()
{
    QFETCH(int, asked);
    QFETCH(int, gapMs);
    QFETCH(int, rounds);
    QFETCH(int, allRoundsMs);
    const QList<LocalNetworks::Network> pc{{QStringLiteral("lanR"), QHostAddress(QStringLiteral("10.72.0.1")), 24}};
    // 4000 / 4 gives 1000 probes a second, so the 254 hosts of the /24 take one millisecond each
    // and a round lasts 254 ms.
    const SweepPlan plan(
        {SearchRange::parse(QStringLiteral("10.73.1.0/24"))}, pc, [](quint32) { return ip("10.72.0.1"); }, 4000, 4,
        asked, gapMs);
    QCOMPARE(plan.rounds(), rounds);
    QCOMPARE(plan.allRoundsMs(), allRoundsMs);
    // Nothing to sweep takes no time, however many rounds.
    const SweepPlan empty(
        {}, pc, [](quint32) { return ip("10.72.0.1"); }, 4000, 4, asked, gapMs);
    // The gaps must vanish too: with three rounds asked, they alone would add 2,000 ms to an empty
    // plan.
    QCOMPARE(empty.allRoundsMs(), 0);
}

QTEST_GUILESS_MAIN(tst_SearchRange)

#include "tst_searchrange.moc"
