/*
 * Runs the settings dialog end to end against a device played by two peers: one at the address
 * where the device was discovered, which answers reads, and one at the address it reports as its
 * own, which takes writes. A test scripts the peers' answers, asks the controller for the dialog,
 * presses its buttons and compares the recorded requests, the logged messages and the boxes shown.
 * A timer records and closes message boxes while the test waits in the event loop. Scripts have to
 * be set before the request they answer is made.
 */
#include "DevicePeer.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "WorkerWait.h"

#include "families/ostreldevs/OstrelDevsController.h"
#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString Get = QStringLiteral("config.get");
const QString Set = QStringLiteral("config.set");
// Discovered at one address, the device reports another as its own.
const QString DiscoveredAt = QStringLiteral("10.71.1.100");
const QString ReportedAt = QStringLiteral("10.71.1.101");

// Requests are compared with this byte for byte, spacing included. %1 takes the mode as a bare
// number, %2 to %4 the quoted addresses.
const QString SetTemplate = QStringLiteral(
    R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":%1, "inet_address":"%2", "inet_netmask":"%3", "inet_gateway":"%4"}, "id": 8796})");
const QByteArray RebootText = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

// The first arg() replaces %1, the lowest marker; the three-string arg() then fills %2 to %4 in
// one pass. Values go in as given, so a test can also report an incomplete or empty address.
QByteArray getReply(int ipMode, const QString &ip, const QString &mask, const QString &gateway)
{
    return QStringLiteral(
               R"({"jsonrpc":"2.0","result":{"inet_ipmode":%1,"inet_address":"%2","inet_netmask":"%3","inet_gateway":"%4"},"id":4858})")
        .arg(ipMode)
        .arg(ip, mask, gateway)
        .toUtf8();
}

// Built from getReply() and ReportedAt at program start, so it has to stay below ReportedAt: such
// constants are initialised in the order they are written.
const QByteArray FixedReply = getReply(0, ReportedAt, QStringLiteral("255.255.255.0"), QStringLiteral("10.71.1.1"));

// A copy of what a box showed, taken before the box is closed, so that tests can check it after
// the box is gone.
struct SeenBox
{
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

} // namespace

// The settings dialog as the user meets it: read from a device played in the
// lab, filled, confirmed or cancelled, and the outcome shown.
class tst_OstrelDevsController final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogShowsReportedSettings_data();
    void dialogShowsReportedSettings();
    void writeOutcome_data();
    void writeOutcome();
    void automaticSendsValuesUnchecked();
    void failedReadDiscardsDialog_data();
    void failedReadDiscardsDialog();
    void secondRequestWhileOutstanding();
    void secondRequestBeforeTheFirstIsSent();
    void cancelSendsNothing();
    void invalidEditorsAreMarked_data();
    void invalidEditorsAreMarked();
    void appliedStatusIsEscaped();

private:
    void requestSettings();
    OstrelDevsSetupDlg *waitForDialog(int timeoutMs = 5000);
    QList<OstrelDevsSetupDlg *> dialogs() const;
    int countMessages(const QString &prefix) const;
    static void press(OstrelDevsSetupDlg *dialog, QDialogButtonBox::StandardButton button);

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<OstrelDevsController> m_controller;
    std::unique_ptr<DevicePeer> m_getPeer;
    std::unique_ptr<DevicePeer> m_setPeer;
    std::unique_ptr<MessageCapture> m_capture;
    // Every message box is recorded and closed as soon as it shows, the
    // blocking "Error" box included.
    QTimer *m_boxWatch = nullptr;
    QList<SeenBox> m_boxes;
};

void tst_OstrelDevsController::initTestCase()
{
    NetLab::require();
}

