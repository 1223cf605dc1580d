#include "TestProbeController.h"
#include "TestProbeWorker.h"

#include "MessageCapture.h"
#include "NetLab.h"

#include "engine/DeviceManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString closedLine = QStringLiteral("All sockets closed and scheduled for deletion.");
// Qt's default coarse timers may fire up to 5 % early, and the clocks round
// to the millisecond: 10 % leaves room for both.
constexpr int earliestEnd = DeviceManager::SearchDurationMs * 90 / 100;

// Counts every thread of the process, not just the manager's, so callers compare it with an
// earlier count. Returns -1 when the file can't be opened or has no such line.
int threadsOfThisProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The label is 8 characters long: "Threads:\t5" leaves "\t5", which is trimmed to 5.
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// Threads of earlier tests may still be leaving the process: wait until the
// count holds still.
int settledThreadCount()
{
    int last = threadsOfThisProcess();
    // Five equal readings in a row, 20 ms apart, end the loop, and a change starts the count
    // again: 4, 3, 3, 3, 3, 3, 3 returns 3. qWait keeps the event loop running, so pending
    // deletions go on meanwhile.
    for (int same = 0; same < 5;) {
        QTest::qWait(20);
        const int now = threadsOfThisProcess();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}
} // namespace

// QtTest runs the private slots in the order they are declared, initTestCase first. A slot ending
// in _data supplies the rows for the slot of the same name.
class tst_DeviceManager final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void searchEndsByItself();
    void laterStartAllExtendsTheSearch();
    void stopAllEndsWithoutSearchEnded();
    void recordsOfTheLastMomentComeBeforeTheEnd();
    void replacedSearchReportsNoEnd();
    void recordsOfAStoppedOrReplacedSearchAreDropped_data();
    void recordsOfAStoppedOrReplacedSearchAreDropped();
    void setupDevRoutesByFamily_data();
    void setupDevRoutesByFamily();
    void nullControllerStartsNoThread();
    void destroyingDuringASearchEndsEveryThread();
};

void tst_DeviceManager::initTestCase()
{
    NetLab::require();
}

void tst_DeviceManager::searchEndsByItself()
{
    MessageCapture capture;
    DeviceManager manager;
    manager.AddDevice(new TestProbeController(0));
    QSignalSpy ended(&manager, &DeviceManager::searchEnded);
    QElapsedTimer clock;
    clock.start();
    manager.StartAll();
    QVERIFY(ended.wait(DeviceManager::SearchDurationMs + 30000));
    QVERIFY2(clock.elapsed() >= earliestEnd, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ended.size(), 1);

    const QStringList log = capture.messages();
    const int started = log.indexOf(QStringLiteral("Search started."));
    const int endedAt = log.indexOf(QStringLiteral("Search ended."));
    QVERIFY(started >= 0);
    QVERIFY(endedAt > started);
    QCOMPARE(log.value(endedAt + 1), QStringLiteral("Search stoped."));
    // The workers were stopped before searchEnded went out.
    QTRY_COMPARE(capture.count(closedLine), 1);
}

void tst_DeviceManager::laterStartAllExtendsTheSearch()
{
    // A shorter search than the program's: what counts is where it restarts.
    const int searchMs = 2000;
    DeviceManager manager(nullptr, searchMs);
    auto *controller = new TestProbeController(0);
    manager.AddDevice(controller);
    QSignalSpy prepared(controller, &TestProbeController::socketsPrepared);
    QSignalSpy ended(&manager, &DeviceManager::searchEnded);

    manager.StartAll();
    QTest::qWait(searchMs / 2);
    QElapsedTimer clock;
    clock.start();
    manager.StartAll();
    QVERIFY(ended.wait(searchMs + 30000));
    // Not restarted, the search would end half its time from here; restarted,
    // its whole time, less the 5 % a coarse timer may fire early.
    QVERIFY2(clock.elapsed() >= searchMs * 80 / 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ended.size(), 1);
    // Every family broadcast again on fresh sockets.
    QCOMPARE(prepared.size(), 2);
}

