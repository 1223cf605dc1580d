/*
 * Drives AssignAddressesDialog through its widgets, with two fake families registered in a real
 * DeviceManager. Once a test presses Apply, the dialog calls assignAddress() on a fake, which only
 * records the call; the test then emits the progress and outcome signals itself and so decides
 * when and how each change ends. Results are read back from the table, the summary and the
 * buttons. The manager, the fakes and the dialog are shared members made anew for each test, and
 * open() has to come before any helper that looks up a widget.
 */
#include "ui/AssignAddressesDialog.h"
#include "widgets/IpAddressEdit.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// A family that can change addresses, played by the test: it notes each
// change it is asked for and leaves its progress and outcome to the test.
class FakeFamily final : public BaseDeviceController
{
public:
    // Holds copies, so a test can still compare them after the dialog has moved on. The signals
    // have to carry the same request number for the dialog to take them as this change's.
    struct Call
    {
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
    // Both fakes can change addresses. OldProtocol has no controller in these tests, and its
    // devices show up as not changeable.
    bool canAssignAddress() const override { return true; }
    // Returns without emitting anything, so the change stays in progress until the test emits
    // assignmentEnded() with this request.
    void assignAddress(quint64 request, const BaseDeviceInfo &device, const AddressAssignment &assignment) override
    {
        calls.append({request, device, assignment});
    }

    // In order of arrival: while a change is in progress, last() is that change.
    QList<Call> calls;

private:
    DeviceTypes m_type;
};

BaseDeviceInfo device(int type, const QString &ip, const QString &serial)
{
    BaseDeviceInfo info;
    info.deviceType = type;
    info.ipAddress = ip;
    info.serialNumber = serial;
    info.name = QStringLiteral("Rack ") + serial;
    return info;
}

// A widget without an accessible interface gives an empty name, which then fails the comparison
// instead of crashing the test.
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
    // Qt Test runs init() and cleanup() around each test function, and around each data row of
    // those that have rows.
    void init();
    void cleanup();
    void previewFollowsTheForm();
    void devicesChangedOneAtATime();
    void cancelWaitsForTheDeviceInProgress_data();
    void cancelWaitsForTheDeviceInProgress();
    void runningSearchEndsFirst_data();
    void runningSearchEndsFirst();
    void fieldsNamedAfterTheirLabels();
    void everyTextFits();

private:
    AssignAddressesDialog *open(const QList<BaseDeviceInfo> &devices);
    QStringList column(int column) const;
    void typeFirst(const QString &address);
    // Never returns null, so callers use the result directly; a missing widget ends the run with
    // its name. The lookup goes by object name, so renaming a widget in the dialog still compiles
    // and shows only here, at run time.
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    // Found by its role and not by its text, since the same button reads "Close" once the changes
    // have ended.
    QPushButton *closeButton() const { return child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel); }

    // Declared before the dialog and so destroyed after it, because the dialog is given a plain
    // pointer to it.
    std::unique_ptr<DeviceManager> m_manager;
    // Valid for one test only: init() makes new fakes and registers them with the new manager.
    FakeFamily *m_torvane = nullptr;
    FakeFamily *m_ostrel = nullptr;
    std::unique_ptr<AssignAddressesDialog> m_dialog;
};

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
    // The dialog goes first, while the manager it points to still exists.
    m_dialog.reset();
    m_manager.reset();
}

AssignAddressesDialog *tst_AssignAddressesDialog::open(const QList<BaseDeviceInfo> &devices)
{
    m_dialog = std::make_unique<AssignAddressesDialog>(m_manager.get(), devices, devices);
    m_dialog->show();
    // Tests that click, press keys or ask for the focus need a window that is really shown. On a
    // timeout the null result fails the QVERIFY around the call, and cleanup() still removes the
    // dialog.
    if (!QTest::qWaitForWindowExposed(m_dialog.get()))
        return nullptr;
    return m_dialog.get();
}

// One text for each device, from the top row down. The tests compare it with lists in the order
// given to open(), so the table must keep that order.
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
    // Sets the address in one step instead of by key presses. The tests read the preview straight
    // afterwards, so the dialog has to update it within this call.
    child<IpAddressEdit>("lineFirstIp")->setText(address);
}

