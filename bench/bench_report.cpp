// What the handover report costs to write: time, CPU and memory of the PDF
// and the HTML of a site of 1,000 and of 10,000 devices, written as "Save
// Report..." writes them (ReportWriter, in its own thread, through
// SavedFile), and the longest single step of the PDF, which is how long a
// Cancel can wait for the writer's thread to end (the window is told at
// once). No network: it runs anywhere. It prints figures and asserts nothing.
//
//   skerrow-bench-report [--runs N]

#include "ProcessFigures.h"

#include "commissioning/HandoverReport.h"
#include "commissioning/ReportWriter.h"
#include "model/DeviceTypes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// A site as a large one is: devices of the two families whose settings
// change, each with its MAC address, a name and a label from the site file.
HandoverReport site(int devices)
{
    QList<BaseDeviceInfo> records;
    for (int i = 0; i < devices; ++i) {
        BaseDeviceInfo info;
        info.deviceType = i % 2 ? Torvane : OstrelDevs;
        info.serialNumber = QStringLiteral("SN%1").arg(i, 6, 10, QLatin1Char('0'));
        info.macAddress = QStringLiteral("00-1A-2B-%1-%2-%3")
                              .arg(i >> 16, 2, 16, QLatin1Char('0'))
                              .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                              .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                              .toUpper();
        info.ipAddress = QStringLiteral("10.%1.%2.%3").arg(20 + (i >> 16)).arg((i >> 8) & 0xff).arg(i & 0xff);
        info.firmwareVersion = QStringLiteral("2.%1").arg(i % 7);
        info.name = QStringLiteral("Pump station %1").arg(i);
        records.append(info);
    }
    HandoverReport report = HandoverReport::fromSearch(records);
    report.siteName = QStringLiteral("Harbour pumping station");
    report.hostName = QStringLiteral("commissioning-pc");
    report.networks = QStringList{QStringLiteral("10.20.0.1/14 (eth0)")};
    report.setLabels([](const BaseDeviceInfo &record) { return QStringLiteral("Panel ") + record.serialNumber; });
    return report;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Run
{
    double wall = 0;
    double cpu = 0;
    double growth = 0;
    double longestStep = 0;
    qint64 bytes = 0;
    int pages = 0;
    bool saved = false;
};

Run write(const HandoverReport &report, const QString &path)
{
    // The steps' times, from the writer's thread; read once it has ended.
    std::vector<std::int64_t> stamps;
    int pages = 0;
    ReportWriter::setStepHook([&stamps, &pages](HandoverReportPdf::Step step, int, int total) {
        stamps.push_back(ProcessFigures::monotonicNs());
        if (step == HandoverReportPdf::Step::Pages)
            pages = total;
    });
    Run run;
    ReportWriter writer;
    QEventLoop loop;
    QObject::connect(&writer, &ReportWriter::finished, [&run](ReportWriter::Outcome outcome, const QString &) {
        run.saved = outcome == ReportWriter::Outcome::Saved;
    });
    QObject::connect(&writer, &ReportWriter::ended, &loop, &QEventLoop::quit);
    malloc_trim(0);
    resetPeak();
    const long before = ProcessFigures::rssKb();
    const double cpuStart = ProcessFigures::cpuMs();
    const std::int64_t start = ProcessFigures::monotonicNs();
    writer.start(report, path, QLocale(QLocale::English, QLocale::UnitedKingdom));
    loop.exec();
    const std::int64_t end = ProcessFigures::monotonicNs();
    run.wall = double(end - start) / 1e6;
    run.cpu = ProcessFigures::cpuMs() - cpuStart;
    run.growth = double(ProcessFigures::peakRssKb() - before) / 1024.0;
    stamps.insert(stamps.begin(), start);
    stamps.push_back(end);
    for (size_t i = 1; i < stamps.size(); ++i)
        run.longestStep = std::max(run.longestStep, double(stamps[i] - stamps[i - 1]) / 1e6);
    run.bytes = QFileInfo(path).size();
    run.pages = pages;
    ReportWriter::setStepHook({});
    return run;
}

QString figure(std::vector<double> values, int decimals)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 [%2-%3]")
        .arg(values.at(values.size() / 2), 0, 'f', decimals)
        .arg(values.front(), 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

} // namespace

int main(int argc, char **argv)
{
    // The PDF's fonts need a QGuiApplication; offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int runs = 3;
    const QStringList args = QCoreApplication::arguments();
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    if (at > 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());
    QTemporaryDir dir;
    if (!dir.isValid() || !resetPeak()) {
        std::fprintf(stderr,
                     "bench: no temporary folder, or the peak memory cannot be reset (/proc/self/clear_refs)\n");
        return 1;
    }
    // Fonts found and loaded once, as in a program that has shown its window:
    // no part of a report's cost.
    write(site(10), dir.filePath(QStringLiteral("warm.pdf")));

    std::printf("Handover report: each written %d times through ReportWriter, median [min-max]; growth is the peak "
                "resident memory above what the process held before (VmHWM; %.1f MiB before the first); longest "
                "step is the longest time between two of the writer's checks for a cancel\n",
                runs, double(ProcessFigures::rssKb()) / 1024.0);
    std::printf("%-20s %6s %10s %-22s %-22s %-18s %-20s\n", "report", "pages", "bytes", "wall, ms", "CPU, ms",
                "growth, MiB", "longest step, ms");
    for (const int devices : {1000, 10000}) {
        const HandoverReport report = site(devices);
        for (const char *format : {"pdf", "html"}) {
            const QString path = dir.filePath(QStringLiteral("report-%1.%2").arg(devices).arg(format));
            std::vector<double> wall, cpu, growth, longest;
            Run last;
            for (int run = 0; run < runs; ++run) {
                last = write(report, path);
                if (!last.saved) {
                    std::fprintf(stderr, "bench: %s was not saved\n", qPrintable(path));
                    return 1;
                }
                wall.push_back(last.wall);
                cpu.push_back(last.cpu);
                growth.push_back(last.growth);
                longest.push_back(last.longestStep);
            }
            const QString name =
                QStringLiteral("%1 devices, %2").arg(devices).arg(QString::fromLatin1(format).toUpper());
            std::printf("%-20s %6s %10lld %-22s %-22s %-18s %-20s\n", qPrintable(name),
                        last.pages ? qPrintable(QString::number(last.pages)) : "-", static_cast<long long>(last.bytes),
                        qPrintable(figure(wall, 0)), qPrintable(figure(cpu, 0)), qPrintable(figure(growth, 1)),
                        qPrintable(figure(longest, 0)));
            std::fflush(stdout);
        }
    }
    return 0;
}
