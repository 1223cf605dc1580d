#include "BoxRecorder.h"
#include "Emulator.h"
#include "MessageCapture.h"
#include "NetLab.h"

#include "ui/AssignAddressesDialog.h"
#include "services/FamilyRegistry.h"
#include "widgets/IpAddressEdit.h"
#include "engine/DeviceManager.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr int Status = AssignAddressesDialog::ColumnStatus;

// The site: ten Torvane devices, one of which never confirms, five
// OstrelDevs devices, one of which refuses the new settings and one of
// which drops the connection, and a device of a family that only answers the
// search. All on lanB, where the PC has one address: each answers once.
const QStringList siteDevices{
    "torvane    ip=192.168.71.110 count=8 serial=T{n} name1=Rack name2={n}",
    "torvane    ip=192.168.71.118 serial=T9 name1=Rack name2=9 into=silent",
    "torvane    ip=192.168.71.119 serial=T10 name1=Rack name2=10",
    "ostreldevs ip=192.168.71.120 count=3 mac=00-50-C2-00-00-01 name=Hall{n}",
    "ostreldevs ip=192.168.71.123 mac=00-50-C2-00-00-10 name=Hall4 tcp=seterror set_error=\"Address in use\"",
    "ostreldevs ip=192.168.71.124 mac=00-50-C2-00-00-11 name=Hall5 tcp=reset tcp_on=config.set",
    "old        ip=192.168.71.125 serial=OP-1 name=Stage",
};

quint32 number(const QString &address)
{
    quint32 value = 0;
    DottedQuad::parse(address, &value);
    return value;
}

QString torvaneLine(int n, int newHost)
{
    return QStringLiteral("ints T%1 ok 192.168.71.%2 ipmode=fixed address=192.168.71.%3 netmask=255.255.255.0 "
                          "gateway=192.168.71.1 port=10001")
        .arg(n)
        .arg(109 + n)
        .arg(newHost);
}

} // namespace

// Several devices given new addresses at once, through the dialog, against
// the emulator.
class tst_AssignAddressesE2E final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void siteIsCommissioned();
    void cancelLetsTheDeviceInProgressFinish();

private:
    // Searches once and returns the records in address order.
    QList<BaseDeviceInfo> search(int expected);
    AssignAddressesDialog *openDialog(const QList<BaseDeviceInfo> &records);
    static QStringList statuses(const QTreeWidget *table);

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<DeviceManager> m_manager;
};

void tst_AssignAddressesE2E::initTestCase()
{
    NetLab::require();
}

void tst_AssignAddressesE2E::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A short search: the test waits for its end, not for its length.
    m_manager = std::make_unique<DeviceManager>(nullptr, 1500);
    FamilyRegistry::addAllFamilies(m_manager.get());
}

void tst_AssignAddressesE2E::cleanup()
{
    m_manager.reset();
    m_window.reset();
}

QList<BaseDeviceInfo> tst_AssignAddressesE2E::search(int expected)
{
    QList<BaseDeviceInfo> records;
    connect(m_manager.get(), &DeviceManager::dataReady, this,
            [&records](const BaseDeviceInfo &info) { records.append(info); });
    QSignalSpy ended(m_manager.get(), &DeviceManager::searchEnded);
    m_manager->StartAll();
    if (!ended.wait(30000))
        qWarning("the search never ended");
    disconnect(m_manager.get(), &DeviceManager::dataReady, this, nullptr);
    std::stable_sort(records.begin(), records.end(), [](const BaseDeviceInfo &a, const BaseDeviceInfo &b) {
        return number(a.ipAddress) < number(b.ipAddress);
    });
    if (records.size() != expected)
        qWarning("%d records found, %d expected", int(records.size()), expected);
    return records;
}

