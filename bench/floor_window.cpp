// skerrow-bench-floor-window: the floor of the start-up benchmark. A bare Qt
// Widgets program that shows an empty main window and broadcasts one
// datagram (the new protocol's probe, to port 51455) from ADDRESS.
//
//   skerrow-bench-floor-window ADDRESS [--text]
//
// With --text the window shows one line of text: a window with none never
// loads a font, which any window with a label, a button or a list must.
//
// Prints main_ns and shown_ns (CLOCK_MONOTONIC ns) and quits 0.5 s after the
// first frame.

#include "FirstFrameStamp.h"
#include "ProcessFigures.h"

#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

int main(int argc, char **argv)
{
    const std::int64_t mainNs = ProcessFigures::monotonicNs();
    QApplication app(argc, argv);
    FirstFrameStamp frame;
    app.installEventFilter(&frame);

    QMainWindow window;
    if (argc > 2 && QByteArray(argv[2]) == "--text")
        window.setCentralWidget(new QLabel(QStringLiteral("Search for devices"), &window));
    QUdpSocket socket;
    const QHostAddress address(QString::fromLocal8Bit(argc > 1 ? argv[1] : "0.0.0.0"));
    if (!socket.bind(address, 0)) {
        std::fprintf(stderr, "skerrow-bench-floor-window: cannot bind: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.writeDatagram(QByteArray::fromHex("cdf1000000000009f938a8df"), QHostAddress::Broadcast, 51455);
    window.show();

    QObject::connect(&frame, &FirstFrameStamp::shown, &app,
                     [&app] { QTimer::singleShot(500, &app, &QApplication::quit); });
    const int status = QApplication::exec();
    std::printf("main_ns=%lld\nshown_ns=%lld\n", static_cast<long long>(mainNs),
                static_cast<long long>(frame.shownNs()));
    std::fflush(stdout);
    return status;
}
