#include "DataHome.h"
#include "Emulator.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "ProcessFigures.h"
#include "WindowUser.h"
#include "WorkerWait.h"

#include "ui/MainWindow.h"
#include "services/Settings.h"
#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

constexpr int Cycles = 200;
const QString SocketsClosed = QStringLiteral("All sockets closed and scheduled for deletion.");

// Two devices of every family, one on each lab link.
const QStringList Devices{
    QStringLiteral("old ip=10.71.1.101"),        QStringLiteral("old ip=192.168.71.101"),
    QStringLiteral("new ip=10.71.1.102"),        QStringLiteral("new ip=192.168.71.102"),
    QStringLiteral("torvane ip=10.71.1.103"),    QStringLiteral("torvane ip=192.168.71.103"),
    QStringLiteral("ostreldevs ip=10.71.1.104"), QStringLiteral("ostreldevs ip=192.168.71.104"),
};

// The lab's devices answer within milliseconds; a search of two seconds
// leaves them a wide margin on a loaded machine. The eight seconds of a real
// search are the manager's own test's.
constexpr int SearchMs = 2000;

enum class Family { Torvane, OstrelDevs };

} // namespace

Q_DECLARE_METATYPE(Family)

// The real window, manager and families against the emulator, used over and
// over: searches and settings dialogs must give back every socket they take.
// Descriptors must return to their count before the run; memory is printed.
class tst_Endurance final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void searchesGiveBackTheirSockets();
    void settingsDialogsGiveBackTheirSockets_data();
    void settingsDialogsGiveBackTheirSockets();

private:
    // One search started and stopped with the window's buttons once every
    // device has answered, until every worker has closed its sockets.
    bool searchUntilListed();
    // A search started by the user that runs to its end.
    bool searchEndingByItself();
    bool socketsClosedOnce();
    // Opens the settings dialog of the device of FAMILY at ADDRESS from its
    // row and cancels it.
    template <typename Dialog> bool openAndCancel(DeviceTypes family, const QString &address);

    DataHome m_dataHome;
    std::unique_ptr<Emulator> m_emulator;
    std::unique_ptr<MessageCapture> m_messages;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowUser> m_user;
    int m_rowsPerSearch = 0;
};

void tst_Endurance::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    Settings::instance();
    m_emulator = std::make_unique<Emulator>();
    QVERIFY2(m_emulator->start(Devices), qPrintable(m_emulator->errors()));
}

void tst_Endurance::init()
{
    // One capture at a time: a capture restores the handler it replaced.
    cleanup();
    m_messages = std::make_unique<MessageCapture>();
    m_window = std::make_unique<MainWindow>(nullptr, SearchMs);
    // The first search, started with the window, may end before the window
    // has shown.
    QSignalSpy firstEnded(m_window->manager(), &DeviceManager::searchEnded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_user = std::make_unique<WindowUser>(m_window.get());
    // It runs to its end: what it lists is what every later search must
    // list. Every device is listed at least once; some more often (lanA
    // carries two PC addresses, and every old-protocol identification reply
    // is followed by an information request on every link).
    QVERIFY(!firstEnded.isEmpty() || firstEnded.wait(SearchMs + 30000));
    QVERIFY(socketsClosedOnce());
    m_rowsPerSearch = m_user->rows();
    QVERIFY2(m_rowsPerSearch >= Devices.size(), qPrintable(QString::number(m_rowsPerSearch)));
}

void tst_Endurance::cleanup()
{
    ModalWaiter::closeAllDialogs();
    m_user.reset();
    m_window.reset();
    m_messages.reset();
}

bool tst_Endurance::socketsClosedOnce()
{
    // Every stop closes the sockets of all four workers, each in its own thread.
    if (QTest::qWaitFor([this] { return m_messages->count(SocketsClosed) == 4; }, 5000))
        return true;
    std::fprintf(stderr, "\"%s\" %d times instead of 4\n", qPrintable(SocketsClosed), m_messages->count(SocketsClosed));
    return false;
}

bool tst_Endurance::searchUntilListed()
{
    // The lines of one search at a time, so that the test's own memory stays flat.
    m_messages->clear();
    const int outputFrom = m_emulator->output().size();
    m_user->click("pushSearch");
    if (!QTest::qWaitFor([this] { return m_user->rows() == m_rowsPerSearch; }, 5000)) {
        // To the test's own output: its messages are being captured.
        std::fprintf(stderr, "the emulator's lines of this search:\n%s\n",
                     qPrintable(m_emulator->output().mid(outputFrom).join(QLatin1Char('\n'))));
        std::fprintf(stderr, "%d rows instead of %d: %s\n", m_user->rows(), m_rowsPerSearch,
                     qPrintable(m_user->addresses().join(QLatin1Char(' '))));
        return false;
    }
    m_user->click("pushStop");
    return socketsClosedOnce();
}

bool tst_Endurance::searchEndingByItself()
{
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    m_messages->clear();
    m_user->click("pushSearch");
    if (!ended.wait(SearchMs + 30000))
        return false;
    return socketsClosedOnce();
}

template <typename Dialog> bool tst_Endurance::openAndCancel(DeviceTypes family, const QString &address)
{
    // The dialog before may be gone while its family's worker still ends the
    // exchange behind it, and would ignore a request made then. A user is
    // never that quick; a test on a busy machine is.
    if (!WorkerWait::untilDone(m_window->manager()->GetDevice(family))) {
        std::fprintf(stderr, "the worker has not handled what it was asked before this dialog\n");
        return false;
    }
    m_messages->clear();
    const int outputFrom = m_emulator->output().size();
    // What the program and the device did tell a request never sent from
    // one that ran into its time-out or failed.
    const auto failed = [&](const char *step) {
        // To the test's own output: its messages are being captured.
        std::fprintf(stderr, "%s; the program's lines of this dialog:\n%s\nthe emulator's:\n%s\n", step,
                     qPrintable(m_messages->messages().join(QLatin1Char('\n'))),
                     qPrintable(m_emulator->output().mid(outputFrom).join(QLatin1Char('\n'))));
        return false;
    };
    if (!m_user->doubleClickRow(address))
        return failed("no row");
    QPointer<Dialog> dialog = ModalWaiter::waitForTopLevel<Dialog>();
    if (!dialog)
        return failed("no dialog");
    auto *buttons = dialog->template findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    // Cancelled dialogs delete themselves.
    if (!QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 5000))
        return failed("dialog not deleted");
    return true;
}