AssignAddressesDialog *tst_AssignAddressesE2E::openDialog(const QList<BaseDeviceInfo> &records)
{
    auto *dialog = new AssignAddressesDialog(m_manager.get(), records, records, m_window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineFirstIp"))->setText(QStringLiteral("192.168.71.50"));
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineMask"))->setText(QStringLiteral("255.255.255.0"));
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineGateway"))->setText(QStringLiteral("192.168.71.1"));
    dialog->open();
    return dialog;
}

QStringList tst_AssignAddressesE2E::statuses(const QTreeWidget *table)
{
    QStringList texts;
    for (int row = 0; row < table->topLevelItemCount(); ++row)
        texts.append(table->topLevelItem(row)->text(Status));
    return texts;
}

void tst_AssignAddressesE2E::siteIsCommissioned()
{
    Emulator emulator;
    QVERIFY2(emulator.start(siteDevices), qPrintable(emulator.errors()));
    const QList<BaseDeviceInfo> records = search(16);
    QCOMPARE(records.size(), 16);

    MessageCapture log;
    BoxRecorder boxes;
    AssignAddressesDialog *dialog = openDialog(records);
    auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("treePlan"));
    QVERIFY(table);

    // The preview: new addresses in list order, the discovery-only device
    // left out and taking none.
    QStringList newAddresses;
    for (int row = 0; row < table->topLevelItemCount(); ++row)
        newAddresses.append(table->topLevelItem(row)->text(AssignAddressesDialog::ColumnNewAddress));
    QStringList expectedAddresses;
    for (int host = 50; host <= 64; ++host)
        expectedAddresses.append(QStringLiteral("192.168.71.%1").arg(host));
    expectedAddresses.append(QString());
    QCOMPARE(newAddresses, expectedAddresses);
    QCOMPARE(table->topLevelItem(15)->text(AssignAddressesDialog::ColumnFamily), QStringLiteral("Old protocol"));
    QVERIFY2(table->topLevelItem(15)->text(Status).startsWith(QLatin1String("Not changeable")),
             qPrintable(table->topLevelItem(15)->text(Status)));

    QSignalSpy finished(dialog, &AssignAddressesDialog::applyFinished);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushApply")), Qt::LeftButton);
    // The one that never confirms is given its five seconds.
    QVERIFY(finished.wait(60000));

    QStringList expected;
    for (int n = 1; n <= 10; ++n)
        expected.append(n == 9 ? QStringLiteral("Device did not confirm the new settings.")
                               : QStringLiteral("Confirmed"));
    expected << "Success"
             << "Success"
             << "Success"
             << "Configuration error: Address in use";
    QStringList shown = statuses(table);
    const QString reset = shown.value(14);
#ifdef Q_OS_WIN
    // Wine does not pass a reset by the device on: the request runs into its
    // time-out instead. Either way it failed.
    shown.removeAt(14);
#else
    QCOMPARE(reset, QStringLiteral("Connection error : The remote host closed the connection"));
    expected << reset;
#endif
    shown.removeLast();
    QCOMPARE(shown, expected);
    auto *progress = dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(progress->value(), 15);
    QCOMPARE(progress->maximum(), 15);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelSummary"))->text(),
             QStringLiteral("12 of 15 devices changed."));
    // The outcomes are in the table, not in message boxes.
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.titles().join(QLatin1Char(','))));

    // On the wire: each command exactly as the device's own dialog sends it,
    // one device after another in list order.
    const QStringList wire = emulator.output();
    QStringList commands;
    for (const QString &line : wire) {
        if ((line.startsWith(QLatin1String("ints ")) && line.contains(QLatin1String(" ok ")))
            || line.startsWith(QLatin1String("config.set ")) || line.startsWith(QLatin1String("reboot "))
            || line.startsWith(QLatin1String("tcp 192.168.71.12"))) {
            if (!line.contains(QLatin1String(" connect ")) && !line.contains(QLatin1String(" closed ")))
                commands.append(line);
        }
    }
    QStringList expectedCommands;
    for (int n = 1; n <= 10; ++n)
        expectedCommands.append(torvaneLine(n, 49 + n));
    for (int i = 0; i < 3; ++i) {
        const QString device = QStringLiteral("192.168.71.%1").arg(120 + i);
        expectedCommands << QStringLiteral("tcp %1 config.get id=4858").arg(device)
                         << QStringLiteral("tcp %1 reply id=4858").arg(device)
                         << QStringLiteral("tcp %1 config.set id=8796").arg(device)
                         << QStringLiteral("config.set %1 ipmode=0 address=192.168.71.%2 netmask=255.255.255.0 "
                                           "gateway=192.168.71.1")
                                .arg(device)
                                .arg(60 + i)
                         << QStringLiteral("tcp %1 reply id=8796").arg(device)
                         << QStringLiteral("tcp %1 reboot id=1257").arg(device)
                         << QStringLiteral("reboot %1").arg(device);
    }
    expectedCommands << "tcp 192.168.71.123 config.get id=4858"
                     << "tcp 192.168.71.123 reply id=4858"
                     << "tcp 192.168.71.123 config.set id=8796"
                     << "tcp 192.168.71.123 reply id=8796"
                     << "tcp 192.168.71.124 config.get id=4858"
                     << "tcp 192.168.71.124 reply id=4858"
                     << "tcp 192.168.71.124 config.set id=8796"
                     << "tcp 192.168.71.124 reset";
    // Reply lines end with their length, and a reboot's reply may come after
    // the emulator has noted the reboot: compared without lengths, in order
    // of devices.
    QStringList trimmed;
    for (const QString &line : qAsConst(commands)) {
        const int length = line.indexOf(QLatin1String(" len="));
        trimmed.append(length < 0 ? line : line.left(length));
    }
    trimmed.removeAll(QStringLiteral("tcp 192.168.71.120 reply id=1257"));
    trimmed.removeAll(QStringLiteral("tcp 192.168.71.121 reply id=1257"));
    trimmed.removeAll(QStringLiteral("tcp 192.168.71.122 reply id=1257"));
    QCOMPARE(trimmed, expectedCommands);

    // Each command and its outcome in the log.
    QCOMPARE(log.startingWith(QStringLiteral("Assign addresses: changing")).size(), 15);
    QCOMPARE(log.startingWith(QStringLiteral("Assign addresses: \"Torvane\" S/N \"T9\"")),
             QStringList{"Assign addresses: \"Torvane\" S/N \"T9\" at \"192.168.71.118\" failed: \"Device did not "
                         "confirm the new settings.\""});
    QCOMPARE(log.startingWith(QStringLiteral("Assign addresses: \"OstrelDevs\"")).size(), 5);

    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!dialog->isVisible());
}

