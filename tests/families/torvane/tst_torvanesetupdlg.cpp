/*
 * Opens the Torvane settings dialog through its controller over a real window and checks what OK
 * and Cancel lead to. The tests of the form find its widgets by object name and work them with
 * simulated clicks and setText. Where sending matters, a QSignalSpy on sendConfigToWorker is set
 * up before the dialog opens, since a spy records just what is emitted after its construction. The
 * window and controller are made anew for each test and each data row, so no form contents or
 * signals carry over. The message box test needs no dialog: it calls SettingsApplied on the
 * controller directly.
 */
#include "ModalWaiter.h"
#include "NetLab.h"

#include "families/torvane/TorvaneConfig.h"
#include "families/torvane/TorvaneController.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QtTest>

// The controller here never gets its worker thread: what the dialog sends is
// caught at sendConfigToWorker, so no socket is opened.
class TestTorvaneSetupDlg final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these three by name: initTestCase once before the first test, init and cleanup
    // around each test function and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void automaticSendsWithoutValidating();
    void manualInvalidStaysOpen_data();
    void manualInvalidStaysOpen();
    void manualValidSendsFixedAddresses();
    void backToAutomaticKeepsContents();
    void cancelSendsNothing();
    void settingsAppliedBox_data();
    void settingsAppliedBox();

private:
    TorvaneSetupDlg *openDialog(const QString &serial);
    static void pressButton(QDialogButtonBox *box, QDialogButtonBox::StandardButton which);
    static std::shared_ptr<const TorvaneConfig> sentConfig(const QSignalSpy &spy);

    // Parent of the dialogs opened by openDialog; made in init, deleted in cleanup.
    QWidget *m_window = nullptr;
    // Has no parent object, so cleanup has to delete it.
    TorvaneController *m_controller = nullptr;
};

void TestTorvaneSetupDlg::initTestCase()
{
    // OK on a fixed address asks the network first.
    NetLab::require();
}

void TestTorvaneSetupDlg::init()
{
    m_window = new QWidget;
    m_window->show();
    // Showing a window is asynchronous; the dialog is window modal and needs its parent on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_controller = new TorvaneController;
}

