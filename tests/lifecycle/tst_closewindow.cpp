#include "DataHome.h"
#include "Emulator.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "ProcessFigures.h"
#include "SilencedAddress.h"
#include "WindowUser.h"

#include "ui/MainWindow.h"
#include "services/Settings.h"
#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "engine/DeviceManager.h"

#include <QElapsedTimer>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString OstrelAddress = QStringLiteral("10.71.1.130");
const QString TorvaneAddress = QStringLiteral("10.71.1.103");
const QString SocketsClosed = QStringLiteral("All sockets closed and scheduled for deletion.");

// What the window is busy with when it is destroyed.
enum class Moment {
    Searching,
    ConnectionWait,
    ReplyAwaited,
    TorvaneDialog,
    OstrelDevsDialog,
};

} // namespace

Q_DECLARE_METATYPE(Moment)

// The main window destroyed in-process while it is busy, as happens when the
// program's event loop returns: its destructor must end every worker thread
// and return. How long it takes is printed; a hang is the fault.
// The lab's devices answer within milliseconds; a search of two seconds
// leaves them a wide margin on a loaded machine. The eight seconds of a real
// search are the manager's own test's.
constexpr int SearchMs = 2000;

class tst_CloseWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void destructorEndsEveryThread_data();
    void destructorEndsEveryThread();

private:
    DataHome m_dataHome;
};

void tst_CloseWindow::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    Settings::instance();
    // Qt 6 built with libproxy (as Debian's is) asks it in a thread of its own,
    // started at the first proxy query of a socket and kept until the process
    // ends; Qt 5 asks in the caller's thread. Started here, before any thread
    // is counted.
    QNetworkProxyFactory::systemProxyForQuery(
        QNetworkProxyQuery(QUrl(QStringLiteral("http://%1/").arg(OstrelAddress))));
}

void tst_CloseWindow::destructorEndsEveryThread_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QStringList>("devices");
    // The lines the ending threads still log after "Shutdown.", in order.
    QTest::addColumn<QStringList>("afterShutdown");

    const QString ostrel = QStringLiteral("ostreldevs ip=") + OstrelAddress;
    QTest::newRow("during a search") << Moment::Searching << QStringList()
                                     << QStringList{SocketsClosed, SocketsClosed, SocketsClosed, SocketsClosed};
    // The connection is awaited without blocking the worker's thread, which
    // ends at once: the attempt is dropped without a word.
    QTest::newRow("during a TCP connection wait") << Moment::ConnectionWait << QStringList{ostrel} << QStringList();
    QTest::newRow("while config.get awaits its reply")
        << Moment::ReplyAwaited << QStringList{ostrel + QStringLiteral(" tcp=silent")} << QStringList();
    QTest::newRow("with the Torvane dialog open")
        << Moment::TorvaneDialog << QStringList{QStringLiteral("torvane ip=") + TorvaneAddress} << QStringList();
    QTest::newRow("with the OstrelDevs dialog open")
        << Moment::OstrelDevsDialog << QStringList{ostrel} << QStringList();
}

void tst_CloseWindow::destructorEndsEveryThread()
{
    QFETCH(Moment, moment);
    QFETCH(QStringList, devices);
    QFETCH(QStringList, afterShutdown);

    Emulator emulator;
    if (!devices.isEmpty())
        QVERIFY2(emulator.start(devices), qPrintable(emulator.errors()));

    const int threadsBefore = ProcessFigures::now().threads;
    auto messages = std::make_unique<MessageCapture>();
    auto window = std::make_unique<MainWindow>(nullptr, SearchMs);
    // Its first search may end before the window has shown.
    QSignalSpy ended(window->manager(), &DeviceManager::searchEnded);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    WindowUser user(window.get());

    if (moment == Moment::Searching) {
        // Every family has broadcast: each worker holds its sockets.
        QTRY_VERIFY(messages->startingWith(QStringLiteral("Sent ")).size() >= 12);
    } else {
        QVERIFY(!ended.isEmpty() || ended.wait(SearchMs + 30000));
        QVERIFY(user.rows() > 0);
    }

    std::unique_ptr<SilencedAddress> silenced;
    QPointer<QDialog> dialog;
    switch (moment) {
    case Moment::Searching:
        break;
    case Moment::ConnectionWait:
        silenced = std::make_unique<SilencedAddress>(OstrelAddress, QStringLiteral("devA"));
        QVERIFY(silenced->silenced());
        QVERIFY(user.doubleClickRow(OstrelAddress));
        QTRY_VERIFY_WITH_TIMEOUT(SilencedAddress::connectionWaiting(OstrelAddress, 2353), 5000);
        break;
    case Moment::ReplyAwaited:
        QVERIFY(user.doubleClickRow(OstrelAddress));
        QTRY_VERIFY(!emulator.outputStartingWith(QStringLiteral("tcp %1 silent id=4858").arg(OstrelAddress)).isEmpty());
        // The worker logs that it awaits the reply just after sending the
        // request, so the device may have the request first.
        QTRY_VERIFY(!messages->startingWith(QStringLiteral("Config.get request sent to")).isEmpty());
        break;
    case Moment::TorvaneDialog:
        QVERIFY(user.doubleClickRow(TorvaneAddress));
        dialog = ModalWaiter::waitForTopLevel<TorvaneSetupDlg>();
        QVERIFY(dialog);
        break;
    case Moment::OstrelDevsDialog:
        QVERIFY(user.doubleClickRow(OstrelAddress));
        dialog = ModalWaiter::waitForTopLevel<OstrelDevsSetupDlg>();
        QVERIFY(dialog);
        break;
    }

    QElapsedTimer destruction;
    destruction.start();
    window.reset();
    const qint64 destructionMs = destruction.elapsed();
    const QStringList all = messages->messages();
    // Our own lines go to the test's output again.
    messages.reset();
    qInfo("%s: the window's destructor took %lld ms", QTest::currentDataTag(), destructionMs);

    // The dialog went with its window.
    QVERIFY(dialog.isNull());
    // Each worker thread has ended; the system may take a moment to reap it.
    QTRY_COMPARE(ProcessFigures::now().threads, threadsBefore);

    QCOMPARE(all.count(QStringLiteral("Shutdown.")), 1);
    const QStringList after = all.mid(all.indexOf(QStringLiteral("Shutdown.")) + 1);
    QVERIFY2(after.size() == afterShutdown.size(), qPrintable(after.join(QLatin1Char('\n'))));
    for (int i = 0; i < after.size(); ++i)
        QVERIFY2(after.at(i).startsWith(afterShutdown.at(i)), qPrintable(after.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_CloseWindow)
#include "tst_closewindow.moc"
