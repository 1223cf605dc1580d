#include "BoxRecorder.h"
#include "Emulator.h"
#include "MessageCapture.h"
#include "NetLab.h"

#include "ui/AssignAddressesDialog.h"
#include "services/CsvReader.h"
#include "services/FamilyRegistry.h"
#include "engine/DeviceManager.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

constexpr int Status = AssignAddressesDialog::ColumnStatus;
constexpr int Verification = AssignAddressesDialog::ColumnVerification;

// A site of twenty devices on lanB at their factory addresses, to be moved
// into 10.71.1.0/24 (lanA): ten Torvane and ten OstrelDevs devices. Each
// takes a fixed address and answers from it, but for P10, which takes it and
// goes on answering from its old address, and Hall10, which refuses it.
const QStringList siteDevices{
    "torvane    ip=192.168.71.100 count=9 serial=P{n} name1=Rack name2={n} after_change=move",
    "torvane    ip=192.168.71.109 serial=P10 name1=Rack name2=10 after_change=stay",
    "ostreldevs ip=192.168.71.110 count=9 mac=00-50-C2-00-01-01 name=Hall{n} after_change=move",
    "ostreldevs ip=192.168.71.119 mac=00-50-C2-00-01-10 name=Hall10 after_change=move tcp=seterror "
    "set_error=\"Address in use\"",
};

// Eighteen of them, in the spellings a spreadsheet brings: P9's gateway lies
// off its subnet and Hall7 is planned onto an address P1 answers from; P99
// is not on the site, and Hall8 and Hall9 are not in the plan.
const QByteArray sitePlan = "Serial;MAC;IP;Mask;Gateway;Mode;Family;Where\r\n"
                            "P1;;10.71.1.101;255.255.255.0;10.71.1.1;fixed;Torvane;rack 1\r\n"
                            "P2;;10.71.1.102;;10.71.1.1;;torvane;rack 2\r\n"
                            "P3;;10.71.1.103;;10.71.1.1;;;rack 3\r\n"
                            "P4;;10.71.1.104;;10.71.1.1;;;rack 4\r\n"
                            "P5;;10.71.1.105;;10.71.1.1;;;rack 5\r\n"
                            "P6;;10.71.1.106;;10.71.1.1;;;rack 6\r\n"
                            "P7;;10.71.1.107;;10.71.1.1;;;rack 7\r\n"
                            "P8;;10.71.1.108;;10.71.1.1;;;rack 8\r\n"
                            "P9;;10.71.1.109;;10.71.2.1;;;rack 9\r\n"
                            "P10;;10.71.1.110;;10.71.1.1;;;rack 10\r\n"
                            ";00-50-C2-00-01-01;10.71.1.111;;10.71.1.1;;;hall 1\r\n"
                            ";00:50:c2:00:01:02;10.71.1.112;;10.71.1.1;;;hall 2\r\n"
                            ";0050C2000103;10.71.1.113;;10.71.1.1;;;hall 3\r\n"
                            ";0050.c200.0104;10.71.1.114;;10.71.1.1;;;hall 4\r\n"
                            ";00-50-c2-00-01-05;10.71.1.115;;10.71.1.1;;;hall 5\r\n"
                            ";00-50-C2-00-01-06;10.71.1.116;;10.71.1.1;;;hall 6\r\n"
                            ";00-50-C2-00-01-07;192.168.71.100;;;;;hall 7\r\n"
                            ";00-50-C2-00-01-10;10.71.1.120;;10.71.1.1;;;hall 10\r\n"
                            "P99;;10.71.1.130;;10.71.1.1;;;spare\r\n";

} // namespace

// A site commissioned from a plan file through the dialog, against the
// emulator: the preview, Apply, Verify and Retry Failed.
class tst_CommissionPlanE2E final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void siteFromPlan();

private:
    QList<BaseDeviceInfo> search();
    QStringList column(int column) const;

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<DeviceManager> m_manager;
    QTreeWidget *m_table = nullptr;
};