// Runs before every test function and data row, giving each fresh peers, window, controller and
// log. The capture comes first so that it sees what the controller and its worker log from the
// start.
void tst_OstrelDevsController::init()
{
    m_boxes.clear();
    m_capture = std::make_unique<MessageCapture>();
    m_getPeer = std::make_unique<DevicePeer>();
    m_setPeer = std::make_unique<DevicePeer>();
    QVERIFY2(m_getPeer->listen(DiscoveredAt), qPrintable(m_getPeer->errorString()));
    QVERIFY2(m_setPeer->listen(ReportedAt), qPrintable(m_setPeer->errorString()));

    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_window->show();
    m_controller = std::make_unique<OstrelDevsController>();
    m_controller->CreateThread();

    // A blocking box holds its caller in an event loop of its own, in which this timer still fires
    // and can close the box. Without it a failed exchange would hang the test.
    m_boxWatch = new QTimer(this);
    connect(m_boxWatch, &QTimer::timeout, this, [this] {
        for (QMessageBox *box : ModalWaiter::visibleMessageBoxes()) {
            m_boxes.append({box->windowTitle(), box->text(), box->informativeText(), box->icon()});
            // Recorded first, because the click closes the box. Each box needs an Ok button:
            // button() returns null for one that is absent.
            box->button(QMessageBox::Ok)->click();
        }
    });
    m_boxWatch->start(20);
}

// The order matters: the watch goes first, so it no longer clicks boxes, then open dialogs, then
// the controller before the window that parents its dialogs and before the peers it talks to. The
// capture goes last and still covers the teardown.
void tst_OstrelDevsController::cleanup()
{
    delete m_boxWatch;
    m_boxWatch = nullptr;
    ModalWaiter::closeAllDialogs();
    m_controller.reset();
    m_window.reset();
    m_getPeer.reset();
    m_setPeer.reset();
    m_capture.reset();
}

void tst_OstrelDevsController::requestSettings()
{
    BaseDeviceInfo info;
    info.deviceType = OstrelDevs;
    info.ipAddress = DiscoveredAt;
    info.name = QStringLiteral("Lab1");
    m_controller->ShowDialog(m_window.get(), info);
}

OstrelDevsSetupDlg *tst_OstrelDevsController::waitForDialog(int timeoutMs)
{
    return ModalWaiter::waitForTopLevel<OstrelDevsSetupDlg>(timeoutMs);
}

// Lists hidden dialogs too, as children of the window. A closed dialog stays in the list until it
// is destroyed, so an empty list means it is really gone.
QList<OstrelDevsSetupDlg *> tst_OstrelDevsController::dialogs() const
{
    return m_window->findChildren<OstrelDevsSetupDlg *>();
}

int tst_OstrelDevsController::countMessages(const QString &prefix) const
{
    return m_capture->startingWith(prefix).size();
}

// Clicks the real button, so the dialog's own checks run. The dialog must have a child named
// buttonBox that holds the button asked for.
void tst_OstrelDevsController::press(OstrelDevsSetupDlg *dialog, QDialogButtonBox::StandardButton button)
{
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button)->click();
}

void tst_OstrelDevsController::dialogShowsReportedSettings_data()
{
    QTest::addColumn<int>("ipMode");
    QTest::addColumn<bool>("automatic");
    QTest::addRow("fixed address") << 0 << false;
    QTest::addRow("automatic") << 1 << true;
    QTest::addRow("any non-zero mode is automatic") << 7 << true;
}