void TestTorvaneSetupDlg::cleanup()
{
    // A failed check leaves its test at once, perhaps with a dialog still open. Dialogs are closed
    // first, while their controller and parent window still exist.
    ModalWaiter::closeAllDialogs();
    delete m_controller;
    delete m_window;
    // Deletion on close goes through deleteLater, which waits for an event loop. The null receiver
    // means the waiting deletions of all objects in this thread are carried out here, before the
    // next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Works only if ShowDialog returns while the dialog is still up, because the modal widget is
// looked up afterwards. The cast gives null when there is no modal widget or it is of another
// class, so callers check the result before using it.
TorvaneSetupDlg *TestTorvaneSetupDlg::openDialog(const QString &serial)
{
    BaseDeviceInfo info;
    info.deviceType = Torvane;
    info.serialNumber = serial;
    info.ipAddress = QStringLiteral("10.71.1.100");
    m_controller->ShowDialog(m_window, info);
    return qobject_cast<TorvaneSetupDlg *>(ModalWaiter::waitForModal());
}

// Clicks the real button, so the box's own accept and reject signals drive the dialog. A box
// without that button returns null; the check then ends this helper but not the calling test,
// which runs on with the failure recorded.
void TestTorvaneSetupDlg::pressButton(QDialogButtonBox *box, QDialogButtonBox::StandardButton which)
{
    QPushButton *button = box->button(which);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Returns the one configuration sent, or null if there were no signals, more than one, or a
// configuration of another class. A non-null result therefore also proves that nothing was sent
// twice. The shared pointer keeps the configuration alive independently of the spy.
std::shared_ptr<const TorvaneConfig> TestTorvaneSetupDlg::sentConfig(const QSignalSpy &spy)
{
    if (spy.size() != 1)
        return nullptr;
    return std::dynamic_pointer_cast<const TorvaneConfig>(spy.at(0).at(0).value<ConfigPtr>());
}

void TestTorvaneSetupDlg::form()
{
    TorvaneSetupDlg *dialog = openDialog(QStringLiteral("SN42"));
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), m_window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dialog->objectName(), QStringLiteral("TorvaneSetupDlg"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Torvane connection settings"));
    // Drawn 320 pixels wide; wider where its texts need more.
    QVERIFY(dialog->minimumWidth() >= 320);
    QVERIFY(dialog->layout());
    // Expanding by the layout's minimum must change nothing, so the dialog's minimum covers the
    // layout in both directions. With a minimum of 320x242, a layout needing 300x200 passes, while
    // one needing 350x200 gives 350x242 and fails.
    QCOMPARE(dialog->minimumSize().expandedTo(dialog->layout()->totalMinimumSize()), dialog->minimumSize());
    QCOMPARE(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    auto *label = dialog->findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Target device serial number"));

    auto *serial = dialog->findChild<QLineEdit *>(QStringLiteral("lineSerialNumber"));
    QVERIFY(serial);
    QCOMPARE(serial->text(), QStringLiteral("SN42"));
    QVERIFY(!serial->isEnabled());
    // A disabled widget drops key events, so the serial number can be read but not typed over.
    QTest::keyClicks(serial, QStringLiteral("x"));
    QCOMPARE(serial->text(), QStringLiteral("SN42"));

    auto *radioAuto = dialog->findChild<QRadioButton *>(QStringLiteral("radioAuto"));
    auto *radioManual = dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"));
    QVERIFY(radioAuto && radioManual);
    QCOMPARE(radioAuto->text(), QStringLiteral("Obtain an IP address automatically"));
    QCOMPARE(radioManual->text(), QStringLiteral("Use the following IP address"));
    QVERIFY(radioAuto->isChecked());
    QVERIFY(!radioManual->isChecked());

    const struct
    {
        // The object name used for the lookup; the text on screen is labelText.
        const char *label;
        const char *labelText;
        const char *field;
        IpAddressEdit::Mode mode;
    } rows[] = {
        {"label_2", "IP address", "lineEdit_ip", IpAddressEdit::IPv4},
        {"label_3", "Subnet mask", "lineEdit_mask", IpAddressEdit::SubnetMask},
        {"label_4", "Default gateway", "lineEdit_gateway", IpAddressEdit::IPv4},
    };
    for (const auto &row : rows) {
        auto *rowLabel = dialog->findChild<QLabel *>(QString::fromLatin1(row.label));
        auto *field = dialog->findChild<IpAddressEdit *>(QString::fromLatin1(row.field));
        // The field's name goes into the failure message, which tells the rows of the loop apart.
        QVERIFY2(rowLabel && field, row.field);
        QCOMPARE(rowLabel->text(), QString::fromLatin1(row.labelText));
        QCOMPARE(field->property("mode").toInt(), int(row.mode));
        // Automatic is the initial choice, so the address fields start disabled.
        QVERIFY2(!field->isEnabled(), row.field);
        // An empty field still returns the three dots that separate its four parts, not an empty
        // string.
        QCOMPARE(field->text(), QStringLiteral("..."));
        QCOMPARE(field->minimumHeight(), 24);
        QCOMPARE(field->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(field->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // Built but not shown, the form keeps its designed size.
    TorvaneSetupDlg fresh(nullptr);
    // This one lives on the stack and is neither shown nor closed, so a delete on close cannot
    // reach it.
    QCOMPARE(fresh.size(), QSize(320, 242));
}

void TestTorvaneSetupDlg::automaticSendsWithoutValidating()
{
    QSignalSpy sent(m_controller, &BaseDeviceController::sendConfigToWorker);
    QPointer<TorvaneSetupDlg> dialog = openDialog(QStringLiteral("123456789"));
    QVERIFY(dialog);
    const auto fields = dialog->findChildren<IpAddressEdit *>();
    QCOMPARE(fields.size(), 3);
    // The fields die with the dialog; look at them while it is accepted.
    QList<bool> marked;
    // The slot runs inside the OK click, before that click returns. It copies the list of field
    // pointers but writes to the local list by reference; the connection ends with the dialog,
    // which the check below waits for.
    connect(dialog, &QDialog::accepted, this, [&marked, fields] {
        for (IpAddressEdit *field : fields)
            marked << field->property("invalid").toBool();
    });

    pressButton(dialog->findChild<QDialogButtonBox *>(), QDialogButtonBox::Ok);

    // The QPointer turns null when the dialog is really destroyed. That may come after the click
    // returns, so the event loop is run until then.
    QTRY_VERIFY(!dialog);
    // Three entries also show that accepted was emitted exactly once: a second emission would have
    // left six.
    QCOMPARE(marked, QList<bool>({false, false, false}));
    const auto config = sentConfig(sent);
    QVERIFY(config);
    QVERIFY(config->automatic);
    QCOMPARE(config->serialNumber, QStringLiteral("123456789"));
    // The empty fields would be refused in manual mode; here their dots are passed on as they
    // stand.
    QCOMPARE(config->ipAddress, QStringLiteral("..."));
    QCOMPARE(config->subnetMask, QStringLiteral("..."));
    QCOMPARE(config->gateway, QStringLiteral("..."));
}

void TestTorvaneSetupDlg::manualInvalidStaysOpen_data()
{
    // The flags stand in the order address, mask, gateway, the same order as the field list in the
    // test that reads them.
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QList<bool>>("invalid");

    QTest::newRow("all empty") << QString() << QString() << QString() << QList<bool>{true, true, true};
    QTest::newRow("address empty, mask with a gap") << QString() << "255.0.255.0"
                                                    << "192.168.1.1" << QList<bool>{true, true, false};
    // Zero has no gap in its bits and is refused all the same.
    QTest::newRow("mask zero, gateway empty") << "192.168.1.10"
                                              << "0.0.0.0" << QString() << QList<bool>{false, true, true};
    QTest::newRow("only the mask") << "192.168.1.10"
                                   << "255.255.0.255"
                                   << "192.168.1.1" << QList<bool>{false, true, false};
    // The third part is empty; three parts out of four do not make an address.
    QTest::newRow("gateway partly filled") << "192.168.1.10"
                                           << "255.255.255.0"
                                           << "192.168..1" << QList<bool>{false, false, true};
}

void TestTorvaneSetupDlg::manualInvalidStaysOpen()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QList<bool>, invalid);

    QSignalSpy sent(m_controller, &BaseDeviceController::sendConfigToWorker);
    QPointer<TorvaneSetupDlg> dialog = openDialog(QStringLiteral("SN42"));
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QRadioButton *>(QStringLiteral("radioManual")), Qt::LeftButton);
    const QList<IpAddressEdit *> fields = {
        dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_ip")),
        dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_mask")),
        dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_gateway")),
    };
    const QStringList texts = {ip, mask, gateway};
    for (int i = 0; i < fields.size(); ++i) {
        // The click on the manual choice must have enabled the fields by now.
        QVERIFY(fields[i]->isEnabled());
        fields[i]->setText(texts[i]);
    }

    pressButton(dialog->findChild<QDialogButtonBox *>(), QDialogButtonBox::Ok);
    // Lets anything the click has queued take effect, so that a late close or message box would be
    // seen by the checks below.
    QCoreApplication::processEvents();

    // A closed dialog can exist until its deferred deletion, so a live pointer alone proves
    // little; it must also still be visible and the active modal widget.
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), dialog.data());
    QCOMPARE(sent.size(), 0);
    QList<bool> marked;
    for (IpAddressEdit *field : fields)
        marked << field->property("invalid").toBool();
    // Comparing the whole list also catches a valid field marked by mistake.
    QCOMPARE(marked, invalid);
    // Bad input is reported by marking the fields, without a message box.
    QVERIFY(ModalWaiter::visibleMessageBoxes().isEmpty());
}

void TestTorvaneSetupDlg::manualValidSendsFixedAddresses()
{
    QSignalSpy sent(m_controller, &BaseDeviceController::sendConfigToWorker);
    QPointer<TorvaneSetupDlg> dialog = openDialog(QStringLiteral("123456789"));
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QRadioButton *>(QStringLiteral("radioManual")), Qt::LeftButton);
    auto *ip = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_ip"));
    auto *mask = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_mask"));
    auto *gateway = dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_gateway"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();

    // A first attempt with a bad mask, then the corrected form.
    ip->setText(QStringLiteral("192.168.1.10"));
    // 254 is 11111110 in binary, so a zero bit stands before the last eight ones and the mask is
    // refused.
    mask->setText(QStringLiteral("255.255.254.255"));
    gateway->setText(QStringLiteral("192.168.1.1"));
    pressButton(buttons, QDialogButtonBox::Ok);
    QVERIFY(dialog);
    QVERIFY(mask->property("invalid").toBool());

    // The refused attempt left the dialog open, so the widget pointers fetched earlier are still
    // good.
    mask->setText(QStringLiteral("255.255.255.0"));
    pressButton(buttons, QDialogButtonBox::Ok);

    QTRY_VERIFY(!dialog);
    // Since sentConfig accepts exactly one signal, this also proves that the refused first attempt
    // sent nothing.
    const auto config = sentConfig(sent);
    QVERIFY(config);
    QVERIFY(!config->automatic);
    QCOMPARE(config->serialNumber, QStringLiteral("123456789"));
    QCOMPARE(config->ipAddress, QStringLiteral("192.168.1.10"));
    QCOMPARE(config->subnetMask, QStringLiteral("255.255.255.0"));
    QCOMPARE(config->gateway, QStringLiteral("192.168.1.1"));
}

