/*
 * Drives the setup dialogs of two device families with clicks and typed addresses, then checks
 * both ends: what the emulated device received and which boxes the user got. A test starts its
 * Emulator first, hands a hand-made device record to DeviceManager::SetupDev, fills in the dialog
 * that appears and presses OK. The emulator's output lines, selected by prefix and counted, show
 * whether a command arrived, how often and with what values. The window and the manager are
 * members made anew around every test and data row; emulators and recorders are locals, created
 * before the step whose effects they have to see.
 */
#include "BoxRecorder.h"
#include "Emulator.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NetLab.h"

#include "families/newprotocol/NewProtocolController.h"
#include "families/oldprotocol/OldProtocolController.h"
#include "families/ostreldevs/OstrelDevsController.h"
#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/torvane/TorvaneController.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "widgets/IpAddressEdit.h"
#include "engine/DeviceManager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

// A settings change driven through the real dialogs, against the emulator.
class tst_SettingsE2E final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the first three by name: initTestCase() once at the start, init() and
    // cleanup() around each test function and, for tests with a _data() partner, around each row.
    void initTestCase();
    void init();
    void cleanup();
    void torvaneFixedAddressIsConfirmed();
    void ostrelDevsIsReadWrittenAndRebooted();
    void torvaneConfirmedTwiceShowsOneBox();
    void torvaneUnconfirmedIsReported();
    void ostrelDevsFailureShowsOneErrorBox_data();
    void ostrelDevsFailureShowsOneErrorBox();
    void addressInUseIsRefused_data();
    void addressInUseIsRefused();

private:
    // Goes through the button box instead of calling accept(), so the dialog's own handling of OK
    // runs, including the address check that may refuse to close it.
    void pressOk(QDialog *dialog);
    // Opens the Torvane dialog for the device at IP and presses OK on the
    // automatic address it offers.
    void sendTorvaneAutomatic(const char *ip, const char *serial);

    // Declared before the manager, so that it is destroyed after it even if cleanup() did not run;
    // cleanup() keeps the same order.
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<DeviceManager> m_manager;
};

void tst_SettingsE2E::initTestCase()
{
    // A failure or skip recorded here keeps Qt Test from running any of the tests, which make no
    // sense without the lab's networks.
    NetLab::require();
}

void tst_SettingsE2E::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_window->show();
    // The window is the parent handed to SetupDev, so the tests wait until it is really on screen.
    // A failed check here makes Qt Test leave out the test function itself.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A new manager with all four families for each test, so that no request or reply of an
    // earlier test can count in a later one.
    m_manager = std::make_unique<DeviceManager>();
    m_manager->AddDevice(new OldProtocolController);
    m_manager->AddDevice(new NewProtocolController);
    m_manager->AddDevice(new TorvaneController);
    m_manager->AddDevice(new OstrelDevsController);
}

void tst_SettingsE2E::cleanup()
{
    // A check that fails returns from its test at once and may leave a dialog or box open. These
    // go first, while the manager and the window they were opened with still exist.
    ModalWaiter::closeAllDialogs();
    m_manager.reset();
    m_window.reset();
}

