/*
 * Drives the address assignment dialog through its own widgets, with the devices, the searches for
 * verification and the address checks played by the test. Before each test a manager gets two
 * played families; a test then opens the dialog, fills in the form or loads a plan, and clicks
 * Apply. What the dialog sends lands in a family's list of calls, and nothing moves on until the
 * test emits an outcome for that request, so each state between two devices can be inspected.
 * Results are read back from the table, the summary label and the files written. A played address
 * check has to be in place before the dialog is opened.
 */
#include "MessageCapture.h"
#include "PlayedAddressCheck.h"

#include "ui/AssignAddressesDialog.h"
#include "ui/ReservationExportDialog.h"
#include "widgets/IpAddressEdit.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// A family that can change addresses, played by the test: it notes each
// change it is asked for and leaves its progress and outcome to the test.
class FakeFamily final : public BaseDeviceController
{
public:
    // Holds copies of the arguments, so a test can look at a change long after the dialog's call
    // has returned.
    struct Call
    {
        // The number that has to be handed back in assignmentProgress and assignmentEnded: the
        // dialog matches an outcome to its row by it.
        quint64 request;
        BaseDeviceInfo device;
        AddressAssignment assignment;
    };

    explicit FakeFamily(DeviceTypes type)
        : m_type(type)
    {
    }

    DeviceTypes DeviceType() const override { return m_type; }
    void ShowDialog(QWidget *, BaseDeviceInfo) override { }
    void SettingsApplied(QString) override { }
    bool canAssignAddress() const override { return true; }
    // Returns without emitting anything, so the change counts as under way until the test emits
    // assignmentEnded with the same request number. That is what lets a test cancel, or send a
    // stray outcome, in the middle of a batch.
    void assignAddress(quint64 request, const BaseDeviceInfo &device, const AddressAssignment &assignment) override
    {
        calls.append({request, device, assignment});
    }

    // In the order asked for and never cleared, so after a retry the new calls follow those of the
    // first batch: indices 0 and 1 stay the first two changes, 2 is the next one.
    QList<Call> calls;

private:
    DeviceTypes m_type;
};

// Builds a device as a search would report it. The name is derived from the serial number, "T1"
// giving "Rack T1", and the CSV and reservation tests expect that text in their files. Without a
// MAC address the device cannot get a reservation.
BaseDeviceInfo device(int type, const QString &ip, const QString &serial, const QString &mac = QString())
{
    BaseDeviceInfo info;
    info.deviceType = type;
    info.ipAddress = ip;
    info.serialNumber = serial;
    info.macAddress = mac;
    info.name = QStringLiteral("Rack ") + serial;
    return info;
}

// The site of the plan tests: two Torvane devices, two OstrelDevs devices
// and one of a family that only answers the search.
QList<BaseDeviceInfo> planSite()
{
    // T1 and T2 share one address on purpose: Torvane devices stay changeable then and are told
    // apart by serial number. The OldProtocol device has no family in the manager that init()
    // builds, so its row can never be sent.
    return {device(Torvane, "192.168.1.254", "T1"), device(Torvane, "192.168.1.254", "T2"),
            device(OstrelDevs, "192.168.1.20", "21", "00-50-C2-00-00-01"),
            device(OstrelDevs, "192.168.1.21", "22", "00-50-C2-00-00-02"), device(OldProtocol, "192.168.1.7", "O1")};
}

const QByteArray sitePlan("Serial;MAC;IP;Gateway;Mode;Note\r\n"
                          "T1;;10.0.0.11;10.0.0.1;;rack 1\r\n"
                          ";00:50:c2:00:00:01;10.0.0.12;10.0.0.1;fixed;hall\r\n"
                          "T2;;10.0.0.300;;;typo\r\n"
                          "O1;;10.0.0.14;;;old one\r\n"
                          "T9;;10.0.0.15;;;not here\r\n"
                          ";0050.c200.0002;;;DHCP;\r\n");

// Gives the name a screen reader would be told, which may be built by the widget's accessible
// interface and not be set on the widget itself. The interface belongs to Qt's cache and must not
// be deleted here.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

// The dialog with families played by the test (ctest runs it also with
// QT_FONT_DPI=192 and with QT_SCALE_FACTOR=2).
class tst_AssignAddressesDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void previewFollowsTheForm();
    void devicesChangedOneAtATime();
    void cancelWaitsForTheDeviceInProgress_data();
    void cancelWaitsForTheDeviceInProgress();
    void runningSearchEndsFirst_data();
    void runningSearchEndsFirst();
    void planPreviewShowsEachLine();
    void badPlanSendsNothing_data();
    void badPlanSendsNothing();
    void planReadAsWindows1252();
    void namedPipeIsNoPlan();
    void verifyThenRetryTheRest();
    void planRefusesAnAddressInUse_data();
    void planRefusesAnAddressInUse();
    void countingSkipsAddressesInUse();
    void resultsSavedAsCsv();
    void reservationsOfThePlan();
    void reservationsWaitForTheCheck();
    void reportSavedAfterTheBatch();
    void fieldsNamedAfterTheirLabels();
    void everyTextFits();

private:
    AssignAddressesDialog *open(const QList<BaseDeviceInfo> &devices);
    // Opens the dialog over the plan site and loads PLAN through the Load
    // Plan button, the file chosen by the test.
    bool openPlan(const QByteArray &plan);
    // Opens the dialog over the plan site first if none is open, so a test can bring a path that
    // is not a regular file.
    bool openPlanAt(const QString &path);
    // Ends every change asked for so far that has not ended, with SUCCESS.
    void endChanges(FakeFamily *family, int from, bool success, const QString &status);
    QStringList column(int column) const;
    void typeFirst(const QString &address);
    // Finds a widget by its object name, so renaming one in the dialog ends the whole test run
    // with that name in the message. QVERIFY is no choice here: it leaves the function with a
    // plain return, which one that returns a value cannot have.
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    // The button is looked up by its role and not by its text: the same button reads "Close" once
    // the batch is over.
    QPushButton *closeButton() const { return child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel); }

    std::unique_ptr<DeviceManager> m_manager;
    // Plain pointers for looking into the families that were handed to the manager; the fixture
    // never deletes them, and init() replaces them for each test.
    FakeFamily *m_torvane = nullptr;
    FakeFamily *m_ostrel = nullptr;
    std::unique_ptr<AssignAddressesDialog> m_dialog;
    // One folder for the whole run, so files of earlier tests are still there: a test has to
    // overwrite or remove a name it uses again.
    QTemporaryDir m_files;
    // The address check the dialog gets, when the test plays one.
    std::unique_ptr<PlayedChecks> m_checks;
};