void TestTorvaneSetupDlg::backToAutomaticKeepsContents()
{
    QSignalSpy sent(m_controller, &BaseDeviceController::sendConfigToWorker);
    QPointer<TorvaneSetupDlg> dialog = openDialog(QStringLiteral("SN42"));
    QVERIFY(dialog);
    auto *radioAuto = dialog->findChild<QRadioButton *>(QStringLiteral("radioAuto"));
    auto *radioManual = dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"));
    const QList<IpAddressEdit *> fields = {
        dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_ip")),
        dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_mask")),
        dialog->findChild<IpAddressEdit *>(QStringLiteral("lineEdit_gateway")),
    };

    QTest::mouseClick(radioManual, Qt::LeftButton);
    QVERIFY(!radioAuto->isChecked());
    for (IpAddressEdit *field : fields)
        QVERIFY(field->isEnabled());
    // The mask is left invalid: in automatic mode nothing is checked.
    fields[0]->setText(QStringLiteral("10.0.0.7"));
    fields[1]->setText(QStringLiteral("255.0.255.0"));
    fields[2]->setText(QStringLiteral("10.0.0.1"));

    QTest::mouseClick(radioAuto, Qt::LeftButton);
    QVERIFY(!radioManual->isChecked());
    for (IpAddressEdit *field : fields)
        QVERIFY(!field->isEnabled());
    // Disabling a field must not clear or correct its text.
    QCOMPARE(fields[1]->text(), QStringLiteral("255.0.255.0"));

    pressButton(dialog->findChild<QDialogButtonBox *>(), QDialogButtonBox::Ok);

    QTRY_VERIFY(!dialog);
    const auto config = sentConfig(sent);
    QVERIFY(config);
    // The flag tells the two modes apart; the texts are sent in both, here even with the mask that
    // manual mode would refuse.
    QVERIFY(config->automatic);
    QCOMPARE(config->serialNumber, QStringLiteral("SN42"));
    QCOMPARE(config->ipAddress, QStringLiteral("10.0.0.7"));
    QCOMPARE(config->subnetMask, QStringLiteral("255.0.255.0"));
    QCOMPARE(config->gateway, QStringLiteral("10.0.0.1"));
}