void tst_DeviceManager::stopAllEndsWithoutSearchEnded()
{
    MessageCapture capture;
    const int searchMs = 1000;
    DeviceManager manager(nullptr, searchMs);
    manager.AddDevice(new TestProbeController(0));
    QSignalSpy ended(&manager, &DeviceManager::searchEnded);
    manager.StartAll();
    manager.StopAll();
    // StopAll logs this before it returns, so no wait is needed. The sockets are closed in the
    // worker's thread, so that line is polled for.
    QCOMPARE(capture.count(QStringLiteral("Search stoped.")), 1);
    QTRY_COMPARE(capture.count(closedLine), 1);
    // Here the wait has to run out. Its 2500 ms go well past the 1000 ms search, so a timer left
    // running by StopAll would show up.
    QVERIFY(!ended.wait(searchMs + 1500));
    QCOMPARE(capture.count(QStringLiteral("Search ended.")), 0);
}

void tst_DeviceManager::recordsOfTheLastMomentComeBeforeTheEnd()
{
    // A worker busy when the search's time runs out reports a record before
    // it handles the stop: whoever prints the search's result at its end
    // (the scan command) must have that record by then.
    MessageCapture capture;
    const int searchMs = 500;
    DeviceManager manager(nullptr, searchMs);
    auto *controller = new TestProbeController(7);
    manager.AddDevice(controller);
    QStringList events;
    connect(&manager, &DeviceManager::dataReady, this, [&events](const BaseDeviceInfo &info) { events << info.name; });
    connect(&manager, &DeviceManager::searchEnded, this, [&events] { events << QStringLiteral("(end)"); });
    manager.StartAll();

    // The worker releases busy once it is inside the call and then sleeps on hold until the test
    // lets it go. Everything between the two happens while the worker can't handle any other
    // event.
    QSemaphore busy;
    QSemaphore hold;
    TestProbeWorker *worker = controller->worker();
    // The worker is the context object, so the queued call runs in its thread, behind whatever is
    // already waiting there.
    QMetaObject::invokeMethod(
        worker,
        [&busy, &hold, worker] {
            busy.release();
            hold.acquire();
            BaseDeviceInfo info;
            info.deviceType = 7;
            info.name = QStringLiteral("last moment");
            Q_EMIT worker->dataReady(info);
        },
        Qt::QueuedConnection);
    QVERIFY(busy.tryAcquire(1, 5000));
    // The search's time runs out while the worker is still busy.
    QTRY_COMPARE(capture.count(QStringLiteral("Search ended.")), 1);
    // The log line appears when the time runs out, but the signal waits for the worker. Releasing
    // the worker only after the line puts its record between the two.
    hold.release();

    QTRY_VERIFY(events.contains(QStringLiteral("(end)")));
    QVERIFY2(events.contains(QStringLiteral("last moment")), qPrintable(events.join(QLatin1Char(','))));
    // Both texts go into one list, so their positions show the order of arrival.
    QCOMPARE(events.last(), QStringLiteral("(end)"));
    QCOMPARE(events.count(QStringLiteral("(end)")), 1);
}

void tst_DeviceManager::replacedSearchReportsNoEnd()
{
    // A search started while the last one's end waits for a busy worker
    // replaces it: only the new search's end is reported.
    MessageCapture capture;
    const int searchMs = 500;
    DeviceManager manager(nullptr, searchMs);
    auto *controller = new TestProbeController(7);
    manager.AddDevice(controller);
    QSignalSpy ended(&manager, &DeviceManager::searchEnded);
    manager.StartAll();

    QSemaphore busy;
    QSemaphore hold;
    QMetaObject::invokeMethod(
        controller->worker(),
        [&busy, &hold] {
            busy.release();
            hold.acquire();
        },
        Qt::QueuedConnection);
    QVERIFY(busy.tryAcquire(1, 5000));
    QTRY_COMPARE(capture.count(QStringLiteral("Search ended.")), 1);
    QCOMPARE(ended.count(), 0);
    QElapsedTimer clock;
    clock.start();
    manager.StartAll();
    hold.release();

    QVERIFY(ended.wait(searchMs + 30000));
    // The first search's end would come as soon as the worker is let go; the
    // new one's comes by the manager's timer, which as a coarse timer may
    // fire up to 5 % early, a millisecond more as the clocks round.
    QVERIFY2(clock.elapsed() >= searchMs * 80 / 100, qPrintable(QString::number(clock.elapsed())));
    // The worker answers in order: the first search's end would have come
    // before the second's.
    QCOMPARE(ended.count(), 1);
}