// Runs before each test function and each of its data rows, so calls and request numbers do not
// carry over from one row to the next.
void tst_AssignAddressesDialog::init()
{
    m_manager = std::make_unique<DeviceManager>();
    m_torvane = new FakeFamily(Torvane);
    m_ostrel = new FakeFamily(OstrelDevs);
    m_manager->AddDevice(m_torvane);
    m_manager->AddDevice(m_ostrel);
}

void tst_AssignAddressesDialog::cleanup()
{
    // The dialog goes first: it was given a bare pointer to the manager and a factory from the
    // played checks, and both have to outlive it.
    m_dialog.reset();
    m_checks.reset();
    m_manager.reset();
}

AssignAddressesDialog *tst_AssignAddressesDialog::open(const QList<BaseDeviceInfo> &devices)
{
    // The same list is passed for both device arguments, so every device of the site is also a
    // selected one.
    m_dialog = std::make_unique<AssignAddressesDialog>(m_manager.get(), devices, devices);
    // Only tests that set m_checks before opening get a check to answer. In the others Apply sends
    // the first change at once, which their call counts rely on.
    if (m_checks)
        m_dialog->setAddressCheck(m_checks->factory());
    m_dialog->show();
    // Visibility, focus and sizes are tested later, and these are settled only when the window is
    // really on screen.
    if (!QTest::qWaitForWindowExposed(m_dialog.get()))
        return nullptr;
    return m_dialog.get();
}

bool tst_AssignAddressesDialog::openPlan(const QByteArray &plan)
{
    if (!open(planSite()))
        return false;
    const QString path = m_files.filePath(QStringLiteral("plan.csv"));
    QFile file(path);
    // A short write counts as a failure too, or a test would go on with a truncated plan and fail
    // for the wrong reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(plan) != plan.size())
        return false;
    // Closing flushes the buffered bytes, so the dialog reads the whole plan when it opens the
    // same path.
    file.close();
    return openPlanAt(path);
}

bool tst_AssignAddressesDialog::openPlanAt(const QString &path)
{
    if (!m_dialog && !open(planSite()))
        return false;
    // The path is captured by value because the dialog keeps the chooser after this function has
    // returned.
    m_dialog->setFileChooser([path](QWidget *, bool save) { return save ? QString() : path; });
    QTest::mouseClick(child<QPushButton>("pushLoadPlan"), Qt::LeftButton);
    // True says only that the dialog has left the form for a plan. A plan that cannot be used
    // switches the mode as well, so the tests of bad plans also expect true here.
    return m_dialog->isPlanMode();
}

void tst_AssignAddressesDialog::endChanges(FakeFamily *family, int from, bool success, const QString &status)
{
    // The size is read again on each pass. An outcome makes the dialog send the next change before
    // the emit returns, and if that goes to the same family the loop ends it too: with two
    // OstrelDevs rows left, one call from index 0 ends both.
    for (int i = from; i < family->calls.size(); ++i)
        Q_EMIT family->assignmentEnded(family->calls.at(i).request, success, status);
}

// Reads one column from top to bottom, so comparing the list checks the number and the order of
// the rows along with their texts.
QStringList tst_AssignAddressesDialog::column(int column) const
{
    auto *table = child<QTreeWidget>("treePlan");
    QStringList texts;
    for (int row = 0; row < table->topLevelItemCount(); ++row)
        texts.append(table->topLevelItem(row)->text(column));
    return texts;
}

void tst_AssignAddressesDialog::typeFirst(const QString &address)
{
    child<IpAddressEdit>("lineFirstIp")->setText(address);
}

void tst_AssignAddressesDialog::previewFollowsTheForm()
{
    // The middle device belongs to no family in the manager, and the last one has the address of
    // the first but is of another family.
    QVERIFY(open({device(Torvane, "192.168.1.254", "T1"), device(OldProtocol, "192.168.1.7", "O1"),
                  device(OstrelDevs, "192.168.1.254", "S1")}));
    auto *apply = child<QPushButton>("pushApply");
    auto *first = child<IpAddressEdit>("lineFirstIp");

    // Nothing typed yet: nothing to send, and nothing marked as wrong.
    QVERIFY(!apply->isEnabled());
    QVERIFY(!first->isInvalid());
    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress), (QStringList{"", "", ""}));
    // The hint about the missing address stands in the status column while the field itself stays
    // unmarked, so an untouched form does not look like a mistake.
    QVERIFY(column(AssignAddressesDialog::ColumnStatus).first().startsWith(QLatin1String("Enter a valid first")));

    typeFirst(QStringLiteral("10.0.0.10"));
    QVERIFY(apply->isEnabled());
    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress), (QStringList{"10.0.0.10", "", "10.0.0.11"}));
    // The OstrelDevs device shares its address with the Torvane one.
    const QStringList statuses = column(AssignAddressesDialog::ColumnStatus);
    QCOMPARE(statuses.at(0), QStringLiteral("Ready"));
    QVERIFY2(statuses.at(1).startsWith(QLatin1String("Not changeable")), qPrintable(statuses.at(1)));
    QVERIFY2(statuses.at(2).startsWith(QLatin1String("Another device also answers from 192.168.1.254")),
             qPrintable(statuses.at(2)));
    // Only the Torvane row counts: one device cannot be changed at all and the other is held back
    // by the shared address.
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("1 of 3 selected devices will be changed."));

    // A mask with a gap: marked, and nothing to send.
    child<IpAddressEdit>("lineMask")->setText(QStringLiteral("255.0.255.0"));
    QVERIFY(child<IpAddressEdit>("lineMask")->isInvalid());
    QVERIFY(!apply->isEnabled());

    child<QRadioButton>("radioAuto")->click();
    // The bad mask is still in the field, but with automatic addresses it is not used, so it may
    // neither be marked nor block Apply.
    QVERIFY(!child<IpAddressEdit>("lineMask")->isInvalid());
    QVERIFY(!first->isEnabled());
    QVERIFY(apply->isEnabled());
    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress), (QStringList{"Automatic", "", "Automatic"}));
}