void TestTorvaneSetupDlg::cancelSendsNothing()
{
    QSignalSpy sent(m_controller, &BaseDeviceController::sendConfigToWorker);
    QPointer<TorvaneSetupDlg> dialog = openDialog(QStringLiteral("SN42"));
    QVERIFY(dialog);

    pressButton(dialog->findChild<QDialogButtonBox *>(), QDialogButtonBox::Cancel);

    // The count is read after the dialog is gone, so a send during closing would be noticed too.
    QTRY_VERIFY(!dialog);
    QCOMPARE(sent.size(), 0);
}

void TestTorvaneSetupDlg::settingsAppliedBox_data()
{
    // The serial handed in, the marked-up text the box must hold, and the plain text a user must
    // read.
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain serial") << "12345"
                                  << "<b>Torvane parameters (S/N 12345) updated successfully.</b>"
                                  << "Torvane parameters (S/N 12345) updated successfully.";
    // The serial is escaped once: its angle brackets become entities, and so does the ampersand
    // that opens its own entity. Rendering undoes one level and gives back the serial as passed
    // in. Unescaped, the x would turn italic and its tags would vanish from the text.
    QTest::newRow("markup in serial shows literally")
        << "<i>x</i>&amp;"
        << "<b>Torvane parameters (S/N &lt;i&gt;x&lt;/i&gt;&amp;amp;) updated successfully.</b>"
        << "Torvane parameters (S/N <i>x</i>&amp;) updated successfully.";
    QTest::newRow("empty serial") << ""
                                  << "<b>Torvane parameters (S/N ) updated successfully.</b>"
                                  << "Torvane parameters (S/N ) updated successfully.";
}

void TestTorvaneSetupDlg::settingsAppliedBox()
{
    QFETCH(QString, serial);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    m_controller->SettingsApplied(serial);

    QPointer<QMessageBox> box = ModalWaiter::waitForTopLevel<QMessageBox>();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Settings applied"));
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->informativeText(), QStringLiteral("The device must be rebooted for the changes to take effect."));
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));

    // Qt's own object name for the label that shows a message box's main text.
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QTextDocument rendered;
    rendered.setHtml(label->text());
    // The label must treat its text as rich text, by setting or by Qt's automatic detection;
    // otherwise the tags would appear on screen and the rendering above would prove nothing.
    QVERIFY(Qt::mightBeRichText(label->text()) || label->textFormat() == Qt::RichText);
    QCOMPARE(rendered.toPlainText(), shown);

    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    // Clicking OK closes the box, and delete on close then clears the pointer.
    QTRY_VERIFY(!box);
}

// Creates the QApplication that widgets need and runs the tests. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTorvaneSetupDlg)
#include "tst_torvanesetupdlg.moc"
