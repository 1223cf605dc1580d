// skerrow-bench-floor-list: the memory floor of the burst benchmark. A bare
// Qt Widgets program that shows a main window holding one plain QTreeWidget
// (five columns, sorted) and fills it with the rows the program lists when N
// emulated new-protocol devices of the burst benchmark answer: the same five
// texts per row, built here from the emulator's device lists
// (scripts/bench.sh, burstLists) instead of received.
//
//   skerrow-bench-floor-list N [BATCH]
//
// The rows come as a burst does: the emulator processes (1000 devices each)
// answer side by side, so their rows interleave, and the list takes them in
// batches of BATCH rows (default 100), one batch per turn of the event loop,
// so that Qt sorts and paints as it goes. 0.5 s after the last batch, when
// the window has painted the full list, it prints rows, rss_shown_kb and
// peak_rss_kb (VmHWM) and quits.

#include "FirstFrameStamp.h"
#include "ProcessFigures.h"

#include <QApplication>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int DevicesPerEmulator = 1000;
constexpr int DevicesPerLine = 250;

// Row INDEX of the burst: the emulator processes answer side by side, so
// rows arrive in turn from each of them.
QTreeWidgetItem *burstRow(int index, int devices)
{
    const int emulators = (devices + DevicesPerEmulator - 1) / DevicesPerEmulator;
    // The last process may have fewer devices; past its end the others go on.
    int line = index % emulators;
    int device = index / emulators;
    const int lastCount = devices - (emulators - 1) * DevicesPerEmulator;
    if (emulators > 1 && device >= lastCount) {
        const int past = index - lastCount * emulators;
        line = past % (emulators - 1);
        device = lastCount + past / (emulators - 1);
    }
    // What the emulator's list lines give each device, as the new protocol's
    // reply carries it and the program writes it out: each process has four
    // lines of 250 devices, line L gives payload_ip 10.77.L.n, name1-name2
    // Bench-L, serial L-n (n counting from 1), the default firmware 1.00, and
    // the MAC address 02-B0-00-LL-00-00 counted up.
    const int lineOfAll = line * 4 + device / DevicesPerLine;
    const int n = device % DevicesPerLine + 1;
    QByteArray mac = QByteArray::fromHex("02B000000000");
    mac[3] = char(lineOfAll);
    mac[5] = char(n - 1);
    auto *item = new QTreeWidgetItem();
    item->setText(0, QStringLiteral("10.77.%1.%2").arg(lineOfAll).arg(n));
    item->setText(1, QStringLiteral("Bench-%1").arg(lineOfAll));
    item->setText(2, QStringLiteral("%1-%2").arg(lineOfAll).arg(n));
    item->setText(3, QStringLiteral("1.00"));
    item->setText(4, QString::fromLatin1(mac.toHex('-').toUpper()));
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    const int devices = argc > 1 ? std::atoi(argv[1]) : 0;
    const int batch = argc > 2 ? std::atoi(argv[2]) : 100;
    if (devices <= 0 || batch <= 0) {
        std::fprintf(stderr, "usage: skerrow-bench-floor-list N [BATCH]\n");
        return 2;
    }

    QApplication app(argc, argv);
    FirstFrameStamp frame;
    app.installEventFilter(&frame);

    QMainWindow window;
    auto *list = new QTreeWidget(&window);
    list->setHeaderLabels({QStringLiteral("IP address"), QStringLiteral("Name"), QStringLiteral("Serial number"),
                           QStringLiteral("Firmware version"), QStringLiteral("MAC address")});
    list->setSortingEnabled(true);
    window.setCentralWidget(list);
    window.show();

    long rssShownKb = 0;
    int added = 0;
    QTimer feed;
    feed.setInterval(0);
    QObject::connect(&feed, &QTimer::timeout, &app, [&] {
        for (int i = 0; i < batch && added < devices; ++i, ++added)
            list->addTopLevelItem(burstRow(added, devices));
        if (added == devices) {
            feed.stop();
            QTimer::singleShot(500, &app, &QApplication::quit);
        }
    });
    // As in the burst benchmark, the rows come once the window is shown and idle.
    QObject::connect(&frame, &FirstFrameStamp::shown, &app, [&] {
        rssShownKb = ProcessFigures::rssKb();
        feed.start();
    });

    const int status = QApplication::exec();
    std::printf("rows=%d\nrss_shown_kb=%ld\npeak_rss_kb=%ld\n", list->topLevelItemCount(), rssShownKb,
                ProcessFigures::peakRssKb());
    std::fflush(stdout);
    return status;
}