void tst_AssignAddressesDialog::devicesChangedOneAtATime()
{
    // The families alternate, so the batch has to pass from one to the other and back. T1 and T2
    // share an address, which does not stop either Torvane device.
    QVERIFY(open({device(Torvane, "192.168.1.254", "T1"), device(OstrelDevs, "192.168.1.9", "S1"),
                  device(Torvane, "192.168.1.254", "T2")}));
    typeFirst(QStringLiteral("10.0.0.10"));
    child<IpAddressEdit>("lineGateway")->setText(QStringLiteral("10.0.0.1"));
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);

    // Exactly one change is out after Apply. The OstrelDevs device has to wait although it belongs
    // to a family that is idle.
    QCOMPARE(m_torvane->calls.size(), 1);
    QVERIFY(m_ostrel->calls.isEmpty());
    // A copy, not a reference: the list grows when T2 is sent later, which could move its
    // elements.
    const FakeFamily::Call first = m_torvane->calls.first();
    QCOMPARE(first.device.serialNumber, QStringLiteral("T1"));
    QCOMPARE(first.assignment.ipAddress, QStringLiteral("10.0.0.10"));
    // The test never typed a mask, so this is the one the form starts with.
    QCOMPARE(first.assignment.subnetMask, QStringLiteral("255.255.255.0"));
    QCOMPARE(first.assignment.gateway, QStringLiteral("10.0.0.1"));
    QVERIFY(!first.assignment.automatic);
    // The row being changed reads "Waiting" as well: its text changes only when the family reports
    // progress or an outcome.
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Waiting", "Waiting", "Waiting"}));
    QVERIFY(!child<IpAddressEdit>("lineFirstIp")->isEnabled());
    QVERIFY(!child<QPushButton>("pushApply")->isEnabled());

    Q_EMIT m_torvane->assignmentProgress(first.request, QStringLiteral("Sent"));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus).first(), QStringLiteral("Sent"));
    // Another request's outcome, or one of the other family, is not this one's.
    Q_EMIT m_torvane->assignmentEnded(first.request + 100, true, QStringLiteral("Confirmed"));
    Q_EMIT m_ostrel->assignmentEnded(first.request, true, QStringLiteral("Success"));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus).first(), QStringLiteral("Sent"));
    QVERIFY(m_ostrel->calls.isEmpty());

    Q_EMIT m_torvane->assignmentEnded(first.request, true, QStringLiteral("Confirmed"));
    QCOMPARE(m_ostrel->calls.size(), 1);
    QCOMPARE(m_ostrel->calls.first().assignment.ipAddress, QStringLiteral("10.0.0.11"));
    // Request numbers are not reused between families, so an outcome of one can hardly be taken
    // for that of the other.
    QVERIFY(m_ostrel->calls.first().request != first.request);
    // A second outcome of a change that has ended changes nothing.
    Q_EMIT m_torvane->assignmentEnded(first.request, false, QStringLiteral("late"));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus).first(), QStringLiteral("Confirmed"));

    // A failure does not stop the batch: T2 is sent right after it.
    Q_EMIT m_ostrel->assignmentEnded(m_ostrel->calls.first().request, false, QStringLiteral("Failed"));
    QCOMPARE(m_torvane->calls.size(), 2);
    // A spy counts only what is emitted after it was made, so it has to exist before the last
    // outcome.
    QSignalSpy finished(m_dialog.get(), &AssignAddressesDialog::applyFinished);
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    QCOMPARE(finished.size(), 1);

    QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Confirmed", "Failed", "Confirmed"}));
    // The bar counts devices that are done with, failed ones included, so it reaches 3 while the
    // summary speaks of 2 changed.
    QCOMPARE(child<QProgressBar>("progressBar")->value(), 3);
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("2 of 3 devices changed."));
    QCOMPARE(closeButton()->text(), QStringLiteral("Close"));
    QTest::mouseClick(closeButton(), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
}

void tst_AssignAddressesDialog::cancelWaitsForTheDeviceInProgress_data()
{
    // The three ways out of the dialog have to behave alike, and each of them gets a fresh dialog.
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("closing the window") << "close";
}

void tst_AssignAddressesDialog::cancelWaitsForTheDeviceInProgress()
{
    QFETCH(QString, how);
    QVERIFY(open(
        {device(Torvane, "10.0.0.5", "T1"), device(Torvane, "10.0.0.6", "T2"), device(Torvane, "10.0.0.7", "T3")}));
    typeFirst(QStringLiteral("10.0.0.10"));
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    // Ending T1 makes the dialog send T2 at once, so there is one device done, one under way and
    // one not yet sent when the cancel comes.
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    QCOMPARE(m_torvane->calls.size(), 2);

    if (how == QLatin1String("button"))
        QTest::mouseClick(closeButton(), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    else
        m_dialog->close();
    // The second device's change is under way: the dialog waits for it.
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_dialog->isApplying());
    // The cancel is already noted, so the button stays off until the outcome of the running change
    // is known.
    QVERIFY(!closeButton()->isEnabled());

    QSignalSpy finished(m_dialog.get(), &AssignAddressesDialog::applyFinished);
    // The outcome of T2 still counts and ends the batch: T3 is marked "Cancelled" without ever
    // being sent, which is why the number of calls stays at 2.
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_torvane->calls.size(), 2);
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Confirmed", "Confirmed", "Cancelled"}));
    // The dialog stays open so the user can read what was changed before the cancel. Only now,
    // with nothing under way, does Esc close it.
    QVERIFY(m_dialog->isVisible());
    QVERIFY(closeButton()->isEnabled());
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QVERIFY(!m_dialog->isVisible());
}

void tst_AssignAddressesDialog::runningSearchEndsFirst_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("the search ends") << false;
    QTest::newRow("cancelled meanwhile") << true;
}