void tst_Endurance::searchesGiveBackTheirSockets()
{
    // Anything made once, on first use, is made before the count is taken.
    QVERIFY(searchUntilListed());
    const ProcessFigures before = ProcessFigures::now();
    const QStringList openBefore = ProcessFigures::descriptorTargets();

    for (int i = 0; i < Cycles; ++i)
        QVERIFY2(searchUntilListed(), qPrintable(QStringLiteral("search %1").arg(i + 1)));
    // A few that run to their end as well.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(searchEndingByItself());
        QCOMPARE(m_user->rows(), m_rowsPerSearch);
    }

    const ProcessFigures after = ProcessFigures::now();
    // Our own lines go to the test's output again.
    m_messages.reset();
    qInfo("before %d searches: %s", Cycles + 2, qPrintable(before.toString()));
    qInfo("after  %d searches: %s", Cycles + 2, qPrintable(after.toString()));
    // The heap grows by what the test itself keeps: every line the emulator printed.
    qint64 recorded = 0;
    const QStringList lines = m_emulator->output();
    for (const QString &line : lines)
        recorded += line.size() * static_cast<qint64>(sizeof(QChar));
    qInfo("the test's record of the emulator's output: %lld lines, %lld kB of text",
          static_cast<long long>(lines.size()), recorded / 1024);
    QVERIFY2(after.descriptors == before.descriptors,
             qPrintable(ProcessFigures::descriptorChange(openBefore, ProcessFigures::descriptorTargets())));
    // Threads of the system libraries come and go; a thread kept per cycle
    // would leave hundreds behind.
    QTRY_VERIFY(ProcessFigures::now().threads <= before.threads);
}

void tst_Endurance::settingsDialogsGiveBackTheirSockets_data()
{
    QTest::addColumn<Family>("family");
    QTest::addColumn<QString>("address");

    // The Torvane dialog opens at once; the OstrelDevs one once the device
    // has answered config.get over TCP.
    QTest::newRow("Torvane") << Family::Torvane << QStringLiteral("10.71.1.103");
    QTest::newRow("OstrelDevs") << Family::OstrelDevs << QStringLiteral("10.71.1.104");
}

void tst_Endurance::settingsDialogsGiveBackTheirSockets()
{
    QFETCH(Family, family);
    QFETCH(QString, address);

    const auto cycle = [&] {
        return family == Family::Torvane ? openAndCancel<TorvaneSetupDlg>(Torvane, address)
                                         : openAndCancel<OstrelDevsSetupDlg>(OstrelDevs, address);
    };
    QVERIFY(cycle());
    const ProcessFigures before = ProcessFigures::now();
    const QStringList openBefore = ProcessFigures::descriptorTargets();

    for (int i = 0; i < Cycles; ++i)
        QVERIFY2(cycle(), qPrintable(QStringLiteral("dialog %1").arg(i + 1)));

    // The last connection to the device may still be closing.
    QTRY_VERIFY2(ProcessFigures::now().descriptors == before.descriptors,
                 qPrintable(ProcessFigures::descriptorChange(openBefore, ProcessFigures::descriptorTargets())));
    const ProcessFigures after = ProcessFigures::now();
    m_messages.reset();
    qInfo("before %d dialogs: %s", Cycles, qPrintable(before.toString()));
    qInfo("after  %d dialogs: %s", Cycles, qPrintable(after.toString()));
    // Threads of the system libraries come and go; a thread kept per cycle
    // would leave hundreds behind.
    QTRY_VERIFY(ProcessFigures::now().threads <= before.threads);
    if (family == Family::OstrelDevs) {
        QCOMPARE(m_emulator->outputStartingWith(QStringLiteral("tcp %1 config.get").arg(address)).size(), Cycles + 1);
    }
}

QTEST_MAIN(tst_Endurance)
#include "tst_endurance.moc"
