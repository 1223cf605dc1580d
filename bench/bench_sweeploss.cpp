// What a lossy link costs a search of routed subnets, and what the program
// costs between searches. Run by bench/sweeploss.sh inside the network lab
// (tests/lab/netlab.sh --loss N), with the device emulator in the lab's
// devices namespace; prints figures, asserts nothing.
//
//   skerrow-bench-sweeploss found DEVICES SEARCHES ROUNDS...
//       For each ROUNDS (sweep rounds), SEARCHES searches of the eight routed
//       /24 subnets at the usual pace: the share of the devices of the list
//       DEVICES found by each, and their mean, least and most.
//   skerrow-bench-sweeploss idle DEVICES SECONDS
//       One search, then the process's CPU time and wake-ups over SECONDS
//       of idling; then a Torvane settings command between searches, and
//       SECONDS of idling again.

#include "ProcessFigures.h"

#include "services/FamilyRegistry.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "model/AddressAssignment.h"
#include "model/DeviceTypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

QString emulatorPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/devemu/skerrow-devemu");
}

// The addresses of the list's devices of each family, "TYPE IP".
QSet<QString> expectedDevices(const QString &devices)
{
    QSet<QString> expected;
    QFile file(devices);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return expected;
    const QStringList families{"old", "new", "torvane", "ostreldevs"};
    const QRegularExpression ipKey(QStringLiteral("\\bip=(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpression countKey(QStringLiteral("\\bcount=(\\d+)"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        const int type = families.indexOf(line.section(QLatin1Char(' '), 0, 0));
        const QRegularExpressionMatch ip = ipKey.match(line);
        if (type < 0 || !ip.hasMatch())
            continue;
        const QRegularExpressionMatch count = countKey.match(line);
        const int n = count.hasMatch() ? count.captured(1).toInt() : 1;
        const quint32 first = ip.captured(1).toUInt() << 24 | ip.captured(2).toUInt() << 16
            | ip.captured(3).toUInt() << 8 | ip.captured(4).toUInt();
        for (int i = 0; i < n; ++i)
            expected.insert(QStringLiteral("%1 %2").arg(type).arg(QHostAddress(first + quint32(i)).toString()));
    }
    return expected;
}

bool startEmulator(QProcess &emulator, const QString &devices)
{
    emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    emulator.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), qEnvironmentVariable("SKERROW_LAB_DEV_NS"),
                    emulatorPath(), devices});
    QElapsedTimer waited;
    waited.start();
    QByteArray seen;
    while (waited.elapsed() < 30000) {
        if (!emulator.waitForReadyRead(1000) && emulator.state() != QProcess::Running)
            return false;
        seen += emulator.readAllStandardOutput();
        if (seen.contains("ready\n")) {
            // The emulator's lines are not needed; they must not fill a pipe.
            QObject::connect(&emulator, &QProcess::readyReadStandardOutput, &emulator,
                             [&emulator] { emulator.readAllStandardOutput(); });
            return true;
        }
    }
    return false;
}

QStringList routedSubnets()
{
    QStringList subnets;
    for (int n = 1; n <= 8; ++n)
        subnets.append(QStringLiteral("10.73.%1.0/24").arg(n));
    return subnets;
}