void tst_OstrelDevsController::dialogShowsReportedSettings()
{
    QFETCH(int, ipMode);
    QFETCH(bool, automatic);
    // The 300 ms delay leaves time to see the dialog while it is still hidden.
    m_getPeer->setReply(
        Get,
        QList<DevicePeer::Piece>{
            {300, getReply(ipMode, ReportedAt, QStringLiteral("255.255.0.0"), QStringLiteral("10.71.1.254")), false}});

    requestSettings();
    // Hidden until the device has answered.
    QCOMPARE(dialogs().size(), 1);
    QVERIFY(!dialogs().first()->isVisible());

    OstrelDevsSetupDlg *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), m_window.get());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Local area connection properties"));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);

    auto *radioAuto = dialog->findChild<QRadioButton *>(QStringLiteral("radioAuto"));
    auto *radioManual = dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"));
    auto *lineIP = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineIP"));
    auto *lineMask = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineMask"));
    auto *lineGateway = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineGateway"));
    QVERIFY(radioAuto && radioManual && lineIP && lineMask && lineGateway);

    QCOMPARE(radioAuto->isChecked(), automatic);
    QCOMPARE(radioManual->isChecked(), !automatic);
    // The editors are filled in either mode but can be edited only in manual mode.
    for (IpAddressEdit *editor : {lineIP, lineMask, lineGateway})
        QCOMPARE(editor->isEnabled(), !automatic);
    QCOMPARE(lineIP->text(), ReportedAt);
    QCOMPARE(lineMask->text(), QStringLiteral("255.255.0.0"));
    QCOMPARE(lineGateway->text(), QStringLiteral("10.71.1.254"));
    QCOMPARE(lineMask->mode(), IpAddressEdit::SubnetMask);
    QCOMPARE(lineIP->mode(), IpAddressEdit::IPv4);
    QCOMPARE(lineGateway->mode(), IpAddressEdit::IPv4);

    // The editors follow the choice.
    (automatic ? radioManual : radioAuto)->setChecked(true);
    // The expectation is reversed here: after mode 1 or 7 the manual choice has just been made, so
    // automatic being true now means enabled editors; after mode 0 they are now disabled.
    for (IpAddressEdit *editor : {lineIP, lineMask, lineGateway})
        QCOMPARE(editor->isEnabled(), automatic);
    QCOMPARE(m_getPeer->requests().size(), 1);
    QCOMPARE(m_boxes.size(), 0);
}

// The reboot follows a result of false as well as true; an error object or a failed exchange
// brings none. Silence and a broken-off answer are told apart: once some bytes have come, the JSON
// text is shown instead of the one for no response.
void tst_OstrelDevsController::writeOutcome_data()
{
    QTest::addColumn<QList<DevicePeer::Piece>>("reply");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rebooted");

    using Script = QList<DevicePeer::Piece>;
    QTest::addRow("accepted") << Script{{0, R"({"jsonrpc":"2.0","result":true,"id":8796})", false}}
                              << "Settings Applied"
                              << "<b>Device parameters updated, status: Success.</b>" << true;
    QTest::addRow("not accepted") << Script{{0, R"({"jsonrpc":"2.0","result":false,"id":8796})", false}}
                                  << "Settings Applied"
                                  << "<b>Device parameters updated, status: Failed.</b>" << true;
    QTest::addRow("device error")
        << Script{{0, R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Bad <b>mask</b> & more"},"id":8796})",
                   false}}
        << "Error"
        << "Configuration error: Bad <b>mask</b> & more" << false;
    QTest::addRow("no answer") << Script{} << "Error"
                               << "Device failed to respond to parameter changes." << false;
    QTest::addRow("half an answer") << Script{{0, R"({"jsonrpc":"2.0","id":8796,"res)", false}} << "Error"
                                    << "Invalid response from device (JSON parse error)." << false;
    DevicePeer::Piece reset;
    reset.reset = true;
    QTest::addRow("device resets") << Script{reset} << "Error"
                                   << "Connection error : The remote host closed the connection" << false;
    QTest::addRow("device closes") << Script{{0, QByteArray(), true}} << "Error"
                                   << "Connection error : The remote host closed the connection" << false;
}

// Reads from one peer, confirms the dialog unchanged and checks the box and the requests the other
// peer recorded. The values read have to come back in config.set exactly as they were reported.
void tst_OstrelDevsController::writeOutcome()
{
    QFETCH(QList<DevicePeer::Piece>, reply);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, rebooted);
    m_getPeer->setReply(Get, QList<QByteArray>{FixedReply});
    m_setPeer->setReply(Set, reply);

    requestSettings();
    OstrelDevsSetupDlg *dialog = waitForDialog();
    QVERIFY(dialog);
    press(dialog, QDialogButtonBox::Ok);
    // Ok ends in the dialog being destroyed, so the dialog pointer must not be used after this.
    QTRY_VERIFY(dialogs().isEmpty());

    // Long enough for the row in which the device stays silent and the worker has to give up by
    // itself.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 12000);
    const SeenBox box = m_boxes.first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    if (title == QLatin1String("Settings Applied")) {
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.informativeText,
                 QStringLiteral("Please wait for the device to reboot and for the new parameters to take effect."));
    } else {
        QCOMPARE(box.icon, QMessageBox::Critical);
    }

    // Written to the address the device reported, not the one it was found at.
    const QByteArray expected =
        SetTemplate.arg(0).arg(ReportedAt, QStringLiteral("255.255.255.0"), QStringLiteral("10.71.1.1")).toUtf8();
    // An accepted write gives config.set and then reboot, in that order. The reboot has no script,
    // so the peer records it and sends nothing back.
    QList<QByteArray> written{expected};
    if (rebooted)
        written << RebootText;
    // Waits because the reboot may reach the peer after the box has shown. Comparing the whole
    // list also catches a repeated or extra request.
    QTRY_COMPARE(m_setPeer->requests(), written);
    QCOMPARE(m_getPeer->requests().size(), 1);
    QCOMPARE(m_getPeer->connectionCount(), 1);
    // One request, one box: nothing else follows once the write has ended.
    QTest::qWait(300);
    QCOMPARE(m_boxes.size(), 1);
}

