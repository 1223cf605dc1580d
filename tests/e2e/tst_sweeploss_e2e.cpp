#include "Emulator.h"
#include "NetLab.h"

#include "services/FamilyRegistry.h"
#include "engine/DeviceManager.h"
#include "model/BaseDeviceInfo.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// A device of each family on each of the first four routed subnets.
QStringList devices()
{
    QStringList lines;
    for (int n = 1; n <= 4; ++n) {
        lines << QStringLiteral("old        ip=10.73.%1.20 serial=OP-%1 name=Floor%1").arg(n)
              << QStringLiteral("new        ip=10.73.%1.21 name1=Mixer serial=NP%1").arg(n)
              << QStringLiteral("torvane    ip=10.73.%1.22 serial=TV%1").arg(n)
              << QStringLiteral("ostreldevs ip=10.73.%1.23 name=Floor%1").arg(n);
    }
    return lines;
}

// The old protocol needs four datagrams to cross the router (its probe, the
// reply, the information request and its reply), the others two: its
// devices are the likeliest to be missed by a round.
constexpr int DatagramsPerFind = 4;
// Rounds enough that a search misses one of the 16 devices with odds below
// one in 10^9 at the lab's loss (checked in initTestCase).
constexpr int Rounds = 15;

} // namespace

// A search through a router that loses datagrams at random, each way
// (netlab.sh --loss): the sweep's rounds find every device all the same.
class tst_SweepLossE2E final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyDeviceIsFoundDespiteLoss();
};

void tst_SweepLossE2E::initTestCase()
{
    NetLab::requireRouted();
    const int loss = qEnvironmentVariableIntValue("SKERROW_LAB_LOSS");
    QVERIFY2(loss > 0 && loss <= 10, "the lab's router must lose from 1 to 10 % of datagrams (netlab.sh --loss)");
    const double findsInOneRound = std::pow(1.0 - loss / 100.0, DatagramsPerFind);
    const double missed = devices().size() * std::pow(1.0 - findsInOneRound, Rounds);
    QVERIFY2(missed < 1e-9, qPrintable(QStringLiteral("odds of a miss: %1").arg(missed)));
}

void tst_SweepLossE2E::everyDeviceIsFoundDespiteLoss()
{
    Emulator emulator;
    QVERIFY2(emulator.start(devices()), qPrintable(emulator.errors()));
    DeviceManager manager(nullptr, 2000);
    FamilyRegistry::addAllFamilies(&manager);
    manager.setSweepRounds(Rounds);
    // In the lab a reply takes a millisecond: a short gap between two probes
    // of one address keeps the test short. A reply later than that only
    // makes its device listed twice, which this test allows.
    manager.setRoundGapMs(200);
    manager.setProbesPerSecond(8000);
    QStringList ranges;
    for (int n = 1; n <= 4; ++n)
        ranges.append(QStringLiteral("10.73.%1.16/28").arg(n));
    QVERIFY(manager.setSearchRanges(ranges).isEmpty());

    QSet<QString> found;
    connect(&manager, &DeviceManager::dataReady, this, [&found](const BaseDeviceInfo &info) {
        found.insert(QStringLiteral("%1 %2").arg(info.deviceType).arg(info.ipAddress));
    });
    QSignalSpy ended(&manager, &DeviceManager::searchEnded);
    manager.StartAll();
    QVERIFY(ended.wait(manager.searchDuration() + 30000));

    QSet<QString> expected;
    for (int n = 1; n <= 4; ++n) {
        for (int type = 0; type < 4; ++type)
            expected.insert(QStringLiteral("%1 10.73.%2.%3").arg(type).arg(n).arg(20 + type));
    }
    QStringList missing = (expected - found).values();
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));

#ifndef Q_OS_WIN
    // The router did lose datagrams: its rule counted them.
    QProcess nft;
    nft.start(QStringLiteral("ip"),
              {QStringLiteral("netns"), QStringLiteral("exec"), NetLab::routerNamespace(), QStringLiteral("nft"),
               QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("ip"), QStringLiteral("sklab")});
    QVERIFY2(nft.waitForFinished(30000), qPrintable(nft.errorString()));
    const QString rules = QString::fromUtf8(nft.readAllStandardOutput());
    const QRegularExpression dropped(QStringLiteral("counter packets (\\d+) bytes \\d+ drop"));
    const QRegularExpressionMatch match = dropped.match(rules);
    QVERIFY2(match.hasMatch() && match.captured(1).toInt() > 0, qPrintable(rules));
#endif
}

QTEST_MAIN(tst_SweepLossE2E)
#include "tst_sweeploss_e2e.moc"
