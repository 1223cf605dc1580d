#include "Emulator.h"
#include "NetLab.h"
#include "SilencedAddress.h"
#include "SkerrowProcess.h"
#include "XDisplay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString MainTitle = QStringLiteral("Skerrow ver. 1.0.0");
const QString DialogTitle = QStringLiteral("Local area connection properties");
const QString ErrorTitle = QStringLiteral("Error");
// A device of its own on the lab's first link, alone in the list.
const char *const DeviceAddress = "10.71.1.130";
// A hang is the fault; how long a clean exit takes is only printed.
constexpr int ExitBoundMs = 20000;

// What the program is busy with when the user closes it.
enum class Moment {
    Searching,
    ConnectionWait,
    ReplyAwaited,
    SettingsDialog,
    ErrorBox,
};

} // namespace

Q_DECLARE_METATYPE(Moment)

// Closes the built program as a user does, through its main window, while it
// is busy in various ways, and checks that every thread ends and the process
// exits: a hang is the fault. The time from the close to the exit is printed.
class tst_CloseProgram final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exitsPromptly_data();
    void exitsPromptly();

private:
    // Double-clicks the first row of the list, as a user opens a device's settings.
    void openFirstRow(XDisplay::Window window);

    XDisplay m_x;
};

void tst_CloseProgram::initTestCase()
{
    NetLab::require();
    QVERIFY2(QFileInfo(NetLab::builtProgram(QStringLiteral("skerrow"))).isExecutable(),
             "the skerrow program is not built");
    QString error;
    QVERIFY2(m_x.start(&error), qPrintable(error));
}

void tst_CloseProgram::openFirstRow(XDisplay::Window window)
{
    m_x.doubleClick(m_x.geometry(window).topLeft() + SkerrowProcess::FirstRow);
}

void tst_CloseProgram::exitsPromptly_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QString>("device");
    // The log lines that the ending threads may still write after
    // "Shutdown.", in order, by their beginnings.
    QTest::addColumn<QStringList>("afterShutdown");

    const QString device = QStringLiteral("ostreldevs ip=%1").arg(QLatin1String(DeviceAddress));
    const QString closed = QStringLiteral("All sockets closed and scheduled for deletion.");
    QTest::newRow("during a search") << Moment::Searching << QString() << QStringList{closed, closed, closed, closed};
    // The connection is awaited without blocking the worker's thread, which
    // ends at once: the attempt is dropped without a word.
    QTest::newRow("during a TCP connection wait") << Moment::ConnectionWait << device << QStringList();
    QTest::newRow("while config.get awaits its reply")
        << Moment::ReplyAwaited << device + QStringLiteral(" tcp=silent") << QStringList();
    QTest::newRow("with the settings dialog open") << Moment::SettingsDialog << device << QStringList();
    QTest::newRow("with the error box open")
        << Moment::ErrorBox << device + QStringLiteral(" tcp=silent") << QStringList();
}

void tst_CloseProgram::exitsPromptly()
{
    QFETCH(Moment, moment);
    QFETCH(QString, device);
    QFETCH(QStringList, afterShutdown);

    Emulator emulator;
    if (!device.isEmpty())
        QVERIFY2(emulator.start({device}), qPrintable(emulator.errors()));

    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    SkerrowProcess program(dataHome.path(), m_x.name());
    QVERIFY2(program.start(), qPrintable(program.process().errorString()));

    QList<XDisplay::Window> windows;
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = m_x.windowsTitled(MainTitle)).isEmpty() && m_x.isViewable(windows.first()),
                             15000);
    const XDisplay::Window window = windows.first();

    if (moment == Moment::Searching) {
        // Every family has broadcast: each worker holds its sockets.
        QTRY_VERIFY_WITH_TIMEOUT(
            program.logMessages().filter(QRegularExpression(QStringLiteral("^Sent "))).size() >= 12, 10000);
    } else {
        // The device is listed once the first search has ended.
        QTRY_VERIFY_WITH_TIMEOUT(program.logMessages().contains(QStringLiteral("Search ended.")), 20000);
        QVERIFY(!program.logMessages().filter(QRegularExpression(QStringLiteral("^Found "))).isEmpty());
    }

    std::unique_ptr<SilencedAddress> silenced;
    switch (moment) {
    case Moment::Searching:
        break;
    case Moment::ConnectionWait:
        silenced = std::make_unique<SilencedAddress>(QLatin1String(DeviceAddress), QStringLiteral("devA"));
        QVERIFY(silenced->silenced());
        openFirstRow(window);
        QTRY_VERIFY_WITH_TIMEOUT(SilencedAddress::connectionWaiting(QLatin1String(DeviceAddress), 2353), 5000);
        break;
    case Moment::ReplyAwaited:
        openFirstRow(window);
        QTRY_VERIFY_WITH_TIMEOUT(
            !emulator.outputStartingWith(QStringLiteral("tcp %1 silent id=4858").arg(QLatin1String(DeviceAddress)))
                 .isEmpty(),
            5000);
        break;
    case Moment::SettingsDialog:
    case Moment::ErrorBox: {
        openFirstRow(window);
        const QString title = moment == Moment::SettingsDialog ? DialogTitle : ErrorTitle;
        QList<XDisplay::Window> modal;
        QTRY_VERIFY_WITH_TIMEOUT(!(modal = m_x.windowsTitled(title)).isEmpty() && m_x.isViewable(modal.first()), 10000);
        // As on the desktop, the window behind a modal one does not close:
        // the program goes on until the user has closed the modal window.
        // Both requests reach the program in order, so once the modal window
        // has gone, the first request has been dealt with.
        m_x.requestClose(window);
        m_x.requestClose(modal.first());
        QTRY_VERIFY_WITH_TIMEOUT(!m_x.isViewable(modal.first()), 5000);
        QCOMPARE(program.process().state(), QProcess::Running);
        QVERIFY(m_x.isViewable(window));
        break;
    }
    }

    QElapsedTimer sinceClose;
    sinceClose.start();
    m_x.requestClose(window);
    const bool exited = program.process().waitForFinished(ExitBoundMs);
    qInfo("%s: exit %lld ms after the close", QTest::currentDataTag(), sinceClose.elapsed());
    QVERIFY2(exited, "the program did not exit after its window was closed");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);

    const QStringList messages = program.logMessages();
    QCOMPARE(messages.count(QStringLiteral("Shutdown.")), 1);
    const QStringList after = messages.mid(messages.indexOf(QStringLiteral("Shutdown.")) + 1);
    QVERIFY2(after.size() == afterShutdown.size(), qPrintable(after.join(QLatin1Char('\n'))));
    for (int i = 0; i < after.size(); ++i)
        QVERIFY2(after.at(i).startsWith(afterShutdown.at(i)), qPrintable(after.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_CloseProgram)
#include "tst_closeprogram.moc"
