// skerrow-bench: the real program, measured from inside. It makes the same
// start as app/main.cpp (application names, window icon, the log file, the
// MainWindow, shown), so every reply takes the program's own path: the
// family worker's sockets and decoder, the "Found" log line, the queued
// signals, MainWindow::InsertResultToTable and the sorted results list, which
// is painted (offscreen). Only watching is added: the list's model signals
// (RowWatch), the log messages on their way to the log file (LogTap) and the
// first frame (FirstFrameStamp).
//
//   skerrow-bench search [LIMIT-S]   waits for the first search to end and the
//                                    list to settle (1 s without a change)
//   skerrow-bench startup            quits 0.5 s after the first frame
//
// Prints key=value lines; times are CLOCK_MONOTONIC nanoseconds. A search
// run that has not settled LIMIT-S seconds (default 90) after the window was
// shown prints what it has, with finished=0, and exits.

#include "FirstFrameStamp.h"
#include "LogTap.h"
#include "ProcessFigures.h"
#include "RowWatch.h"
#include "Watchdog.h"

#include "ui/DeferredIconEngine.h"
#include "ui/MainWindow.h"
#include "services/Logger.h"
#include "engine/DeviceManager.h"
#include "model/BaseDeviceInfo.h"

#include <QApplication>
#include <QSet>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

namespace {

struct Start
{
    std::int64_t mainNs = 0;
    double cpuBeforeWindowMs = 0;
    double cpuShownMs = 0;
    long rssShownKb = 0;
};

void printCommon(const Start &start, const FirstFrameStamp &frame)
{
    std::printf("main_ns=%lld\nshown_ns=%lld\nsearch_started_ns=%lld\nprobes_sent=%d\nlast_probe_sent_ns=%lld\n"
                "found=%d\nfirst_found_ns=%lld\ncpu_window_ms=%.1f\nrss_shown_kb=%ld\n",
                static_cast<long long>(start.mainNs), static_cast<long long>(frame.shownNs()),
                static_cast<long long>(LogTap::searchStartedNs.load()), LogTap::probesSent.load(),
                static_cast<long long>(LogTap::lastProbeSentNs.load()), LogTap::found.load(),
                static_cast<long long>(LogTap::firstFoundNs.load()), start.cpuShownMs - start.cpuBeforeWindowMs,
                start.rssShownKb);
}

void printRows(const Start &start, const RowWatch &rows)
{
    std::printf("rows=%d\nfirst_row_ns=%lld\nlast_row_ns=%lld\ncpu_rows_ms=%.1f\ncpu_burst_ms=%.1f\ncpu_total_ms=%.1f\n"
                "peak_rss_kb=%ld\n",
                rows.rows(), static_cast<long long>(rows.firstRowNs()), static_cast<long long>(rows.lastChangeNs()),
                rows.cpuAtLastChangeMs() > 0 ? rows.cpuAtLastChangeMs() - start.cpuShownMs : 0.0,
                rows.cpuAtLastChangeMs() > 0 ? rows.cpuAtLastChangeMs() - rows.cpuAtFirstRowMs() : 0.0,
                ProcessFigures::cpuMs(), ProcessFigures::peakRssKb());
}

// Rows per family and distinct devices, read back from the records the rows
// hold.
void printContents(const QTreeView *tree)
{
    int perFamily[4] = {0, 0, 0, 0};
    QSet<QString> devices;
    const QAbstractItemModel *model = tree->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const BaseDeviceInfo info = model->index(i, 0).data(Qt::UserRole).value<BaseDeviceInfo>();
        if (info.deviceType >= 0 && info.deviceType < 4)
            ++perFamily[info.deviceType];
        devices.insert(QStringLiteral("%1|%2|%3").arg(info.deviceType).arg(info.ipAddress, info.serialNumber));
    }
    std::printf("rows_old=%d\nrows_new=%d\nrows_torvane=%d\nrows_ostreldevs=%d\ndevices=%d\n", perFamily[0],
                perFamily[1], perFamily[2], perFamily[3], int(devices.size()));
}

} // namespace

int main(int argc, char **argv)
{
    Start start;
    start.mainNs = ProcessFigures::monotonicNs();
    const bool startupOnly = argc > 1 && qstrcmp(argv[1], "startup") == 0;
    const int limitS = argc > 2 ? std::atoi(argv[2]) : 90;

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostrel Engineering"));
    QApplication::setApplicationName(QStringLiteral("Skerrow"));
    QApplication::setWindowIcon(DeferredIconEngine::icon(QStringLiteral(":/branding/res/Logo.ico")));
    Logger::init();
    LogTap::install();
    FirstFrameStamp frame;
    app.installEventFilter(&frame);

    start.cpuBeforeWindowMs = ProcessFigures::cpuMs();
    MainWindow window;
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeResults"));
    RowWatch rows(tree);
    window.show();
    start.cpuShownMs = ProcessFigures::cpuMs();
    start.rssShownKb = ProcessFigures::rssKb();

    if (startupOnly) {
        QObject::connect(&frame, &FirstFrameStamp::shown, &app,
                         [&app] { QTimer::singleShot(500, &app, &QApplication::quit); });
        const int status = QApplication::exec();
        printCommon(start, frame);
        std::fflush(stdout);
        return status;
    }

    Watchdog watchdog(limitS, [&start, &frame, &rows] {
        printCommon(start, frame);
        printRows(start, rows);
    });
    bool ended = false;
    QObject::connect(window.manager(), &DeviceManager::searchEnded, &app, [&ended] { ended = true; });
    QTimer settle;
    settle.setInterval(100);
    QObject::connect(&settle, &QTimer::timeout, &app, [&] {
        const std::int64_t quietNs = ProcessFigures::monotonicNs() - rows.lastChangeNs();
        if (ended && quietNs > 1000000000LL)
            QApplication::quit();
    });
    settle.start();
    const int status = QApplication::exec();
    printCommon(start, frame);
    printRows(start, rows);
    printContents(tree);
    std::printf("finished=1\n");
    std::fflush(stdout);
    return status;
}