void tst_SettingsE2E::pressOk(QDialog *dialog)
{
    // Found by object name, so the dialogs of both families must keep calling their button box
    // "buttonBox".
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void tst_SettingsE2E::torvaneFixedAddressIsConfirmed()
{
    Emulator emulator;
    QVERIFY2(emulator.start({"torvane ip=192.168.71.103 serial=123456789"}), qPrintable(emulator.errors()));

    // No search runs: the worker opens its sockets for the command itself.
    BaseDeviceInfo device;
    device.deviceType = Torvane;
    device.ipAddress = QStringLiteral("192.168.71.103");
    device.serialNumber = QStringLiteral("123456789");
    // Returns before the dialog has been answered: the same thread goes on below to find the
    // dialog and operate it.
    m_manager->SetupDev(m_window.get(), device);

    auto *dialog = ModalWaiter::waitForTopLevel<TorvaneSetupDlg>();
    QVERIFY(dialog);
    dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"))->click();
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_ip"))->setText(QStringLiteral("192.168.1.10"));
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_mask"))->setText(QStringLiteral("255.255.255.0"));
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_gateway"))->setText(QStringLiteral("192.168.1.1"));
    pressOk(dialog);

    QTRY_COMPARE(emulator.outputStartingWith(QStringLiteral("ints 123456789 ok")).size(), 1);
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("ints 123456789 ok")).first(),
             QStringLiteral("ints 123456789 ok 192.168.71.103 ipmode=fixed address=192.168.1.10 "
                            "netmask=255.255.255.0 gateway=192.168.1.1 port=10001"));

    QMessageBox *box = nullptr;
    // The macro evaluates its expression repeatedly, so each wait is kept short, and the
    // assignment inside it leaves the box found in the pointer for the checks below.
    QTRY_VERIFY((box = ModalWaiter::waitForTopLevel<QMessageBox>(100)) != nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("Settings applied"));
    QVERIFY2(box->text().contains(QStringLiteral("S/N 123456789")), qPrintable(box->text()));
    box->button(QMessageBox::Ok)->click();
}

void tst_SettingsE2E::ostrelDevsIsReadWrittenAndRebooted()
{
    Emulator emulator;
    // The device reports an address of its own other than the one it was
    // found at: the new settings go there.
    QVERIFY2(emulator.start({"ostreldevs ip=10.71.1.104 inet_ipmode=1 inet_address=10.71.1.105 "
                             "inet_netmask=255.255.0.0 inet_gateway=10.71.1.1",
                             "ostreldevs ip=10.71.1.105"}),
             qPrintable(emulator.errors()));

    BaseDeviceInfo device;
    device.deviceType = OstrelDevs;
    device.ipAddress = QStringLiteral("10.71.1.104");
    m_manager->SetupDev(m_window.get(), device);

    // Shown only once the device has answered config.get.
    auto *dialog = ModalWaiter::waitForTopLevel<OstrelDevsSetupDlg>();
    QVERIFY(dialog);
    // One read for one opening of the dialog, sent to the address in the record.
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("tcp 10.71.1.104 config.get")).size(), 1);
    auto *ip = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineIP"));
    auto *mask = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineMask"));
    auto *gateway = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineGateway"));
    QCOMPARE(ip->text(), QStringLiteral("10.71.1.105"));
    QCOMPARE(mask->text(), QStringLiteral("255.255.0.0"));
    QCOMPARE(gateway->text(), QStringLiteral("10.71.1.1"));
    // The reported inet_ipmode=1 shows as automatic, with the address visible but locked; the
    // manual choice below is written back as ipmode=0.
    QVERIFY(dialog->findChild<QRadioButton *>(QStringLiteral("radioAuto"))->isChecked());
    QVERIFY(!ip->isEnabled());

    dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"))->click();
    ip->setText(QStringLiteral("10.71.1.77"));
    mask->setText(QStringLiteral("255.255.255.0"));
    pressOk(dialog);

    // After the address check's second for 10.71.1.77.
    QTRY_COMPARE_WITH_TIMEOUT(emulator.outputStartingWith(QStringLiteral("reboot 10.71.1.105")).size(), 1, 30000);
    // The reboot comes after the write, so the config.set lines are complete by now. Comparing the
    // whole list also proves that there was exactly one. The extra parentheses keep the macro from
    // splitting the list at its commas.
    QCOMPARE(
        emulator.outputStartingWith(QStringLiteral("config.set ")),
        (QStringList{"config.set 10.71.1.105 ipmode=0 address=10.71.1.77 netmask=255.255.255.0 gateway=10.71.1.1"}));
    QVERIFY(emulator.outputStartingWith(QStringLiteral("config.set 10.71.1.104")).isEmpty());

    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = ModalWaiter::waitForTopLevel<QMessageBox>(100)) != nullptr);
    // Capital A here, small in the Torvane box; the comparison is case-sensitive.
    QCOMPARE(box->windowTitle(), QStringLiteral("Settings Applied"));
    QVERIFY2(box->text().contains(QStringLiteral("status: Success.")), qPrintable(box->text()));
    box->button(QMessageBox::Ok)->click();
}