// Cancel while a device is being changed: that device's change runs to its
// outcome, the devices after it are not touched.
void tst_AssignAddressesE2E::cancelLetsTheDeviceInProgressFinish()
{
    Emulator emulator;
    QVERIFY2(emulator.start({"torvane ip=192.168.71.110 count=4 serial=T{n}"}), qPrintable(emulator.errors()));
    const QList<BaseDeviceInfo> records = search(4);
    QCOMPARE(records.size(), 4);

    MessageCapture log;
    AssignAddressesDialog *dialog = openDialog(records);
    auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("treePlan"));
    QPushButton *cancel =
        dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel);
    // Pressed the moment the second device's command has gone out.
    bool pressed = false;
    connect(table, &QTreeWidget::itemChanged, this, [&](QTreeWidgetItem *item, int column) {
        if (!pressed && column == Status && table->indexOfTopLevelItem(item) == 1
            && item->text(Status) == QLatin1String("Sent")) {
            pressed = true;
            cancel->click();
        }
    });
    QSignalSpy finished(dialog, &AssignAddressesDialog::applyFinished);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushApply")), Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    QVERIFY(pressed);

    QCOMPARE(statuses(table), (QStringList{"Confirmed", "Confirmed", "Cancelled", "Cancelled"}));
    QVERIFY(dialog->isVisible());
    QCOMPARE(cancel->text(), QStringLiteral("Close"));
    // Taken by the device on its own link; the other links have no T2.
    QTRY_COMPARE(emulator.outputStartingWith(QStringLiteral("ints T2 ok ")), QStringList{torvaneLine(2, 51)});
    QCOMPARE(log.startingWith(QStringLiteral("Assign addresses: changing")).size(), 2);
    QCOMPARE(log.count(QStringLiteral("Assign addresses: cancelled, the devices not yet begun are left as they are.")),
             1);
    QVERIFY(emulator.outputStartingWith(QStringLiteral("ints T3")).isEmpty());
    QVERIFY(emulator.outputStartingWith(QStringLiteral("ints T4")).isEmpty());

    cancel->click();
    QTRY_VERIFY(!dialog->isVisible());
}

QTEST_MAIN(tst_AssignAddressesE2E)
#include "tst_assignaddresses_e2e.moc"