// A search closes its sockets when it ends, and a Torvane confirmation on
// them with it: the first change waits for the end.
void tst_AssignAddressesDialog::runningSearchEndsFirst()
{
    QFETCH(bool, cancel);
    QVERIFY(open({device(Torvane, "10.0.0.5", "T1"), device(Torvane, "10.0.0.6", "T2")}));
    typeFirst(QStringLiteral("10.0.0.10"));
    // The search has to be running before Apply is clicked, as that is when the dialog decides to
    // wait.
    m_manager->StartAll();
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    QVERIFY(m_torvane->calls.isEmpty());
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("Waiting for the search to end..."));

    QSignalSpy finished(m_dialog.get(), &AssignAddressesDialog::applyFinished);
    if (cancel) {
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        // Nothing has been sent, so there is no outcome to wait for and the batch ends at once.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Cancelled", "Cancelled"}));
        // The end of the search is what would have started the batch; after the cancel it must not
        // send anything.
        m_manager->StopAll();
        QVERIFY(m_torvane->calls.isEmpty());
        return;
    }
    m_manager->StopAll();
    QCOMPARE(m_torvane->calls.size(), 1);
    // The two lines look alike but end different changes: the first makes the dialog send T2, so
    // the second one's last() is already T2's request.
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_torvane->calls.size(), 2);
}

void tst_AssignAddressesDialog::planPreviewShowsEachLine()
{
    QVERIFY(openPlan(sitePlan));
    auto *table = child<QTreeWidget>("treePlan");
    // The plan replaces the form; its line and settings are shown.
    QVERIFY(!child<QRadioButton>("radioAuto")->isVisible());
    QVERIFY(!table->isColumnHidden(AssignAddressesDialog::ColumnLine));
    QVERIFY(!table->isColumnHidden(AssignAddressesDialog::ColumnNewGateway));
    QVERIFY2(child<QLabel>("labelPlan")->text().endsWith(QLatin1String("plan.csv, 6 lines.")),
             qPrintable(child<QLabel>("labelPlan")->text()));
    QCOMPARE(column(AssignAddressesDialog::ColumnLine), (QStringList{"2", "3", "4", "5", "6", "7"}));
    QCOMPARE(column(AssignAddressesDialog::ColumnSerial), (QStringList{"T1", "21", "T2", "O1", "T9", "22"}));
    QCOMPARE(column(AssignAddressesDialog::ColumnAddress),
             (QStringList{"192.168.1.254", "192.168.1.20", "", "192.168.1.7", "", "192.168.1.21"}));
    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress),
             (QStringList{"10.0.0.11", "10.0.0.12", "", "", "10.0.0.15", "Automatic"}));
    QCOMPARE(column(AssignAddressesDialog::ColumnNewGateway),
             (QStringList{"10.0.0.1", "10.0.0.1", "", "", "0.0.0.0", ""}));
    const QStringList statuses = column(AssignAddressesDialog::ColumnStatus);
    QCOMPARE(statuses.at(0), QStringLiteral("Ready"));
    QCOMPARE(statuses.at(1), QStringLiteral("Ready"));
    QCOMPARE(statuses.at(2), QStringLiteral("Line 4: \"10.0.0.300\" is no IP address."));
    QCOMPARE(statuses.at(3), QStringLiteral("Not changeable: this family's devices only answer the search."));
    QCOMPARE(statuses.at(4), QStringLiteral("No listed device has the serial number T9."));
    QCOMPARE(statuses.at(5), QStringLiteral("Ready"));
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("3 of 6 plan lines will be changed."));

    // Apply sends the planned settings of the lines that are ready, in file
    // order.
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    QCOMPARE(m_torvane->calls.size(), 1);
    QCOMPARE(m_torvane->calls.first().assignment.gateway, QStringLiteral("10.0.0.1"));
    endChanges(m_torvane, 0, true, QStringLiteral("Confirmed"));
    QCOMPARE(m_ostrel->calls.size(), 1);
    QCOMPARE(m_ostrel->calls.first().device.macAddress, QStringLiteral("00-50-C2-00-00-01"));
    QCOMPARE(m_ostrel->calls.first().assignment.ipAddress, QStringLiteral("10.0.0.12"));
    endChanges(m_ostrel, 0, true, QStringLiteral("Success"));
    QCOMPARE(m_ostrel->calls.size(), 2);
    QVERIFY(m_ostrel->calls.last().assignment.automatic);
    QCOMPARE(m_ostrel->calls.last().device.serialNumber, QStringLiteral("22"));
    // The unreadable line of T2 was passed over and not sent with other settings.
    QCOMPARE(m_torvane->calls.size(), 1);
}

void tst_AssignAddressesDialog::badPlanSendsNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // The literal is cut after \x7F because the E that follows is a hex digit and would become
    // part of the escape. The length of 9 is given because the data ends in two NUL bytes, at
    // which a plain conversion would stop.
    QTest::newRow("not CSV") << QByteArray("\x7F"
                                           "ELF\x02\x01\x01\0\0",
                                           9)
                             << "Line 1: the control character 0x7f at column 1: not a text file.";
    QTest::newRow("no known column") << QByteArray("Name,Address\nHall,1\n")
                                     << "Line 1: the header names no column of a plan (mac, serial, ip, mask, "
                                        "gateway, mode, family): is this an address plan?";
    // 1 << 20 is 1048576 bytes without a line break, far over the limit of 65536. The good line
    // before it must not be used either.
    QTest::newRow("a line of 1 MB") << (QByteArray("serial,ip\nT1,10.0.0.11\n") + QByteArray(1 << 20, 'x'))
                                    << "Line 3: the line is longer than 64 KiB.";
    QTest::newRow("NUL bytes") << QByteArray("serial,ip\nT1,10.0.0.11\0\n", 24)
                               << "Line 2: a NUL byte at column 13: not a text file.";
    // The quote runs on to the end of the file, but the message names the line where it was
    // opened, as that is the one to correct.
    QTest::newRow("unclosed quote") << QByteArray("serial,ip\n\"T1,10.0.0.11\n")
                                    << "Line 2: a quote opened on this line is never closed.";
}

void tst_AssignAddressesDialog::badPlanSendsNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QVERIFY(openPlan(bytes));
    const QString text = child<QLabel>("labelPlan")->text();
    // Only the start and the end are compared, since the path between them lies in a temporary
    // folder whose name differs in each run.
    QVERIFY2(text.startsWith(QLatin1String("The plan ")) && text.endsWith(QLatin1String(" cannot be used. ") + reason),
             qPrintable(text));
    QCOMPARE(child<QTreeWidget>("treePlan")->topLevelItemCount(), 0);
    QVERIFY(!child<QPushButton>("pushApply")->isEnabled());
    // Clicks the disabled button all the same, to show that not one line of a plan that was given
    // up halfway gets out.
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    QVERIFY(m_torvane->calls.isEmpty());
    QVERIFY(m_ostrel->calls.isEmpty());
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("Nothing will be changed."));
}