// A failed QVERIFY returns from this helper only, not from the test that called it. Callers
// therefore ask QTest::currentTestFailed() afterwards and stop, or they would wait for a command
// that was never sent.
void tst_SettingsE2E::sendTorvaneAutomatic(const char *ip, const char *serial)
{
    BaseDeviceInfo device;
    device.deviceType = Torvane;
    device.ipAddress = QString::fromLatin1(ip);
    device.serialNumber = QString::fromLatin1(serial);
    m_manager->SetupDev(m_window.get(), device);
    auto *dialog = ModalWaiter::waitForTopLevel<TorvaneSetupDlg>();
    QVERIFY(dialog);
    pressOk(dialog);
}

void tst_SettingsE2E::torvaneConfirmedTwiceShowsOneBox()
{
    // The PC has two addresses on this device's link: the device hears the
    // command from both and confirms both.
    Emulator emulator;
    QVERIFY2(emulator.start({"torvane ip=10.71.1.103 serial=77"}), qPrintable(emulator.errors()));
    // Created before the command goes out, so that the count covers every box from the start.
    BoxRecorder boxes;
    sendTorvaneAutomatic("10.71.1.103", "77");
    if (QTest::currentTestFailed())
        return;

    // Both copies must have arrived before the boxes are counted; otherwise a single box could
    // merely mean that the second confirmation was still on its way.
    QTRY_COMPARE(emulator.outputStartingWith(QStringLiteral("ints 77 ok")).size(), 2);
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().title, QStringLiteral("Settings applied"));
    // Past the time the command had to be confirmed in: still one box.
    QTest::qWait(5500);
    // The whole list of titles is compared, so a late "Error" box from the deadline would fail the
    // test as well as a second success.
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Settings applied")});
}

void tst_SettingsE2E::torvaneUnconfirmedIsReported()
{
    Emulator emulator;
    // With into=silent the device takes the command, as its "ok" line shows, but the program gets
    // no confirmation.
    QVERIFY2(emulator.start({"torvane ip=192.168.71.103 serial=88 into=silent"}), qPrintable(emulator.errors()));
    BoxRecorder boxes;
    sendTorvaneAutomatic("192.168.71.103", "88");
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE(emulator.outputStartingWith(QStringLiteral("ints 88 ok")).size(), 1);
    // Ten seconds instead of the macro's usual five, because the box comes only when the time for
    // confirming has run out.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 10000);
    QCOMPARE(boxes.boxes().first().title, QStringLiteral("Error"));
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("Device did not confirm the new settings."));
    QTest::qWait(300);
    QCOMPARE(boxes.boxes().size(), 1);
    // A broadcast command goes once: in all the time it had to be confirmed,
    // it was not sent again.
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("ints 88 ok")).size(), 1);
}