void tst_DeviceManager::recordsOfAStoppedOrReplacedSearchAreDropped_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("stopped") << false;
    QTest::newRow("replaced by a new search") << true;
}

void tst_DeviceManager::recordsOfAStoppedOrReplacedSearchAreDropped()
{
    QFETCH(bool, replaced);

    // The worker decodes a reply of the first search after the user has
    // stopped it or started the next: that record is not passed on. A record
    // the worker decodes once it has begun the next search is.
    DeviceManager manager;
    auto *controller = new TestProbeController(7);
    manager.AddDevice(controller);
    QStringList names;
    connect(&manager, &DeviceManager::dataReady, this, [&names](const BaseDeviceInfo &info) { names << info.name; });
    QSignalSpy prepared(controller, &TestProbeController::socketsPrepared);
    manager.StartAll();
    // Waits until the worker has begun the first search, so the records below belong to a running
    // search.
    QTRY_COMPARE(prepared.size(), 1);

    TestProbeWorker *worker = controller->worker();
    // Called from lambdas that run in the worker's thread, so the record is emitted there, as a
    // decoded reply would be.
    const auto decode = [worker](const QString &name) {
        BaseDeviceInfo info;
        info.deviceType = 7;
        info.name = name;
        Q_EMIT worker->dataReady(info);
    };
    QSemaphore busy;
    QSemaphore hold;
    QMetaObject::invokeMethod(
        worker,
        [&busy, &hold, &decode] {
            decode(QStringLiteral("before"));
            busy.release();
            hold.acquire();
            decode(QStringLiteral("late"));
        },
        Qt::QueuedConnection);
    // tryAcquire blocks without running the event loop. "before" was emitted ahead of the stop but
    // is not yet delivered when StopAll runs, and it has to be dropped just like "late".
    QVERIFY(busy.tryAcquire(1, 5000));
    manager.StopAll();
    if (replaced)
        manager.StartAll();
    hold.release();
    if (replaced) {
        // The second socketsPrepared shows that the worker has begun the new search, so a record
        // emitted from here on counts as the new one's.
        QTRY_COMPARE(prepared.size(), 2);
        QMetaObject::invokeMethod(
            worker, [&decode] { decode(QStringLiteral("next")); }, Qt::QueuedConnection);
        QTRY_VERIFY(names.contains(QStringLiteral("next")));
        // Signals from one thread arrive in order, so "before" and "late" would stand ahead of
        // "next" had they been let through.
        QCOMPARE(names, QStringList({QStringLiteral("next")}));
    } else {
        // Once the worker has handled the stop, whatever it handed over has
        // arrived.
        QSignalSpy handled(controller, &QObject::objectNameChanged);
        // Changing the object name serves as a marker: it emits objectNameChanged, which the spy
        // can wait for.
        controller->afterWorker([controller] { controller->setObjectName(QStringLiteral("handled")); });
        QVERIFY(handled.wait(5000));
        QVERIFY2(names.isEmpty(), qPrintable(names.join(QLatin1Char(','))));
    }
}

void tst_DeviceManager::setupDevRoutesByFamily_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("expectedController"); // index into the registered controllers, -1 for none
    QTest::newRow("default record") << -1 << -1;
    QTest::newRow("family with no controller") << 0 << -1;
    QTest::newRow("unknown family") << 42 << -1;
    QTest::newRow("first of two for the same family") << 2 << 0;
    QTest::newRow("only controller of its family") << 3 << 1;
}