void tst_AssignAddressesDialog::previewFollowsTheForm()
{
    // One device for each outcome: T1 can be changed, O1 belongs to a family without a controller,
    // and S1 is refused because it shares its address with T1.
    QVERIFY(open({device(Torvane, "192.168.1.254", "T1"), device(OldProtocol, "192.168.1.7", "O1"),
                  device(OstrelDevs, "192.168.1.254", "S1")}));
    auto *apply = child<QPushButton>("pushApply");
    auto *first = child<IpAddressEdit>("lineFirstIp");

    // Nothing typed yet: nothing to send, and nothing marked as wrong.
    QVERIFY(!apply->isEnabled());
    QVERIFY(!first->isInvalid());
    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress), (QStringList{"", "", ""}));
    QVERIFY(column(AssignAddressesDialog::ColumnStatus).first().startsWith(QLatin1String("Enter a valid first")));

    typeFirst(QStringLiteral("10.0.0.10"));
    // One device that can be changed is enough to enable the button.
    QVERIFY(apply->isEnabled());
    // The refused third row still shows the address it was counted for, while the second has none
    // and uses none up.
    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress), (QStringList{"10.0.0.10", "", "10.0.0.11"}));
    // The OstrelDevs device shares its address with the Torvane one.
    const QStringList statuses = column(AssignAddressesDialog::ColumnStatus);
    QCOMPARE(statuses.at(0), QStringLiteral("Ready"));
    QVERIFY2(statuses.at(1).startsWith(QLatin1String("Not changeable")), qPrintable(statuses.at(1)));
    QVERIFY2(statuses.at(2).startsWith(QLatin1String("Another device also answers from 192.168.1.254")),
             qPrintable(statuses.at(2)));
    // Only T1 counts; the refused device and the unchangeable one are left out.
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("1 of 3 selected devices will be changed."));

    // A mask with a gap: marked, and nothing to send.
    child<IpAddressEdit>("lineMask")->setText(QStringLiteral("255.0.255.0"));
    QVERIFY(child<IpAddressEdit>("lineMask")->isInvalid());
    QVERIFY(!apply->isEnabled());

    // The faulty mask stays in its field, but automatic addresses don't use it: the mark goes away
    // and the changes can be applied again.
    child<QRadioButton>("radioAuto")->click();
    QVERIFY(!child<IpAddressEdit>("lineMask")->isInvalid());
    QVERIFY(!first->isEnabled());
    QVERIFY(apply->isEnabled());
    QCOMPARE(column(AssignAddressesDialog::ColumnNewAddress), (QStringList{"Automatic", "", "Automatic"}));
}

void tst_AssignAddressesDialog::devicesChangedOneAtATime()
{
    // The families alternate, so the calls show that the dialog follows the table and doesn't
    // finish one family before the next.
    QVERIFY(open({device(Torvane, "192.168.1.254", "T1"), device(OstrelDevs, "192.168.1.9", "S1"),
                  device(Torvane, "192.168.1.254", "T2")}));
    typeFirst(QStringLiteral("10.0.0.10"));
    child<IpAddressEdit>("lineGateway")->setText(QStringLiteral("10.0.0.1"));
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);

    QCOMPARE(m_torvane->calls.size(), 1);
    QVERIFY(m_ostrel->calls.isEmpty());
    // A copy, because the list grows when T2 is reached and a reference into it could then dangle.
    const FakeFamily::Call first = m_torvane->calls.first();
    QCOMPARE(first.device.serialNumber, QStringLiteral("T1"));
    QCOMPARE(first.assignment.ipAddress, QStringLiteral("10.0.0.10"));
    // The test enters no mask, so this one comes from the dialog.
    QCOMPARE(first.assignment.subnetMask, QStringLiteral("255.255.255.0"));
    QCOMPARE(first.assignment.gateway, QStringLiteral("10.0.0.1"));
    QVERIFY(!first.assignment.automatic);
    // The first device also reads "Waiting" until its family reports progress, although its change
    // has been requested.
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Waiting", "Waiting", "Waiting"}));
    // The form is locked during the run, so the values can't change between two devices.
    QVERIFY(!child<IpAddressEdit>("lineFirstIp")->isEnabled());
    QVERIFY(!child<QPushButton>("pushApply")->isEnabled());

    Q_EMIT m_torvane->assignmentProgress(first.request, QStringLiteral("Sent"));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus).first(), QStringLiteral("Sent"));
    // Another request's outcome, or one of the other family, is not this one's.
    Q_EMIT m_torvane->assignmentEnded(first.request + 100, true, QStringLiteral("Confirmed"));
    // The right number from the wrong family: the dialog has to check the sender as well as the
    // request.
    Q_EMIT m_ostrel->assignmentEnded(first.request, true, QStringLiteral("Success"));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus).first(), QStringLiteral("Sent"));
    QVERIFY(m_ostrel->calls.isEmpty());

    Q_EMIT m_torvane->assignmentEnded(first.request, true, QStringLiteral("Confirmed"));
    // The next change starts while the signal is being handled, so the test needs no wait in
    // between.
    QCOMPARE(m_ostrel->calls.size(), 1);
    QCOMPARE(m_ostrel->calls.first().assignment.ipAddress, QStringLiteral("10.0.0.11"));
    // Request numbers are not reused across families, or a late signal could be taken for another
    // device's.
    QVERIFY(m_ostrel->calls.first().request != first.request);
    // A second outcome of a change that has ended changes nothing.
    Q_EMIT m_torvane->assignmentEnded(first.request, false, QStringLiteral("late"));
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus).first(), QStringLiteral("Confirmed"));

    // A failure doesn't stop the run: T2 is still asked for afterwards.
    Q_EMIT m_ostrel->assignmentEnded(m_ostrel->calls.first().request, false, QStringLiteral("Failed"));
    QCOMPARE(m_torvane->calls.size(), 2);
    // Has to exist before the last outcome, because applyFinished is emitted while that signal is
    // handled.
    QSignalSpy finished(m_dialog.get(), &AssignAddressesDialog::applyFinished);
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    QCOMPARE(finished.size(), 1);

    QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Confirmed", "Failed", "Confirmed"}));
    // The bar counts devices that have ended, failed ones included, hence 3; the summary counts
    // only the 2 that succeeded.
    QCOMPARE(child<QProgressBar>("progressBar")->value(), 3);
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("2 of 3 devices changed."));
    QCOMPARE(closeButton()->text(), QStringLiteral("Close"));
    QTest::mouseClick(closeButton(), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
}