void tst_AssignAddressesDialog::planReadAsWindows1252()
{
    // A spreadsheet's "CSV" on a western Windows PC: read, and said so
    // beside the plan's name.
    QVERIFY(openPlan(QByteArray(sitePlan).replace("hall",
                                                  "H\xE9ll \x93"
                                                  "A\x94")));
    QVERIFY2(child<QLabel>("labelPlan")
                 ->text()
                 .endsWith(QLatin1String("plan.csv, 6 lines. Not UTF-8: read as Windows-1252.")),
             qPrintable(child<QLabel>("labelPlan")->text()));
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("3 of 6 plan lines will be changed."));
}

void tst_AssignAddressesDialog::namedPipeIsNoPlan()
{
#ifdef Q_OS_WIN
    QSKIP("no named pipe in a folder on Windows");
#else
    // A pipe no one writes to kept open() waiting, the window with it.
    const QString path = m_files.filePath(QStringLiteral("pipe.csv"));
    // mkfifo fails if the name already exists, so a leftover has to go first.
    QFile::remove(path);
    QVERIFY2(mkfifo(QFile::encodeName(path).constData(), 0600) == 0, strerror(errno));
    QVERIFY(openPlanAt(path));
    const QString shown = QDir::toNativeSeparators(path);
    // Both places marked %1 are filled by the one arg() call, so the path has to appear twice in
    // the message.
    QCOMPARE(child<QLabel>("labelPlan")->text(),
             QStringLiteral("The plan %1 cannot be used. %1 is a named pipe, not a file.").arg(shown));
    QCOMPARE(child<QTreeWidget>("treePlan")->topLevelItemCount(), 0);
    QVERIFY(!child<QPushButton>("pushApply")->isEnabled());
#endif
}

void tst_AssignAddressesDialog::verifyThenRetryTheRest()
{
    QVERIFY(openPlan("serial,mac,ip\nT1,,10.0.0.11\nT2,,10.0.0.12\n,00-50-C2-00-00-01,10.0.0.13\n"
                     ",00-50-C2-00-00-02,10.0.0.14\n"));
    int searches = 0;
    // Stands in for starting a real search: it only counts, and the test plays the answers through
    // the manager's signals.
    m_dialog->setSearchStarter([&searches] { ++searches; });
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    // T1 confirms, T2 does not; both OstrelDevs devices take theirs.
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.at(0).request, true, QStringLiteral("Confirmed"));
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.at(1).request, false, QStringLiteral("No confirmation"));
    endChanges(m_ostrel, 0, true, QStringLiteral("Success"));
    QCOMPARE(m_ostrel->calls.size(), 2);

    auto *verify = child<QPushButton>("pushVerify");
    auto *retry = child<QPushButton>("pushRetry");
    QVERIFY(verify->isVisible() && verify->isEnabled());
    QVERIFY(retry->isEnabled());
    QTest::mouseClick(verify, Qt::LeftButton);
    QCOMPARE(searches, 1);
    // T2's row stays empty: its change failed, so there is no new address to look for.
    QCOMPARE(column(AssignAddressesDialog::ColumnVerification),
             (QStringList{"Searching...", "", "Searching...", "Searching..."}));
    QVERIFY(!retry->isEnabled());
    // The search: T1 at its new address, the first OstrelDevs device still
    // at its old one, the second not at all, and a record of another search
    // left out (none: the verifier listens from its start).
    QSignalSpy verified(m_dialog.get(), &AssignAddressesDialog::verifyFinished);
    Q_EMIT m_manager->dataReady(device(Torvane, "10.0.0.11", "T1"));
    // The MAC address comes with colons this time while the listed device has hyphens; it has to
    // be recognised as the same device.
    Q_EMIT m_manager->dataReady(device(OstrelDevs, "192.168.1.20", "21", "00:50:c2:00:00:01"));
    Q_EMIT m_manager->dataReady(device(Torvane, "10.0.0.14", "T5"));
    Q_EMIT m_manager->searchEnded();
    QCOMPARE(verified.size(), 1);
    QCOMPARE(column(AssignAddressesDialog::ColumnVerification),
             (QStringList{"Verified at 10.0.0.11", "", "Not found at 10.0.0.13 (answers from 192.168.1.20)",
                          "Not found at 10.0.0.14"}));
    // The total is 3 and not 4, because only devices whose change succeeded are looked for.
    QCOMPARE(child<QLabel>("labelSummary")->text(),
             QStringLiteral("1 of 3 changed devices answer from their new addresses."));

    // Retry Failed: the device that failed and the two not found, nothing
    // else; the one heard at its old address is reached there.
    QVERIFY(retry->isEnabled());
    QTest::mouseClick(retry, Qt::LeftButton);
    // The two earlier Torvane calls stay in the list, so the retry is the third. T1 is verified
    // and is not sent again.
    QCOMPARE(m_torvane->calls.size(), 3);
    QCOMPARE(m_torvane->calls.at(2).device.serialNumber, QStringLiteral("T2"));
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.at(2).request, true, QStringLiteral("Confirmed"));
    QCOMPARE(m_ostrel->calls.size(), 3);
    QCOMPARE(m_ostrel->calls.at(2).device.ipAddress, QStringLiteral("192.168.1.20"));
    QCOMPARE(m_ostrel->calls.at(2).assignment.ipAddress, QStringLiteral("10.0.0.13"));
    // Starts at index 2, as the first two calls belong to the batch that is over.
    endChanges(m_ostrel, 2, true, QStringLiteral("Success"));
    QCOMPARE(m_ostrel->calls.size(), 4);
    QCOMPARE(m_ostrel->calls.at(3).assignment.ipAddress, QStringLiteral("10.0.0.14"));
    endChanges(m_ostrel, 3, true, QStringLiteral("Success"));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus),
             (QStringList{"Confirmed", "Confirmed", "Success", "Success"}));
    // Counts the retried devices only; T1 is not among these 3.
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("3 of 3 devices changed."));
    // The verified device keeps its verdict; the retried ones await theirs.
    QCOMPARE(column(AssignAddressesDialog::ColumnVerification), (QStringList{"Verified at 10.0.0.11", "", "", ""}));
    // Nothing has failed and no verdict is missing its address yet, so there is nothing to retry
    // until a search finds otherwise.
    QVERIFY(!retry->isEnabled());
    QTest::mouseClick(verify, Qt::LeftButton);
    QCOMPARE(searches, 2);
    // All four answer from their planned addresses this time, T1 again included, so every row ends
    // with a verdict of this kind.
    Q_EMIT m_manager->dataReady(device(Torvane, "10.0.0.11", "T1"));
    Q_EMIT m_manager->dataReady(device(Torvane, "10.0.0.12", "T2"));
    Q_EMIT m_manager->dataReady(device(OstrelDevs, "10.0.0.13", "21", "00-50-C2-00-00-01"));
    Q_EMIT m_manager->dataReady(device(OstrelDevs, "10.0.0.14", "22", "00-50-C2-00-00-02"));
    Q_EMIT m_manager->searchEnded();
    QCOMPARE(column(AssignAddressesDialog::ColumnVerification),
             (QStringList{"Verified at 10.0.0.11", "Verified at 10.0.0.12", "Verified at 10.0.0.13",
                          "Verified at 10.0.0.14"}));
    QVERIFY(!retry->isEnabled());
}

