#include "Emulator.h"
#include "NetLab.h"
#include "SkerrowProcess.h"
#include "XDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// The built program as a blind user's screen reader meets it: an
// assistive-technology client over AT-SPI (screenreader.py, next to this
// file) on a private D-Bus session and X server, against emulated devices.
class tst_ScreenReader final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void searchReadAndChangeSettingsByKeyboard();

private:
    QTemporaryDir m_dataHome;
    XDisplay m_display;
    QProcess m_bus;
    Emulator m_emulator;
};

void tst_ScreenReader::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));

    // A session bus of the test's own; the accessibility bus is started on
    // it by D-Bus activation when the program asks for it, with this
    // environment: its registry synthesises the client's keys on this display.
    qputenv("DISPLAY", m_display.name());
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY2(m_bus.waitForStarted(), qPrintable(m_bus.errorString()));
    QDeadlineTimer deadline(10000);
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY2(address.startsWith("unix:"), address.constData());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // Qt speaks AT-SPI only when asked to or when a desktop says a screen
    // reader runs; the test runs on no desktop.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qputenv("NO_AT_BRIDGE", "0");

    QVERIFY2(m_emulator.start({QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 "
                                              "firmware=1.07"),
                               QStringLiteral("old ip=10.71.1.101 serial=OP-1 name=Stage firmware=3.00 "
                                              "mac=00-80-A3-D1-EA-01")}),
             qPrintable(m_emulator.errors()));
}

void tst_ScreenReader::cleanupTestCase()
{
    m_emulator.stop();
    m_bus.terminate();
    m_bus.waitForFinished(5000);
}

void tst_ScreenReader::searchReadAndChangeSettingsByKeyboard()
{
    SkerrowProcess program(m_dataHome.path(), m_display.name());
    QVERIFY(program.start());
    QList<XDisplay::Window> windows;
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = m_display.windowsTitled(QStringLiteral("Skerrow ver. 1.0.0"))).isEmpty()
                                 && m_display.isViewable(windows.first()),
                             20000);
    m_display.giveFocus(windows.first());

    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display.name()));
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's own interpreter, for which python3-gi is built.
    client.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(SKERROW_SCREENREADER_SCRIPT), QStringLiteral("SN42"), QStringLiteral("10.71.1.150"),
                  QStringLiteral("255.255.255.0"), QStringLiteral("10.71.1.1")});
    QVERIFY(client.waitForStarted());
    // The server runs no window manager: the test gives the newest window
    // the keyboard, as one would, and the one below when it closes.
    XDisplay::Window withKeyboard = windows.first();
    QDeadlineTimer deadline(150000);
    while (!client.waitForFinished(100) && !deadline.hasExpired()) {
        XDisplay::Window newest = windows.first();
        for (const QString &title : {QStringLiteral("Search Ranges"), QStringLiteral("Torvane connection settings"),
                                     QStringLiteral("Settings applied")}) {
            for (XDisplay::Window window : m_display.windowsTitled(title)) {
                if (m_display.isViewable(window) && window > newest)
                    newest = window;
            }
        }
        if (newest != withKeyboard) {
            m_display.giveFocus(newest);
            withKeyboard = newest;
        }
    }
    QCOMPARE(client.state(), QProcess::NotRunning);
    const QString output = QString::fromUtf8(client.readAll());
    qInfo().noquote() << output;
    QVERIFY2(client.exitCode() == 0, qPrintable(output));

    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const char *expected :
         {"found push button \"Search\": Start searching for devices (F5)",
          "found push button \"Stop\": Stop search (Esc)", "dialog Search Ranges",
          "read Line 1: Not an address: write a network (10.20.30.0/24), a span (10.20.30.10-10.20.30.200) or one "
          "address.",
          "closed Search Ranges", "columns IP address | Name | Serial number | Firmware version | MAC address",
          "search started", "search ended", "dialog Torvane connection settings", "read the serial number field: SN42",
          "chose Use the following IP address", "typed IP address 10.71.1.150", "typed Subnet mask 255.255.255.0",
          "typed Default gateway 10.71.1.1", "DONE"})
        QVERIFY2(lines.contains(QLatin1String(expected)), expected);
    QVERIFY(output.contains(QStringLiteral("row 10.71.1.103 | Rack")));
    QVERIFY(output.contains(QStringLiteral("row 10.71.1.101 | Stage")));
    QVERIFY(output.contains(QStringLiteral("confirmation Torvane parameters (S/N SN42) updated successfully.")));
    // The device took the new settings, typed part by part.
    QTRY_VERIFY(!m_emulator.outputStartingWith(QStringLiteral("ints SN42 ok")).isEmpty());
    for (const QString &line : m_emulator.outputStartingWith(QStringLiteral("ints SN42 ok")))
        QCOMPARE(line,
                 QStringLiteral("ints SN42 ok 10.71.1.103 ipmode=fixed address=10.71.1.150 "
                                "netmask=255.255.255.0 gateway=10.71.1.1 port=10001"));
}

QTEST_GUILESS_MAIN(tst_ScreenReader)
#include "tst_screenreader.moc"
