#include "ShownWindows.h"

#include "Emulator.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NetLab.h"

#include "families/ostreldevs/OstrelDevsController.h"
#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "model/DeviceTypes.h"

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <memory>

// A read that failed and the next request that follows at once: the GUI
// thread asks again before it has handled the failure. The failure must
// still reach only its own hidden dialog, and the next device's settings only
// the next dialog, even though both were queued for the first dialog before it
// cut its connections.
class tst_StaleOutcome final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void failureAndNextRequestQueuedTogether_data();
    void failureAndNextRequestQueuedTogether();

private:
    void requestSettings(const char *ip);
    QList<OstrelDevsSetupDlg *> dialogs() const;
    // Waits without handling a single event of this thread.
    bool busyWaitFor(const std::function<bool()> &condition);

    Emulator m_emulator;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<OstrelDevsController> m_controller;
    std::unique_ptr<MessageCapture> m_capture;
};

void tst_StaleOutcome::initTestCase()
{
    NetLab::require();
    QVERIFY2(m_emulator.start({"ostreldevs ip=10.71.1.104", "ostreldevs ip=10.71.1.105 tcp=reset",
                               "ostreldevs ip=10.71.1.106 tcp=refuse", "ostreldevs ip=10.71.1.107 tcp=endless"}),
             qPrintable(m_emulator.errors()));
}

void tst_StaleOutcome::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_window->show();
    m_controller = std::make_unique<OstrelDevsController>();
    m_controller->CreateThread();
    m_capture = std::make_unique<MessageCapture>();
}

void tst_StaleOutcome::cleanup()
{
    ModalWaiter::closeAllDialogs();
    m_controller.reset();
    m_window.reset();
    m_capture.reset();
}

void tst_StaleOutcome::requestSettings(const char *ip)
{
    BaseDeviceInfo info;
    info.deviceType = OstrelDevs;
    info.ipAddress = QString::fromLatin1(ip);
    m_controller->ShowDialog(m_window.get(), info);
}

QList<OstrelDevsSetupDlg *> tst_StaleOutcome::dialogs() const
{
    return m_window->findChildren<OstrelDevsSetupDlg *>();
}

bool tst_StaleOutcome::busyWaitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

void tst_StaleOutcome::failureAndNextRequestQueuedTogether_data()
{
    QTest::addColumn<QString>("failing");
    // The worker's message that shows the failure has been handled.
    QTest::addColumn<QString>("handled");
    QTest::addColumn<QStringList>("shown");

    const QString next = QStringLiteral("dialog ip=10.71.1.104 mask=255.255.255.0 gateway=10.71.1.1 auto=0");
    QTest::addRow("connection reset")
        << "10.71.1.105"
        << "Socket Error:"
        << QStringList{QStringLiteral("box Error: Connection error:The remote host closed the connection"), next};
    QTest::addRow("connection refused") << "10.71.1.106"
                                        << "\"Connection error:"
                                        << QStringList{QStringLiteral("box Error: Connection error:Connection refused"),
                                                       next};
    QTest::addRow("reply that never ends")
        << "10.71.1.107"
        << "" << QStringList{QStringLiteral("box Error: Invalid response from device (JSON parse error)."), next};
}

void tst_StaleOutcome::failureAndNextRequestQueuedTogether()
{
    QFETCH(QString, failing);
    QFETCH(QString, handled);
    QFETCH(QStringList, shown);

    ShownWindows windows;
    requestSettings(qPrintable(failing));
    QCOMPARE(dialogs().size(), 1);
    QPointer<OstrelDevsSetupDlg> failed = dialogs().first();

    // From here on not one event of this thread is handled until both
    // outcomes are queued: the failure, and the next device's settings.
    QVERIFY(busyWaitFor([this] {
        requestSettings("10.71.1.104");
        return dialogs().size() == 2;
    }));
    QVERIFY(busyWaitFor(
        [this] { return m_capture->startingWith(QStringLiteral("Received config.get response.")).size() == 1; }));
    if (!handled.isEmpty())
        QVERIFY(!m_capture->startingWith(handled).isEmpty());

    // Now the queue runs. Everything was queued before, so once the next
    // device's dialog has shown nothing else can follow.
    QTRY_VERIFY(windows.seen().contains(shown.last()));
    QVERIFY2(windows.seen() == shown, qPrintable(windows.seen().join(QStringLiteral(" / "))));
    QTRY_VERIFY(!failed);
    QCOMPARE(dialogs().size(), 1);
    QVERIFY(dialogs().first()->isVisible());
}

QTEST_MAIN(tst_StaleOutcome)
#include "tst_staleoutcome.moc"