void tst_AssignAddressesDialog::planRefusesAnAddressInUse_data()
{
    QTest::addColumn<bool>("assignEvenIfInUse");
    QTest::newRow("refused") << false;
    QTest::newRow("assigned even so") << true;
}

// The check of a plan's fixed addresses runs as the plan is loaded: an
// address another host answers on is refused like any other row, one that
// could not be checked says so and is not.
void tst_AssignAddressesDialog::planRefusesAnAddressInUse()
{
    QFETCH(bool, assignEvenIfInUse);
    // Has to come before openPlan(), because open() installs the factory only if the object exists
    // and the plan is checked as soon as it is loaded.
    m_checks = std::make_unique<PlayedChecks>();
    MessageCapture log;
    QVERIFY(openPlan(sitePlan));
    PlayedAddressCheck *check = m_checks->last();
    QVERIFY(check);
    QCOMPARE(check->requests.size(), 2);
    QCOMPARE(check->requests.at(0).address, QHostAddress(QStringLiteral("10.0.0.11")));
    QCOMPARE(check->requests.at(0).device.serialNumber, QStringLiteral("T1"));
    QCOMPARE(check->requests.at(1).address, QHostAddress(QStringLiteral("10.0.0.12")));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus).at(0),
             QStringLiteral("Checking whether 10.0.0.11 is free..."));
    QVERIFY(!child<QPushButton>("pushApply")->isEnabled());

    const QString inUse = QStringLiteral("10.0.0.11 is in use by another host (MAC 00-11-22-33-44-55)");
    check->answer(0, AddressCheck::Use::InUse, inUse, QStringLiteral("00-11-22-33-44-55"));
    check->answer(1, AddressCheck::Use::Untested, QStringLiteral("no reply: the interface is down"));
    check->end();
    QStringList statuses = column(AssignAddressesDialog::ColumnStatus);
    QCOMPARE(statuses.at(0), inUse + QLatin1Char('.'));
    QCOMPARE(child<QTreeWidget>("treePlan")->topLevelItem(0)->foreground(AssignAddressesDialog::ColumnStatus).color(),
             QColor(Qt::red));
    // An address that could not be checked stays ready with the reason beside it; otherwise an
    // interface that is down would block the whole plan.
    QCOMPARE(statuses.at(1), QStringLiteral("Ready (10.0.0.12 could not be checked: no reply: the interface is down)"));
    QCOMPARE(statuses.at(5), QStringLiteral("Ready"));
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("2 of 6 plan lines will be changed."));

    auto *assignAnyway = child<QCheckBox>("checkAssignInUse");
    QVERIFY(!assignAnyway->isChecked());
    if (assignEvenIfInUse) {
        assignAnyway->click();
        QCOMPARE(column(AssignAddressesDialog::ColumnStatus).at(0), QStringLiteral("Ready, although ") + inUse + ".");
        QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("3 of 6 plan lines will be changed."));
    }
    QVERIFY(child<QPushButton>("pushApply")->isEnabled());
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    // Checked once: Apply asks nothing again.
    QCOMPARE(m_checks->count(), 1);
    if (assignEvenIfInUse) {
        QCOMPARE(m_torvane->calls.size(), 1);
        QCOMPARE(m_torvane->calls.first().assignment.ipAddress, QStringLiteral("10.0.0.11"));
        endChanges(m_torvane, 0, true, QStringLiteral("Confirmed"));
        // Giving out an address known to be in use leaves one message in the log; the refused case
        // must leave none.
        QCOMPARE(log.startingWith(QStringLiteral("Assign addresses: assigning")).size(), 1);
    }
    QCOMPARE(m_ostrel->calls.size(), 1);
    QCOMPARE(m_ostrel->calls.first().assignment.ipAddress, QStringLiteral("10.0.0.12"));
    endChanges(m_ostrel, 0, true, QStringLiteral("Success"));
    endChanges(m_ostrel, 1, true, QStringLiteral("Success"));
    QCOMPARE(m_torvane->calls.size(), assignEvenIfInUse ? 1 : 0);
    QCOMPARE(m_ostrel->calls.size(), 2);
    if (!assignEvenIfInUse)
        QVERIFY(log.startingWith(QStringLiteral("Assign addresses: assigning")).isEmpty());
}