void tst_SettingsE2E::ostrelDevsFailureShowsOneErrorBox_data()
{
    QTest::addColumn<QString>("device");
    // Whether the failure comes while writing (the dialog opens first).
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("error");

    // Reading and writing word the same failure differently, "error:The" against "error : The".
    // The test compares the full text, so the spacing matters.
    const QString closedRead = QStringLiteral("Connection error:The remote host closed the connection");
    const QString closedWrite = QStringLiteral("Connection error : The remote host closed the connection");
    const QString parseError = QStringLiteral("Invalid response from device (JSON parse error).");
    // tcp_on names the request that fails. In the rows with config.set the earlier config.get is
    // answered normally, which is why the dialog opens there and "writing" is true.
    QTest::newRow("reset while reading") << "ostreldevs ip=10.71.1.104 tcp=reset tcp_on=config.get" << false
                                         << closedRead;
    QTest::newRow("closed while reading")
        << "ostreldevs ip=10.71.1.104 tcp=close tcp_on=config.get" << false << closedRead;
    // A reply that breaks off is reported as unreadable JSON, not as a lost connection.
    QTest::newRow("part of a reply while reading")
        << "ostreldevs ip=10.71.1.104 tcp=partial tcp_split=30 tcp_on=config.get" << false << parseError;
    QTest::newRow("reset while writing") << "ostreldevs ip=10.71.1.104 tcp=reset tcp_on=config.set" << true
                                         << closedWrite;
    QTest::newRow("closed while writing")
        << "ostreldevs ip=10.71.1.104 tcp=close tcp_on=config.set" << true << closedWrite;
    QTest::newRow("part of a reply while writing")
        << "ostreldevs ip=10.71.1.104 tcp=partial tcp_split=20 tcp_on=config.set" << true << parseError;
}

void tst_SettingsE2E::ostrelDevsFailureShowsOneErrorBox()
{
    QFETCH(QString, device);
    QFETCH(bool, writing);
    QFETCH(QString, error);
#ifdef Q_OS_WIN
    // Windows reports a reset by the device to the program; Wine passes it
    // on not at all, and the request runs into its time-out. The Linux build
    // checks these rows.
    if (device.contains(QLatin1String("tcp=reset")) && qEnvironmentVariableIsSet("SKERROW_LAB_WINE"))
        QSKIP("Wine does not report a connection reset by the peer");
#endif
    Emulator emulator;
    QVERIFY2(emulator.start({device}), qPrintable(emulator.errors()));
    BoxRecorder boxes;

    BaseDeviceInfo info;
    info.deviceType = OstrelDevs;
    info.ipAddress = QStringLiteral("10.71.1.104");
    m_manager->SetupDev(m_window.get(), info);
    // When reading fails there is no dialog to wait for. When writing, the config.set line proves
    // that the request reached the device, so the error that follows belongs to the write and not
    // to the read.
    if (writing) {
        auto *dialog = ModalWaiter::waitForTopLevel<OstrelDevsSetupDlg>();
        QVERIFY(dialog);
        pressOk(dialog);
        QTRY_COMPARE(emulator.outputStartingWith(QStringLiteral("tcp 10.71.1.104 config.set")).size(), 1);
    }

    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 10000);
    QCOMPARE(boxes.boxes().first().title, QStringLiteral("Error"));
    QCOMPARE(boxes.boxes().first().text, error);
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    // Leaves time for a second box to turn up: one broken connection must be reported once.
    QTest::qWait(500);
    QCOMPARE(boxes.boxes().size(), 1);
    // A failed read leaves no dialog behind.
    QVERIFY(!ModalWaiter::waitForTopLevel<OstrelDevsSetupDlg>(0));
    // A reboot normally follows a successful config.set. The prefix carries no address, so a
    // reboot of any emulated device would show.
    QVERIFY(emulator.outputStartingWith(QStringLiteral("reboot ")).isEmpty());
}

void tst_SettingsE2E::addressInUseIsRefused_data()
{
    // One test body serves both families, so a row carries what differs: the object names of the
    // fields and the start of the emulator line that proves a write. The family travels as an int,
    // a type that test data can hold without registration.
    QTest::addColumn<QString>("deviceLine");
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("deviceIp");
    QTest::addColumn<QString>("ipField");
    QTest::addColumn<QString>("maskField");
    QTest::addColumn<QString>("gatewayField");
    QTest::addColumn<QString>("sentPrefix");
    // 10.71.1.120 is an address of the devices' side of lanA: the kernel
    // there answers ARP for it, and it is no device of ours.
    QTest::newRow("Torvane") << "torvane ip=192.168.71.103 serial=123456789" << int(Torvane) << "192.168.71.103"
                             << "lineEdit_ip"
                             << "lineEdit_mask"
                             << "lineEdit_gateway"
                             << "ints 123456789 ok";
    QTest::newRow("OstrelDevs") << "ostreldevs ip=10.71.1.104 inet_ipmode=0 inet_address=10.71.1.104 "
                                   "inet_netmask=255.255.255.0 inet_gateway=10.71.1.1"
                                << int(OstrelDevs) << "10.71.1.104"
                                << "lineIP"
                                << "lineMask"
                                << "lineGateway"
                                << "config.set 10.71.1.104";
}