void tst_DeviceManager::setupDevRoutesByFamily()
{
    QFETCH(int, deviceType);
    QFETCH(int, expectedController);

    DeviceManager manager;
    // Families 2, 3 and 2 again: a record of type 2 must go to index 0, and the controller at
    // index 2 must stay unused. Passing false creates them without a worker, as routing needs
    // none.
    QList<TestProbeController *> controllers{new TestProbeController(2, false), new TestProbeController(3, false),
                                             new TestProbeController(2, false)};
    for (TestProbeController *c : controllers)
        manager.AddDevice(c);

    BaseDeviceInfo info;
    info.deviceType = deviceType;
    info.ipAddress = QStringLiteral("10.71.1.100");
    manager.SetupDev(nullptr, info);

    // Checks the controllers that should stay quiet too, so a dialog shown twice or by the wrong
    // one fails.
    for (int i = 0; i < controllers.size(); ++i) {
        QCOMPARE(controllers[i]->dialogsShown, i == expectedController ? 1 : 0);
        if (i == expectedController)
            QCOMPARE(controllers[i]->lastDialogInfo.ipAddress, info.ipAddress);
    }
    // GetDevice has to make the same choice as SetupDev, with null for a type that has no
    // controller.
    QCOMPARE(manager.GetDevice(static_cast<DeviceTypes>(deviceType)),
             expectedController < 0 ? nullptr : controllers[expectedController]);
}

void tst_DeviceManager::nullControllerStartsNoThread()
{
    DeviceManager manager;
    const int before = settledThreadCount();
    // Without this, a count that can't be read would give -1 both times and the comparison below
    // would pass without testing anything.
    QVERIFY(before > 0);
    manager.AddDevice(nullptr);
    manager.StartAll();
    manager.StopAll();
    QCOMPARE(settledThreadCount(), before);
    manager.AddDevice(new TestProbeController(1));
    // Shows that the count does react: a real controller adds one thread as soon as it is added,
    // before any StartAll.
    QTRY_COMPARE(threadsOfThisProcess(), before + 1);
}

void tst_DeviceManager::destroyingDuringASearchEndsEveryThread()
{
    MessageCapture capture;
    const int before = settledThreadCount();
    auto *manager = new DeviceManager;
    auto *searching = new TestProbeController(0);
    auto *stopped = new TestProbeController(1);
    auto *workerless = new TestProbeController(2, false);
    manager->AddDevice(searching);
    manager->AddDevice(stopped);
    manager->AddDevice(workerless);
    // Three controllers but two threads, as the one without a worker starts none.
    QTRY_COMPARE(threadsOfThisProcess(), before + 2);

    QPointer<TestProbeWorker> searchingWorker = searching->worker();
    QPointer<TestProbeWorker> stoppedWorker = stopped->worker();
    QSignalSpy searchingReady(searching, &TestProbeController::socketsPrepared);
    QSignalSpy stoppedReady(stopped, &TestProbeController::socketsPrepared);
    manager->StartAll();
    // wait() sees only signals that arrive while it runs, so the size covers one that came
    // earlier.
    QVERIFY(searchingReady.wait() || searchingReady.size() == 1);
    QTRY_COMPARE(stoppedReady.size(), 1);
    // Stops a single controller, not the manager's search, so that one worker has closed its
    // sockets and the other still holds them at the deletion.
    Q_EMIT stopped->stop();
    QTRY_COMPARE(capture.count(closedLine), 1);

    delete manager;
    // Checked without polling: the workers must be gone by the time delete returns. The system may
    // list an ending thread a little longer, so the thread count is polled.
    QVERIFY(searchingWorker.isNull());
    QVERIFY(stoppedWorker.isNull());
    QTRY_COMPARE(threadsOfThisProcess(), before);
    QVERIFY(capture.messages().contains(QStringLiteral("Shutdown.")));
    // Only the worker that still held sockets closed them while it was destroyed.
    QCOMPARE(capture.count(closedLine), 2);
}

QTEST_GUILESS_MAIN(tst_DeviceManager)
#include "tst_devicemanager.moc"