// The counting form passes over an address in use: the devices after it
// move up one, the address that takes its place is checked in turn, and the
// batch waits for the user to see the new table.
void tst_AssignAddressesDialog::countingSkipsAddressesInUse()
{
    // Set before open(), which hands the factory to the dialog.
    m_checks = std::make_unique<PlayedChecks>();
    QVERIFY(open(
        {device(Torvane, "10.0.0.5", "T1"), device(Torvane, "10.0.0.6", "T2"), device(Torvane, "10.0.0.7", "T3")}));
    typeFirst(QStringLiteral("10.0.0.10"));
    // Typing checks nothing yet: the form is still changing.
    QCOMPARE(m_checks->count(), 0);
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    QCOMPARE(m_checks->count(), 1);
    QCOMPARE(m_checks->last()->requests.size(), 3);
    QVERIFY(m_torvane->calls.isEmpty());
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("Checking the new addresses for other hosts..."));

    m_checks->last()->answer(1, AddressCheck::Use::InUse, QStringLiteral("10.0.0.11 answers ping"));
    m_checks->last()->answerAll(AddressCheck::Use::Free);
    // What each device now gets is checked for it: a device answers on
    // its own address without being another host there.
    QCOMPARE(m_checks->count(), 2);
    QCOMPARE(m_checks->last()->requests.size(), 2);
    QCOMPARE(m_checks->last()->requests.at(0).address, QHostAddress(QStringLiteral("10.0.0.12")));
    QCOMPARE(m_checks->last()->requests.at(0).device.serialNumber, QStringLiteral("T2"));
    QCOMPARE(m_checks->last()->requests.at(1).address, QHostAddress(QStringLiteral("10.0.0.13")));
    QCOMPARE(m_checks->last()->requests.at(1).device.serialNumber, QStringLiteral("T3"));
    m_checks->last()->answerAll(AddressCheck::Use::Free);

    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress), (QStringList{"10.0.0.10", "10.0.0.12", "10.0.0.13"}));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Ready", "Ready", "Ready"}));
    QCOMPARE(child<QLabel>("labelSummary")->text(),
             QStringLiteral("3 of 3 selected devices will be changed. Skipped, in use by another host: 10.0.0.11. The "
                            "check changed the table: press Apply again to go on."));
    QVERIFY(m_torvane->calls.isEmpty());
    // The form is open for changes again, since no batch has started.
    QVERIFY(child<IpAddressEdit>("lineFirstIp")->isEnabled());

    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    // The table has not changed since the last check, so the second Apply goes straight to sending
    // without a third one.
    QCOMPARE(m_checks->count(), 2);
    QCOMPARE(m_torvane->calls.size(), 1);
    QCOMPARE(m_torvane->calls.first().assignment.ipAddress, QStringLiteral("10.0.0.10"));
    endChanges(m_torvane, 0, true, QStringLiteral("Confirmed"));
    QCOMPARE(m_torvane->calls.at(1).assignment.ipAddress, QStringLiteral("10.0.0.12"));
}