void tst_AssignAddressesDialog::cancelWaitsForTheDeviceInProgress_data()
{
    // Picks the branch in the test; "close" is the one taken when neither of the other texts
    // matches.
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
    // Leaves one device in each state: T1 is done, T2 is in progress and T3 has not been started.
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
    // Disabled while the dialog waits, so the same cancel can't be asked for twice.
    QVERIFY(!closeButton()->isEnabled());

    QSignalSpy finished(m_dialog.get(), &AssignAddressesDialog::applyFinished);
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    QCOMPARE(finished.size(), 1);
    // Still two calls: T3 was never asked for and ends as "Cancelled", while T2 keeps its real
    // outcome.
    QCOMPARE(m_torvane->calls.size(), 2);
    QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Confirmed", "Confirmed", "Cancelled"}));
    // The dialog stays open after a cancelled run so that the outcomes can be read. The next Esc
    // closes it at once, as nothing is in progress any more.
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
    // The search goes on until StopAll() is called, so the test decides when it ends.
    m_manager->StartAll();
    QTest::mouseClick(child<QPushButton>("pushApply"), Qt::LeftButton);
    QVERIFY(m_torvane->calls.isEmpty());
    QCOMPARE(child<QLabel>("labelSummary")->text(), QStringLiteral("Waiting for the search to end..."));

    QSignalSpy finished(m_dialog.get(), &AssignAddressesDialog::applyFinished);
    // No change is in progress yet, so there is nothing to wait for: the run ends at once, while
    // the search is still going on.
    if (cancel) {
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(column(AssignAddressesDialog::ColumnStatus), (QStringList{"Cancelled", "Cancelled"}));
        // The end of the search must not start the change that was held back and has since been
        // cancelled.
        m_manager->StopAll();
        QVERIFY(m_torvane->calls.isEmpty());
        return;
    }
    m_manager->StopAll();
    // The first change starts within StopAll(), with no wait in between.
    QCOMPARE(m_torvane->calls.size(), 1);
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    // Not a repeat: the signal above started the second change, so last() now holds T2's request.
    Q_EMIT m_torvane->assignmentEnded(m_torvane->calls.last().request, true, QStringLiteral("Confirmed"));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_torvane->calls.size(), 2);
}

void tst_AssignAddressesDialog::fieldsNamedAfterTheirLabels()
{
    QVERIFY(open({device(Torvane, "10.0.0.5", "T1")}));
    const QList<QPair<const char *, QString>> fields{
        {"lineFirstIp", "First IP address"}, {"lineMask", "Subnet mask"}, {"lineGateway", "Default gateway"}};
    for (const auto &[name, label] : fields) {
        // One edit for each octet. The numbering below relies on findChildren() listing them in
        // the order of the parts, as in "Subnet mask, part 2 of 4".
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
    // Counts the widgets compared, so that the test can't pass because the loop skipped them all.
    int checked = 0;
    const auto widgets = m_dialog->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Asks about visibility within the dialog, which leaves out widgets that are hidden on
        // purpose and may have no proper size.
        if (!widget->isVisibleTo(m_dialog.get()))
            continue;
        if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget))
            continue;
        // A text that wraps needs the height of its lines at its width.
        auto *label = qobject_cast<QLabel *>(widget);
        // The size hint of a wrapping label supposes a width of its own choosing, so the height is
        // worked out for the actual width instead. The needed width of 0 then always fits.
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

// Creates a QApplication, which widgets, focus and accessible names need.
QTEST_MAIN(tst_AssignAddressesDialog)
#include "tst_assignaddressesdialog.moc"