// In automatic mode Ok skips the check that invalidEditorsAreMarked() shows for manual mode, and
// the editors' texts are sent as they stand. The empty gateway goes out as "...", the dots between
// four empty parts.
void tst_OstrelDevsController::automaticSendsValuesUnchecked()
{
    // Automatic addressing with a gateway the editor cannot hold.
    m_getPeer->setReply(Get, QList<QByteArray>{getReply(1, ReportedAt, QStringLiteral("255.255.255.0"), QString())});
    m_setPeer->setReply(Set, QList<QByteArray>{R"({"result":true,"id":8796})"});

    requestSettings();
    OstrelDevsSetupDlg *dialog = waitForDialog();
    QVERIFY(dialog);
    press(dialog, QDialogButtonBox::Ok);
    QTRY_VERIFY(dialogs().isEmpty());
    QTRY_COMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("<b>Device parameters updated, status: Success.</b>"));
    // value(0) gives an empty array if nothing was written, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(m_setPeer->requests().value(0),
             SetTemplate.arg(1).arg(ReportedAt, QStringLiteral("255.255.255.0"), QStringLiteral("...")).toUtf8());
}

// The texts are compared exactly, and read errors are worded apart from write errors: "Connection
// error:" runs straight into the reason here, while writeOutcome_data() expects spaces around the
// colon.
void tst_OstrelDevsController::failedReadDiscardsDialog_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QList<DevicePeer::Piece>>("reply");
    QTest::addColumn<QString>("error");

    using Script = QList<DevicePeer::Piece>;
    QTest::addRow("no answer") << true << Script{} << "Device did not respond to parameter request.";
    // The braces balance, yet this is not JSON, since the key inet_ipmode has no quotes; the half
    // answer further down breaks off inside its result instead.
    QTest::addRow("not JSON") << true << Script{{0, R"({"result":{inet_ipmode:0},"id":4858})", false}}
                              << "Invalid response from device (JSON parse error).";
    QTest::addRow("connection refused") << false << Script{} << "Connection error:Connection refused";
    QTest::addRow("half an answer") << true << Script{{0, R"({"jsonrpc":"2.0","id":4858,"result":{)", false}}
                                    << "Invalid response from device (JSON parse error).";
    DevicePeer::Piece reset;
    reset.reset = true;
    QTest::addRow("device resets") << true << Script{reset} << "Connection error:The remote host closed the connection";
    QTest::addRow("device closes") << true << Script{{0, QByteArray(), true}}
                                   << "Connection error:The remote host closed the connection";
}