void tst_AssignAddressesDialog::resultsSavedAsCsv()
{
    QVERIFY(openPlan("serial,ip,gateway\nT1,10.0.0.11,10.0.0.1\nT9,10.0.0.12,\n"));
    // Verify calls this instead of starting a search; the two signals below play the answer and
    // the end.
    m_dialog->setSearchStarter([] {});
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    endChanges(m_torvane, 0, true, QStringLiteral("Confirmed"));
    QTest::mouseClick(child<QPushButton>("pushVerify"), Qt::LeftButton);
    Q_EMIT m_manager->dataReady(device(Torvane, "10.0.0.11", "T1"));
    Q_EMIT m_manager->searchEnded();

    const QString path = m_files.filePath(QStringLiteral("results.csv"));
    // Replaces the chooser that openPlanAt() set, which gives a path only for opening.
    m_dialog->setFileChooser([path](QWidget *, bool save) { return save ? path : QString(); });
    QTest::mouseClick(child<QPushButton>("pushSaveResults"), Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(
        QString::fromUtf8(file.readAll()),
        QString::fromUtf8("\xEF\xBB\xBFPlan line,Family,Name,Serial number,MAC address,Old IP address,New IP "
                          "address,New subnet mask,New gateway,Status,Verification\r\n"
                          "2,Torvane,Rack T1,T1,,192.168.1.254,10.0.0.11,255.255.255.0,10.0.0.1,Confirmed,Verified "
                          "at 10.0.0.11\r\n"
                          "3,,,T9,,,10.0.0.12,255.255.255.0,0.0.0.0,No listed device has the serial number T9.,\r\n"));
    QVERIFY2(child<QLabel>("labelSummary")->text().startsWith(QLatin1String("Results saved to ")),
             qPrintable(child<QLabel>("labelSummary")->text()));
}

void tst_AssignAddressesDialog::reservationsOfThePlan()
{
    // Automatic addresses reserve nothing.
    QVERIFY(open(planSite()));
    QVERIFY(!child<QPushButton>("pushExportReservations")->isEnabled());
    m_dialog.reset();

    QVERIFY(openPlan(sitePlan));
    auto *button = child<QPushButton>("pushExportReservations");
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // The click returns while the dialog is still open, so the test can find it among the children
    // and work it like a user.
    auto *dialog = m_dialog->findChild<ReservationExportDialog *>(QStringLiteral("dialogExportReservations"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->selectFormat(ReservationExport::NetBox);
    QCOMPARE(dialog->format(), ReservationExport::NetBox);
    const QString path = m_files.filePath(QStringLiteral("site.csv"));
    // This is the object name Qt gives the file name field of its own file dialog; a native system
    // dialog would have no such child.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // Choosing the format also sets the name that is proposed, so the format has to be selected
    // before the name is read.
    QCOMPARE(name->text(), QStringLiteral("reservations-netbox.csv"));
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(QFile::exists(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The one line with a fixed address and a MAC address, from the device
    // the plan found.
    QCOMPARE(file.readAll(),
             QByteArray("address,status,dns_name,description\r\n"
                        "10.0.0.12/24,dhcp,Rack-21,Rack 21 (OstrelDevs 21)\r\n"));
    QMessageBox *box = nullptr;
    // The assignment sits inside the condition because the macro evaluates it again until the box
    // exists.
    QTRY_VERIFY((box = m_dialog->findChild<QMessageBox *>(QStringLiteral("boxExportReservations"))) != nullptr);
    // One line written and five left out make up the six lines of the plan, so none is dropped
    // without a reason.
    QCOMPARE(box->text(),
             QStringLiteral("Reservations written to %1: 1. Left out:\n"
                            "Line 2: the device has no MAC address.\n"
                            "Line 4: \"10.0.0.300\" is no IP address.\n"
                            "Line 5: Not changeable: this family's devices only answer the search.\n"
                            "Line 6: No listed device has the serial number T9.\n"
                            "Line 7: no fixed address planned.")
                 .arg(QDir::toNativeSeparators(path)));
    box->close();
}

// The reservations are the rows as the check leaves them: none is offered
// while it runs, and an address it found in use is not reserved.
void tst_AssignAddressesDialog::reservationsWaitForTheCheck()
{
    m_checks = std::make_unique<PlayedChecks>();
    QVERIFY(openPlan(sitePlan));
    auto *button = child<QPushButton>("pushExportReservations");
    PlayedAddressCheck *check = m_checks->last();
    QVERIFY(check);
    QVERIFY(!button->isEnabled());
    check->answer(0, AddressCheck::Use::Free);
    check->answer(1, AddressCheck::Use::InUse, QStringLiteral("10.0.0.12 is in use by another host (MAC X)"));
    // Both requests have their answers by now, but the rows count as settled only with the end of
    // the check.
    QVERIFY(!button->isEnabled());
    check->end();
    // Line 2's fixed address is still to be given.
    QVERIFY(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = m_dialog->findChild<QMessageBox *>(QStringLiteral("boxExportReservations"))) != nullptr);
    QVERIFY2(box->text().startsWith(QLatin1String("There is nothing to reserve:\n"
                                                  "Line 2: the device has no MAC address.\n"
                                                  "Line 3: 10.0.0.12 is in use by another host (MAC X).\n")),
             qPrintable(box->text()));
    QVERIFY(!m_dialog->findChild<ReservationExportDialog *>(QStringLiteral("dialogExportReservations")));
    // Deleting the box also takes it out of the dialog's children, so it is neither in the way of
    // the next click nor found again.
    delete box;

    // Assigned even so, the address is reserved too: the file is asked for.
    child<QCheckBox>("checkAssignInUse")->click();
    QTest::mouseClick(button, Qt::LeftButton);
    auto *dialog = m_dialog->findChild<ReservationExportDialog *>(QStringLiteral("dialogExportReservations"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->reject();
}

void tst_AssignAddressesDialog::reportSavedAfterTheBatch()
{
    QVERIFY(openPlan("serial,ip,gateway\nT1,10.0.0.11,10.0.0.1\nT9,10.0.0.12,\n"));
    // Offered once there is an outcome to hand over.
    QVERIFY(child<QPushButton>("pushSaveReport")->isHidden());
    m_dialog->setSearchStarter([] {});
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    endChanges(m_torvane, 0, true, QStringLiteral("Confirmed"));
    QTest::mouseClick(child<QPushButton>("pushVerify"), Qt::LeftButton);
    Q_EMIT m_manager->dataReady(device(Torvane, "10.0.0.11", "T1"));
    Q_EMIT m_manager->searchEnded();

    const QString path = m_files.filePath(QStringLiteral("handover.html"));
    // The report has a chooser of its own, apart from the one for plans and results, as it is only
    // ever saved.
    m_dialog->setReportChooser([path](QWidget *) { return path; });
    QVERIFY(child<QPushButton>("pushSaveReport")->isEnabled());
    QTest::mouseClick(child<QPushButton>("pushSaveReport"), Qt::LeftButton);
    // Written in a thread of its own: the summary says when it is done.
    QTRY_VERIFY2_WITH_TIMEOUT(child<QLabel>("labelSummary")->text().startsWith(QLatin1String("Report saved to ")),
                              qPrintable(child<QLabel>("labelSummary")->text()), 30000);
    // Opened only after the summary has confirmed the save, because before that the writing thread
    // may still be at work.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // T1 was sent and heard again, T9 never had a device: the totals keep these two apart and do
    // not count the second as a failed change.
    QVERIFY2(html.contains(QStringLiteral("1 verified at its planned address, 1 plan line refused")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<td>192.168.1.254</td><td>10.0.0.11</td><td>Confirmed</td>"
                                         "<td>Verified at 10.0.0.11</td>")));
    QVERIFY(html.contains(QStringLiteral("<td>3</td><td>S/N T9</td><td>No listed device has the serial number "
                                         "T9.</td>")));
}

void tst_AssignAddressesDialog::fieldsNamedAfterTheirLabels()
{
    QVERIFY(open({device(Torvane, "10.0.0.5", "T1")}));
    const QList<QPair<const char *, QString>> fields{
        {"lineFirstIp", "First IP address"}, {"lineMask", "Subnet mask"}, {"lineGateway", "Default gateway"}};
    for (const auto &[name, label] : fields) {
        // An address field is made of four line edits, one for each part. A screen reader stops at
        // each of them, so each needs the label and its position, such as "Subnet mask, part 2 of
        // 4".
        const auto parts = child<IpAddressEdit>(name)->findChildren<QLineEdit *>();
        QCOMPARE(parts.size(), 4);
        for (int i = 0; i < parts.size(); ++i)
            QCOMPARE(accessibleName(parts.at(i)), QStringLiteral("%1, part %2 of 4").arg(label).arg(i + 1));
    }
    QCOMPARE(accessibleName(child<QTreeWidget>("treePlan")), QStringLiteral("Devices and their new addresses"));
    // Typing starts in the first address.
    QCOMPARE(QApplication::focusWidget(), child<IpAddressEdit>("lineFirstIp")->findChildren<QLineEdit *>().first());
}

// Each text gets at least its size hint, also with large fonts and on a
// scaled screen.
void tst_AssignAddressesDialog::everyTextFits()
{
    QVERIFY(open({device(Torvane, "10.0.0.5", "T1"), device(OldProtocol, "10.0.0.6", "O1")}));
    typeFirst(QStringLiteral("10.0.0.10"));
    int checked = 0;
    const auto widgets = m_dialog->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Buttons such as Verify are hidden until there is something to use them on and may not
        // have been laid out yet, so their size says nothing.
        if (!widget->isVisibleTo(m_dialog.get()))
            continue;
        if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget))
            continue;
        // A text that wraps needs the height of its lines at its width.
        auto *label = qobject_cast<QLabel *>(widget);
        // The size hint of a wrapped label assumes a width it need not have. Its own width is
        // taken as given instead, needing 0, and only the height for that width is tested.
        const QSize needed =
            label && label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : widget->sizeHint();
        QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                                .arg(QString::fromLatin1(widget->metaObject()->className()),
                                     widget->property("text").toString())
                                .arg(widget->width())
                                .arg(widget->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        ++checked;
    }
    // Three labels of the fields, the introduction and the summary, both
    // choices, both buttons.
    QVERIFY2(checked >= 9, qPrintable(QString::number(checked)));
}

// Creates the QApplication that the widgets need and runs the private slots as tests. The include
// after it is needed because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(tst_AssignAddressesDialog)
#include "tst_assignaddressesdialog.moc"