void tst_CommissionPlanE2E::initTestCase()
{
    NetLab::require();
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A short search: the test waits for its end, not for its length.
    m_manager = std::make_unique<DeviceManager>(nullptr, 1500);
    FamilyRegistry::addAllFamilies(m_manager.get());
}

QList<BaseDeviceInfo> tst_CommissionPlanE2E::search()
{
    QList<BaseDeviceInfo> records;
    connect(m_manager.get(), &DeviceManager::dataReady, this,
            [&records](const BaseDeviceInfo &info) { records.append(info); });
    QSignalSpy ended(m_manager.get(), &DeviceManager::searchEnded);
    m_manager->StartAll();
    if (!ended.wait(30000))
        qWarning("the search never ended");
    disconnect(m_manager.get(), &DeviceManager::dataReady, this, nullptr);
    return records;
}

QStringList tst_CommissionPlanE2E::column(int column) const
{
    QStringList texts;
    for (int row = 0; row < m_table->topLevelItemCount(); ++row)
        texts.append(m_table->topLevelItem(row)->text(column));
    return texts;
}

void tst_CommissionPlanE2E::siteFromPlan()
{
    Emulator emulator;
    QVERIFY2(emulator.start(siteDevices), qPrintable(emulator.errors()));
    const QList<BaseDeviceInfo> records = search();
    QCOMPARE(records.size(), 20);

    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString planPath = files.filePath(QStringLiteral("site.csv"));
    QFile plan(planPath);
    QVERIFY(plan.open(QIODevice::WriteOnly));
    QCOMPARE(plan.write(sitePlan), qint64(sitePlan.size()));
    plan.close();

    MessageCapture log;
    BoxRecorder boxes;
    auto *dialog = new AssignAddressesDialog(m_manager.get(), records, records, m_window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPlanMode();
    dialog->setFileChooser([planPath](QWidget *, bool) { return planPath; });
    dialog->open();
    m_table = dialog->findChild<QTreeWidget *>(QStringLiteral("treePlan"));
    QVERIFY(m_table);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushLoadPlan")), Qt::LeftButton);
    auto *summary = dialog->findChild<QLabel *>(QStringLiteral("labelSummary"));

    // The preview: every line with its device, the refused ones with why.
    QCOMPARE(m_table->topLevelItemCount(), 19);
    QCOMPARE(summary->text(), QStringLiteral("16 of 19 plan lines will be changed."));
    QStringList statuses = column(Status);
    QStringList expected;
    for (int line = 0; line < 19; ++line)
        expected.append(QStringLiteral("Ready"));
    expected[8] = QStringLiteral("The gateway 10.71.2.1 lies outside the device's subnet 10.71.1.0/24");
    expected[16] = QStringLiteral("Another listed device already answers from 192.168.71.100 (");
    expected[18] = QStringLiteral("No listed device has the serial number P99.");
    for (int i = 0; i < 19; ++i)
        QVERIFY2(statuses.at(i).startsWith(expected.at(i)),
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(statuses.at(i))));
    QCOMPARE(column(AssignAddressesDialog::ColumnAddress).mid(10, 6),
             (QStringList{"192.168.71.110", "192.168.71.111", "192.168.71.112", "192.168.71.113", "192.168.71.114",
                          "192.168.71.115"}));
    QVERIFY(emulator.outputStartingWith(QStringLiteral("ints ")).isEmpty());

    // Apply: sixteen changes, Hall10 refuses its settings.
    QSignalSpy applied(dialog, &AssignAddressesDialog::applyFinished);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushApply")), Qt::LeftButton);
    QVERIFY(applied.wait(120000));
    QCOMPARE(summary->text(), QStringLiteral("15 of 16 devices changed."));
    statuses = column(Status);
    for (int i = 0; i < 17; ++i) {
        if (i == 8 || i == 16)
            continue;
        const QString wanted = i < 10 ? QStringLiteral("Confirmed") : QStringLiteral("Success");
        QCOMPARE(statuses.at(i), i == 17 ? QStringLiteral("Configuration error: Address in use") : wanted);
    }
    QCOMPARE(statuses.at(17), QStringLiteral("Configuration error: Address in use"));
    // Fourteen devices moved: all that took their settings but P10.
    const QStringList moves = emulator.outputStartingWith(QStringLiteral("moved "));
    QVERIFY2(moves.size() == 14, qPrintable(moves.join(QLatin1Char('\n'))));
    QVERIFY(emulator.outputStartingWith(QStringLiteral("moved 192.168.71.109 ")).isEmpty());

    // Verify: a new search; P10 took its settings but answers from its old
    // address.
    auto *verify = dialog->findChild<QPushButton *>(QStringLiteral("pushVerify"));
    auto *retry = dialog->findChild<QPushButton *>(QStringLiteral("pushRetry"));
    QVERIFY(verify->isVisible() && verify->isEnabled());
    QSignalSpy verified(dialog, &AssignAddressesDialog::verifyFinished);
    QTest::mouseClick(verify, Qt::LeftButton);
    QVERIFY(verified.wait(60000));
    const QStringList verdicts = column(Verification);
    const QStringList planned = column(AssignAddressesDialog::ColumnNewAddress);
    for (int i = 0; i < 19; ++i) {
        QString wanted;
        if (i == 9)
            wanted = QStringLiteral("Not found at 10.71.1.110 (answers from 192.168.71.109)");
        else if (i != 8 && i != 16 && i != 17 && i != 18)
            wanted = QStringLiteral("Verified at ") + planned.at(i);
        QCOMPARE(verdicts.at(i), wanted);
    }
    QCOMPARE(summary->text(), QStringLiteral("14 of 15 changed devices answer from their new addresses."));

    // Retry Failed: only P10 and Hall10 again.
    // The commands a device took (the others on the links log the ones for
    // another serial number too).
    const auto taken = [&emulator] {
        QStringList lines;
        for (const QString &line : emulator.outputStartingWith(QStringLiteral("ints "))) {
            if (line.contains(QLatin1String(" ok ")))
                lines.append(line);
        }
        return lines;
    };
    const int torvaneCommands = taken().size();
    QVERIFY(retry->isEnabled());
    QSignalSpy retried(dialog, &AssignAddressesDialog::applyFinished);
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(retried.wait(60000));
    QCOMPARE(summary->text(), QStringLiteral("1 of 2 devices changed."));
    // P10 stayed on lanB, whose one PC address sends each command once.
    const QStringList commands = taken().mid(torvaneCommands);
    QCOMPARE(commands.size(), 1);
    QVERIFY2(commands.first().startsWith(QLatin1String("ints P10 ok 192.168.71.109 ipmode=fixed address=10.71.1.110")),
             qPrintable(commands.first()));
    QCOMPARE(log.startingWith(QStringLiteral("Assign addresses: changing")).size(), 18);
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("config.set 192.168.71.119")).size(), 0);
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("tcp 192.168.71.119 config.set")).size(), 2);
    // The verdicts of the devices not tried again stay.
    QCOMPARE(column(Verification).at(0), QStringLiteral("Verified at 10.71.1.101"));
    QCOMPARE(column(Verification).at(9), QString());

    // The outcome table as CSV, read back.
    const QString resultsPath = files.filePath(QStringLiteral("results.csv"));
    QVERIFY(dialog->saveResults(resultsPath));
    const CsvReader::Table results = CsvReader::readFile(resultsPath);
    QVERIFY2(results.ok(), qPrintable(results.error.text()));
    QCOMPARE(results.rows.size(), 19);
    QCOMPARE(results.cell(results.rows.at(0), results.column(QStringLiteral("Verification"))),
             QStringLiteral("Verified at 10.71.1.101"));
    QCOMPARE(results.cell(results.rows.at(17), results.column(QStringLiteral("Status"))),
             QStringLiteral("Configuration error: Address in use"));
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.titles().join(QLatin1Char(','))));

    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!dialog->isVisible());
}

QTEST_MAIN(tst_CommissionPlanE2E)
#include "tst_commissionplan_e2e.moc"