// A failed read has to show one box, destroy the hidden dialog and leave the controller usable,
// which the second request proves.
void tst_OstrelDevsController::failedReadDiscardsDialog()
{
    QFETCH(bool, listening);
    QFETCH(QList<DevicePeer::Piece>, reply);
    QFETCH(QString, error);
    // With the peer gone nothing listens on the port, so the connection is refused.
    if (!listening)
        m_getPeer.reset();
    else
        m_getPeer->setReply(Get, reply);

    requestSettings();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);
    QCOMPARE(m_boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(m_boxes.first().text, error);
    QTRY_VERIFY(dialogs().isEmpty());
    QVERIFY(!ModalWaiter::waitForTopLevel<OstrelDevsSetupDlg>(0));

    // Asking again once the device answers opens the dialog as usual.
    if (!listening) {
        m_getPeer = std::make_unique<DevicePeer>();
        QVERIFY2(m_getPeer->listen(DiscoveredAt), qPrintable(m_getPeer->errorString()));
    }
    m_getPeer->setReply(Get, QList<QByteArray>{FixedReply});
    // A request made while the first is still outstanding opens no second exchange, as
    // secondRequestWhileOutstanding() shows, so the worker has to be done before asking again.
    QVERIFY(WorkerWait::untilDone(m_controller.get()));
    requestSettings();
    OstrelDevsSetupDlg *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<IpAddressEdit *>(QStringLiteral("lineIP"))->text(), ReportedAt);
    QCOMPARE(dialogs().size(), 1);
    QCOMPARE(m_boxes.size(), 1);
}

// The 1000 ms delay keeps the first exchange open while the second request is made. That one must
// add no dialog, no log line and no connection, and the first must still end in a shown dialog.
void tst_OstrelDevsController::secondRequestWhileOutstanding()
{
    m_getPeer->setReply(Get, QList<DevicePeer::Piece>{{1000, FixedReply, false}});

    requestSettings();
    // The worker logs this once the request is out and awaited.
    QTRY_COMPARE(countMessages(QStringLiteral("Config.get request sent to")), 1);
    requestSettings();
    QCOMPARE(dialogs().size(), 1);

    QVERIFY(waitForDialog());
    QCOMPARE(dialogs().size(), 1);
    QCOMPARE(countMessages(QStringLiteral("Config.get request sent to")), 1);
    QCOMPARE(m_getPeer->connectionCount(), 1);
}

void tst_OstrelDevsController::secondRequestBeforeTheFirstIsSent()
{
    // The reply waits, so the first request is surely still outstanding
    // when the second is made.
    m_getPeer->setReply(Get, QList<DevicePeer::Piece>{{1000, FixedReply, false}});

    // Both before the worker thread has even seen the first request: the
    // worker thread is held until both have been made (on a loaded machine
    // the first exchange could otherwise end between the two).
    auto *workerThread = m_controller->findChild<QThread *>();
    QVERIFY(workerThread);
    // Both start at zero. The worker thread releases held once it is inside the lambda, then
    // blocks on release until the test lets it go.
    QSemaphore held;
    QSemaphore release;
    auto *inWorkerThread = new QObject;
    // Moved first, so that invokeMethod queues the lambda to the worker thread instead of running
    // it here, where release.acquire() would block the test for good.
    inWorkerThread->moveToThread(workerThread);
    QMetaObject::invokeMethod(inWorkerThread, [&held, &release, inWorkerThread] {
        held.release();
        release.acquire();
        inWorkerThread->deleteLater();
    });
    // No check that can return belongs between here and release.release(): leaving early would
    // destroy the semaphores while the worker thread still waits on one.
    held.acquire();
    requestSettings();
    requestSettings();
    release.release();
    QVERIFY(waitForDialog());
    QTRY_COMPARE(countMessages(QStringLiteral("Received config.get response.")), 1);
    QCOMPARE(dialogs().size(), 1);
    QCOMPARE(m_getPeer->connectionCount(), 1);
    QCOMPARE(countMessages(QStringLiteral("Config.get request sent to")), 1);
}