// One whole search: the "TYPE IP" of every record it listed.
QSet<QString> search(DeviceManager &manager)
{
    QSet<QString> found;
    QEventLoop loop;
    const auto onRecord =
        QObject::connect(&manager, &DeviceManager::dataReady, &loop, [&found](const BaseDeviceInfo &info) {
            found.insert(QStringLiteral("%1 %2").arg(info.deviceType).arg(info.ipAddress));
        });
    QObject::connect(&manager, &DeviceManager::searchEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(manager.searchDuration() + 600000, &loop, &QEventLoop::quit);
    manager.StartAll();
    loop.exec();
    QObject::disconnect(onRecord);
    return found;
}

int found(const QString &devices, int searches, const QList<int> &roundsList)
{
    const QSet<QString> expected = expectedDevices(devices);
    if (expected.isEmpty()) {
        std::fprintf(stderr, "no devices in %s\n", qPrintable(devices));
        return 2;
    }
    std::printf("loss_percent_each_way=%s devices=%d searches=%d\n",
                qPrintable(qEnvironmentVariable("SKERROW_LAB_LOSS")), int(expected.size()), searches);
    for (const int rounds : roundsList) {
        DeviceManager manager;
        FamilyRegistry::addAllFamilies(&manager);
        manager.setSearchRanges(routedSubnets());
        manager.setSweepRounds(rounds);
        double sum = 0;
        double least = 1;
        double most = 0;
        QStringList shares;
        for (int i = 0; i < searches; ++i) {
            const QSet<QString> listed = search(manager);
            const double share = double((listed & expected).size()) / double(expected.size());
            sum += share;
            least = std::min(least, share);
            most = std::max(most, share);
            shares.append(QString::number(share * 100, 'f', 2));
            std::fflush(stdout);
        }
        std::printf("rounds=%d search_ms=%d found_percent_mean=%.3f found_percent_least=%.2f found_percent_most=%.2f "
                    "found_percent_each=%s\n",
                    rounds, manager.searchDuration(), sum * 100 / searches, least * 100, most * 100,
                    qPrintable(shares.join(QLatin1Char(','))));
        std::fflush(stdout);
    }
    return 0;
}

// Voluntary context switches of the whole process: how often its threads
// went to sleep, so about how often they woke.
long wakeUps()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

void idleFor(int seconds, const char *after)
{
    // The workers' last hand-offs and the sockets' deletion settle first.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpuBefore = ProcessFigures::cpuMs();
    const long wakesBefore = wakeUps();
    const std::int64_t before = ProcessFigures::monotonicNs();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = ProcessFigures::cpuMs() - cpuBefore;
    const long wakes = wakeUps() - wakesBefore;
    const double wallMs = double(ProcessFigures::monotonicNs() - before) / 1e6;
    std::printf("after=%s idle_s=%.1f idle_cpu_ms=%.1f idle_cpu_percent_of_one_core=%.4f "
                "idle_wakeups_per_s=%.2f\n",
                after, wallMs / 1000, cpu, cpu * 100 / wallMs, double(wakes) * 1000 / wallMs);
    std::fflush(stdout);
}

int idle(int seconds)
{
    DeviceManager manager;
    FamilyRegistry::addAllFamilies(&manager);
    manager.setSearchRanges({QStringLiteral("10.73.1.0/24")});
    BaseDeviceInfo torvane;
    const auto keepTorvane =
        QObject::connect(&manager, &DeviceManager::dataReady, &manager, [&torvane](const BaseDeviceInfo &info) {
            if (info.deviceType == Torvane)
                torvane = info;
        });
    const int listed = int(search(manager).size());
    QObject::disconnect(keepTorvane);
    std::printf("search_listed=%d\n", listed);
    idleFor(seconds, "search");

    // A settings command between searches opens the family's sockets, which
    // stay open for its confirmation.
    BaseDeviceController *controller = manager.GetDevice(Torvane);
    if (torvane.deviceType != Torvane || !controller) {
        std::fprintf(stderr, "no Torvane device found\n");
        return 3;
    }
    QEventLoop confirmed;
    bool success = false;
    QObject::connect(controller, &BaseDeviceController::assignmentEnded, &confirmed, [&](quint64, bool ok) {
        success = ok;
        confirmed.quit();
    });
    QTimer::singleShot(30000, &confirmed, &QEventLoop::quit);
    AddressAssignment assignment;
    assignment.automatic = true;
    controller->assignAddress(1, torvane, assignment);
    confirmed.exec();
    std::printf("settings_confirmed=%d\n", success ? 1 : 0);
    idleFor(seconds, "settings_command");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The program's log lines (one per probe and per device) are no figure.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args.at(1) != QLatin1String("found") && args.at(1) != QLatin1String("idle"))) {
        std::fprintf(stderr,
                     "usage: skerrow-bench-sweeploss found DEVICES SEARCHES ROUNDS...\n"
                     "       skerrow-bench-sweeploss idle DEVICES SECONDS\n");
        return 2;
    }
    QProcess emulator;
    if (!startEmulator(emulator, args.at(2))) {
        std::fprintf(stderr, "the device emulator did not start\n");
        return 3;
    }
    int status = 0;
    if (args.at(1) == QLatin1String("idle")) {
        status = idle(args.at(3).toInt());
    } else {
        QList<int> rounds;
        for (int i = 4; i < args.size(); ++i)
            rounds.append(args.at(i).toInt());
        status = found(args.at(2), args.at(3).toInt(), rounds);
    }
    emulator.terminate();
    emulator.waitForFinished(5000);
    return status;
}