void tst_SettingsE2E::addressInUseIsRefused()
{
    QFETCH(QString, deviceLine);
    QFETCH(int, family);
    QFETCH(QString, deviceIp);
    QFETCH(QString, ipField);
    QFETCH(QString, maskField);
    QFETCH(QString, gatewayField);
    QFETCH(QString, sentPrefix);
    Emulator emulator;
    QVERIFY2(emulator.start({deviceLine}), qPrintable(emulator.errors()));
    // Captures from before the dialog opens, so the counts of log lines below cover both presses
    // of OK.
    MessageCapture log;

    BaseDeviceInfo device;
    device.deviceType = family;
    device.ipAddress = deviceIp;
    // Has to equal the serial in the Torvane row, whose expected output line begins with it.
    device.serialNumber = QStringLiteral("123456789");
    m_manager->SetupDev(m_window.get(), device);
    // The base class, since each row opens a different dialog.
    auto *dialog = ModalWaiter::waitForTopLevel<QDialog>();
    QVERIFY(dialog);
    dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"))->click();
    dialog->findChild<IpAddressEdit *>(ipField)->setText(QStringLiteral("10.71.1.120"));
    dialog->findChild<IpAddressEdit *>(maskField)->setText(QStringLiteral("255.255.255.0"));
    dialog->findChild<IpAddressEdit *>(gatewayField)->setText(QStringLiteral("10.71.1.1"));
    auto *outcome = dialog->findChild<QLabel *>(QStringLiteral("labelAddressCheck"));
    auto *anyway = dialog->findChild<QCheckBox *>(QStringLiteral("checkAssignAnyway"));
    QVERIFY(outcome);
    QVERIFY(anyway);
    // The box must start out unchecked, or the first OK would already override the refusal this
    // test is about.
    QVERIFY(!anyway->isChecked());
    pressOk(dialog);

    // Refused beside the address, the dialog open, nothing sent.
    QTRY_VERIFY_WITH_TIMEOUT(outcome->text().startsWith(QStringLiteral("10.71.1.120 is in use by another host (MAC ")),
                             30000);
    // The MAC address itself is not compared, only that the text closes the bracket opened before
    // it.
    QVERIFY2(outcome->text().endsWith(QLatin1Char(')')), qPrintable(outcome->text()));
    QVERIFY(dialog->isVisible());
    QVERIFY(anyway->isVisible());
    QCOMPARE(log.startingWith(QStringLiteral("Address check: 10.71.1.120 is in use by another host")).size(), 1);

    // The user knows better: the same address goes out, once, and the log
    // says so.
    anyway->click();
    // The same dialog again, with its fields unchanged: only the checkbox differs from the OK that
    // was refused.
    pressOk(dialog);
    QTRY_COMPARE_WITH_TIMEOUT(emulator.outputStartingWith(sentPrefix).size(), 1, 30000);
    // Both families print the new address as "address=", so one check fits either row.
    QVERIFY2(emulator.outputStartingWith(sentPrefix).first().contains(QStringLiteral("address=10.71.1.120")),
             qPrintable(emulator.outputStartingWith(sentPrefix).first()));
    QCOMPARE(log.startingWith(QStringLiteral("Assign even if in use: 10.71.1.120")).size(), 1);
    // Only the one command: the refused OK sent nothing.
    QCOMPARE(emulator.outputStartingWith(sentPrefix).size(), 1);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SettingsE2E)
#include "tst_settings_e2e.moc"