void tst_OstrelDevsController::cancelSendsNothing()
{
    m_getPeer->setReply(Get, QList<QByteArray>{FixedReply});
    // Scripted although no write is expected, so that a write sent by mistake would complete and
    // show up as a box too.
    m_setPeer->setReply(Set, QList<QByteArray>{R"({"result":true,"id":8796})"});

    requestSettings();
    OstrelDevsSetupDlg *dialog = waitForDialog();
    QVERIFY(dialog);
    press(dialog, QDialogButtonBox::Cancel);
    QTRY_VERIFY(dialogs().isEmpty());

    // The worker takes requests in order: had Cancel sent anything, it would
    // have been handled before this second read, made once the worker has
    // let go of the first.
    QVERIFY(WorkerWait::untilDone(m_controller.get()));
    requestSettings();
    QTRY_COMPARE(countMessages(QStringLiteral("Config.get request sent to")), 2);
    QCOMPARE(countMessages(QStringLiteral("Configuration update request sent to")), 0);
    QCOMPARE(m_setPeer->connectionCount(), 0);
    QCOMPARE(m_boxes.size(), 0);
}

void tst_OstrelDevsController::invalidEditorsAreMarked_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("ipMarked");
    QTest::addColumn<bool>("maskMarked");
    QTest::addColumn<bool>("gatewayMarked");

    QTest::addRow("gateway incomplete") << ReportedAt << "255.255.255.0"
                                        << "10.71.1." << false << false << true;
    QTest::addRow("all incomplete") << "10.71.1."
                                    << "255.255..0"
                                    << "" << true << true << true;
    QTest::addRow("mask with a gap") << ReportedAt << "255.0.255.0"
                                     << "10.71.1.1" << false << true << false;
}

// The bad values come from the device rather than from typing. Mode 0 matters: in automatic mode
// Ok would send them unchecked and close the dialog.
void tst_OstrelDevsController::invalidEditorsAreMarked()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    m_getPeer->setReply(Get, QList<QByteArray>{getReply(0, ip, mask, gateway)});

    requestSettings();
    OstrelDevsSetupDlg *dialog = waitForDialog();
    QVERIFY(dialog);
    press(dialog, QDialogButtonBox::Ok);
    QVERIFY(dialog->isVisible());
    // The mark is the editor's "invalid" property. One that was never set reads as false, so an
    // unmarked editor passes without it.
    QTEST(dialog->findChild<IpAddressEdit *>(QStringLiteral("lineIP"))->property("invalid").toBool(), "ipMarked");
    QTEST(dialog->findChild<IpAddressEdit *>(QStringLiteral("lineMask"))->property("invalid").toBool(), "maskMarked");
    QTEST(dialog->findChild<IpAddressEdit *>(QStringLiteral("lineGateway"))->property("invalid").toBool(),
          "gatewayMarked");

    press(dialog, QDialogButtonBox::Cancel);
    QTRY_VERIFY(dialogs().isEmpty());
    QCOMPARE(m_setPeer->connectionCount(), 0);
}

// Calls the controller directly, without a dialog or a device. The status is placed inside bold
// markup, so its own markup has to be escaped for the user to read it literally: an ampersand
// becomes &amp;.
void tst_OstrelDevsController::appliedStatusIsEscaped()
{
    m_controller->SettingsApplied(QStringLiteral("<i>Failed</i> & more"));
    QTRY_COMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("Settings Applied"));
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("<b>Device parameters updated, status: &lt;i&gt;Failed&lt;/i&gt; &amp; more.</b>"));
}

// Widgets need a QApplication, which this macro creates and QTEST_GUILESS_MAIN does not.
QTEST_MAIN(tst_OstrelDevsController)
#include "tst_ostreldevscontroller.moc"
