#include "ui/AssignAddressesDialog.h"
#include "ui/MainWindow.h"
#include "ui/ResultModel.h"
#include "commissioning/SiteFile.h"
#include "services/ListExport.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"
#include "DataHome.h"
#include "DeviceRecord.h"

#include "Emulator.h"
#include "MenuChoice.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "ResultRow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(ReplacementPair)

namespace {

// The site now: the new Torvane unit B on lanB at its factory address, a
// spare one beside it, and a hall device as saved. The unit B replaces, A,
// is gone. And a new OstrelDevs panel G, at its factory address on lanB,
// for the site's panel F, which is gone too.
const QStringList devices{
    QStringLiteral("torvane ip=192.168.71.100 name1=Rack name2=New serial=B1 firmware=1.07 after_change=move"),
    QStringLiteral("torvane ip=192.168.71.101 name1=Rack name2=Spare serial=C1 firmware=1.07 after_change=stay"),
    QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a name=Hall"),
    QStringLiteral("ostreldevs ip=192.168.71.103 serial=0x3B mac=00-50-C2-00-10-3B firmware=2.a name=Panel "
                   "after_change=move"),
};

// A's address: one the lab's devices namespace carries, so that B can be
// heard there once it has moved; the address check finds the namespace's own
// host on it.
const QString OldAddress = QStringLiteral("10.71.1.120");
// F's, likewise.
const QString PanelAddress = QStringLiteral("10.71.1.121");
const QString PanelMac = QStringLiteral("00-50-C2-00-10-3B");
constexpr int SearchMs = 2000;

} // namespace

// A replacement unit through the window, against the device emulator: the
// saved list with A, the search without it but with B, Replace With... on
// A's "Not found" row, then Apply and Verify in Assign Addresses.
class tst_Replacement final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void replaceMissingUnit();
    void siteLabelAndNoteFollowTheNewUnit();

private:
    // Opens the list's menu on ROW and returns its entries, choosing ENTRY.
    QStringList chooseFromMenu(int row, const QString &entry);
    // Opens the menu OPEN opens and returns its entries, choosing ENTRY.
    QStringList chooseFrom(const QString &entry, const std::function<void()> &open);
    void openSite(const QString &path);
    ResultModel *model() const { return qobject_cast<ResultModel *>(tree()->model()); }
    void openComparison(const QString &path);
    QTreeView *tree() const { return ResultRow::list(m_window.get()); }

    DataHome m_dataHome;
    QTemporaryDir m_files;
    Emulator m_emulator;
    std::unique_ptr<MainWindow> m_window;
};

void tst_Replacement::initTestCase()
{
    qRegisterMetaType<ReplacementPair>();
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY(m_files.isValid());
    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));
    m_window = std::make_unique<MainWindow>(nullptr, SearchMs);
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!ended.isEmpty() || ended.wait(SearchMs + 30000));
}

void tst_Replacement::cleanupTestCase()
{
    ModalWaiter::closeAllDialogs();
    m_window.reset();
    m_emulator.stop();
}

QStringList tst_Replacement::chooseFromMenu(int row, const QString &entry)
{
    return chooseFrom(entry, [this, row] {
        QMetaObject::invokeMethod(m_window.get(), "ShowContextMenu",
                                  Q_ARG(QPoint, tree()->visualRect(ResultRow::at(tree(), row).index()).center()));
    });
}

QStringList tst_Replacement::chooseFrom(const QString &entry, const std::function<void()> &open)
{
    return MenuChoice::choose(m_window.get(), entry, open);
}

void tst_Replacement::openSite(const QString &path)
{
    // The Site button's menu runs its own event loop inside the click.
    QTimer::singleShot(0, this, [this] {
        chooseFrom(QStringLiteral("Open Site..."), [this] {
            QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushSite")), Qt::LeftButton);
        });
    });
    auto *dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("dialogOpenSite"));
    dialog->setDirectory(QFileInfo(path).absolutePath());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(QFileInfo(path).fileName());
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

void tst_Replacement::openComparison(const QString &path)
{
    QTest::keyClick(m_window.get(), Qt::Key_O, Qt::ControlModifier);
    auto *dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    dialog->setDirectory(QFileInfo(path).absolutePath());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->selectAll();
    QTest::keyClicks(name, QFileInfo(path).fileName());
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

void tst_Replacement::replaceMissingUnit()
{
    // The saved list: the hall device as heard, and A, a Torvane unit at
    // OldAddress.
    QList<BaseDeviceInfo> saved;
    for (int row = 0; row < ResultRow::count(tree()); ++row) {
        const BaseDeviceInfo record = ResultRow::at(tree(), row).record();
        if (record.deviceType == OstrelDevs && record.ipAddress == QLatin1String("10.71.1.104"))
            saved.append(record);
    }
    QVERIFY(!saved.isEmpty());
    BaseDeviceInfo unitA;
    unitA.deviceType = Torvane;
    unitA.ipAddress = OldAddress;
    unitA.name = QStringLiteral("Rack Old");
    unitA.serialNumber = QStringLiteral("A1");
    unitA.firmwareVersion = QStringLiteral("1.05");
    saved.append(unitA);
    const QString path = m_files.filePath(QStringLiteral("last-visit.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ListExport::csvFile(saved));
    file.close();
    openComparison(path);

    const int rows = ResultRow::count(tree());
    const ResultRow missing = ResultRow::at(tree(), rows - 1);
    QCOMPARE(missing.text(0), OldAddress);
    QCOMPARE(missing.text(ResultModel::ComparedColumn), QStringLiteral("Not found"));
    const ResultRow unitB = ResultRow::withAddress(tree(), QStringLiteral("192.168.71.100"));
    QVERIFY(unitB);
    QCOMPARE(unitB.text(ResultModel::ComparedColumn), QStringLiteral("New"));
    // The hall device, as saved, has no one to pair with.
    const ResultRow hall = ResultRow::withAddress(tree(), QStringLiteral("10.71.1.104"));
    QVERIFY(hall);
    QVERIFY(!chooseFromMenu(hall.row(), QString()).contains(QStringLiteral("Replace With...")));
    // B's own row offers A.
    QVERIFY(chooseFromMenu(unitB.row(), QString()).contains(QStringLiteral("Replace With...")));

    // Replace With... on A's row: two new Torvane units qualify, B is
    // chosen from the list of them.
    QSignalSpy opened(m_window.get(), &MainWindow::replacementOpened);
    QVERIFY(chooseFromMenu(rows - 1, QStringLiteral("Replace With...")).contains(QStringLiteral("Replace With...")));
    auto *chooser = ModalWaiter::waitForTopLevel<QInputDialog>();
    QVERIFY(chooser);
    QCOMPARE(chooser->objectName(), QStringLiteral("dialogReplaceWith"));
    const QStringList offered = chooser->comboBoxItems();
    QCOMPARE(offered.size(), 2);
    const QStringList withB = offered.filter(QStringLiteral("serial number B1 at 192.168.71.100"));
    QCOMPARE(withB.size(), 1);
    QVERIFY(opened.isEmpty());
    chooser->setTextValue(withB.first());
    chooser->accept();
    QTRY_COMPARE(opened.size(), 1);
    const ReplacementPair pair = opened.first().first().value<ReplacementPair>();
    QCOMPARE(pair.missingKey, QStringLiteral("2/A1"));
    QCOMPARE(pair.replacement.serialNumber, QStringLiteral("B1"));
    auto *dialog = m_window->findChild<AssignAddressesDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->isPlanMode());
    auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("treePlan"));
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("labelPlan"));
    auto *summary = dialog->findChild<QLabel *>(QStringLiteral("labelSummary"));
    QVERIFY(table && label && summary);
    QVERIFY2(label->text().contains(QStringLiteral("no gateway in the saved list: none is set")),
             qPrintable(label->text()));
    QVERIFY2(label->text().contains(QStringLiteral("Mask 255.255.255.0 (that of this PC's network")),
             qPrintable(label->text()));
    QCOMPARE(table->topLevelItemCount(), 1);
    // The table's rows are made anew as the run goes: read afresh.
    const auto cell = [table](int column) {
        QTreeWidgetItem *item = table->topLevelItem(0);
        return item ? item->text(column) : QString();
    };
    QCOMPARE(cell(AssignAddressesDialog::ColumnSerial), QStringLiteral("B1"));
    QCOMPARE(cell(AssignAddressesDialog::ColumnAddress), QStringLiteral("192.168.71.100"));
    QCOMPARE(cell(AssignAddressesDialog::ColumnNewAddress), OldAddress);
    QCOMPARE(cell(AssignAddressesDialog::ColumnNewMask), QStringLiteral("255.255.255.0"));

    // The check finds the lab's own host on the old address and refuses it,
    // as for any plan line; the user knows it is about to be B's and
    // assigns it even so.
    QTRY_VERIFY_WITH_TIMEOUT(cell(AssignAddressesDialog::ColumnStatus).startsWith(OldAddress + " is in use"), 30000);
    QCOMPARE(summary->text(), QStringLiteral("0 of 1 plan lines will be changed."));
    auto *assignInUse = dialog->findChild<QCheckBox *>(QStringLiteral("checkAssignInUse"));
    QVERIFY(assignInUse);
    assignInUse->click();
    QCOMPARE(summary->text(), QStringLiteral("1 of 1 plan lines will be changed."));

    QSignalSpy applied(dialog, &AssignAddressesDialog::applyFinished);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushApply")), Qt::LeftButton);
    QVERIFY(applied.wait(60000));
    QCOMPARE(summary->text(), QStringLiteral("1 of 1 devices changed."));
    // The emulator tells of the move on its own time, after its reply.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_emulator.outputStartingWith(QStringLiteral("moved 192.168.71.100 to ") + OldAddress).size(), 1, 10000);

    auto *verify = dialog->findChild<QPushButton *>(QStringLiteral("pushVerify"));
    QVERIFY(verify->isVisible() && verify->isEnabled());
    QSignalSpy verified(dialog, &AssignAddressesDialog::verifyFinished);
    QTest::mouseClick(verify, Qt::LeftButton);
    QVERIFY(verified.wait(60000));
    QCOMPARE(cell(AssignAddressesDialog::ColumnVerification), QStringLiteral("Verified at ") + OldAddress);

    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!m_window->findChild<AssignAddressesDialog *>());

    // One row of each selected: those two are paired at once, no list.
    const int missingRow = ResultRow::count(tree()) - 1;
    QCOMPARE(ResultRow::at(tree(), missingRow).text(ResultModel::ComparedColumn), QStringLiteral("Not found"));
    const ResultRow spare = ResultRow::withAddress(tree(), QStringLiteral("192.168.71.101"));
    QVERIFY(spare);
    tree()->selectionModel()->clearSelection();
    for (const QModelIndex &index : {spare.index(), ResultRow::at(tree(), missingRow).index()})
        tree()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    chooseFromMenu(missingRow, QStringLiteral("Replace With..."));
    QTRY_COMPARE(opened.size(), 2);
    QVERIFY(!m_window->findChild<QInputDialog *>());
    QCOMPARE(opened.last().first().value<ReplacementPair>().replacement.serialNumber, QStringLiteral("C1"));
    dialog = m_window->findChild<AssignAddressesDialog *>();
    QVERIFY(dialog);
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!m_window->findChild<AssignAddressesDialog *>());
}

// A site open, whose panel F is gone: its label and note go to the new
// panel G once G is verified at F's address, in the list and in the saved
// site file; F keeps them.
void tst_Replacement::siteLabelAndNoteFollowTheNewUnit()
{
    const BaseDeviceInfo hall = deviceRecord(OstrelDevs, "10.71.1.104", "Hall", "0x2A", "2.a", "00-50-C2-00-10-04");
    const BaseDeviceInfo panelF = deviceRecord(OstrelDevs, PanelAddress, "Panel", "0x1F", "2.a", "00-50-C2-00-10-1F");
    Site site;
    site.name = QStringLiteral("Harbour");
    site.setLastVisit({hall, panelF});
    QVERIFY(site.setAnnotation(panelF, {QStringLiteral("Pump room panel"), QStringLiteral("Key in the red box")}));
    const QString path = m_files.filePath(QStringLiteral("harbour.json"));
    QString error;
    QVERIFY2(SiteFile::write(path, site, &error), qPrintable(error));
    openSite(path);
    QVERIFY(model()->hasSite());
    const int label = model()->labelColumn();
    const int note = model()->noteColumn();

    // F's row, not found, with its label and note; G new, without.
    const int rows = ResultRow::count(tree());
    const ResultRow missing = ResultRow::at(tree(), rows - 1);
    QCOMPARE(missing.text(0), PanelAddress);
    QCOMPARE(missing.text(ResultModel::ComparedColumn), QStringLiteral("Not found"));
    QCOMPARE(missing.text(label), QStringLiteral("Pump room panel"));
    QCOMPARE(missing.text(note), QStringLiteral("Key in the red box"));
    const ResultRow panelG = ResultRow::withAddress(tree(), QStringLiteral("192.168.71.103"));
    QVERIFY(panelG);
    QCOMPARE(panelG.text(ResultModel::ComparedColumn), QStringLiteral("New"));
    QVERIFY(panelG.text(label).isEmpty());

    // Replace With... on F's row: G is the one new OstrelDevs device, taken
    // at once.
    QSignalSpy opened(m_window.get(), &MainWindow::replacementOpened);
    QVERIFY(chooseFromMenu(rows - 1, QStringLiteral("Replace With...")).contains(QStringLiteral("Replace With...")));
    QTRY_COMPARE(opened.size(), 1);
    QVERIFY(!m_window->findChild<QInputDialog *>());
    const ReplacementPair pair = opened.first().first().value<ReplacementPair>();
    QCOMPARE(pair.replacement.macAddress, PanelMac);
    auto *dialog = m_window->findChild<AssignAddressesDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("treePlan"));
    auto *summary = dialog->findChild<QLabel *>(QStringLiteral("labelSummary"));
    QVERIFY(table && summary);
    QCOMPARE(table->topLevelItemCount(), 1);
    const auto cell = [table](int column) {
        QTreeWidgetItem *item = table->topLevelItem(0);
        return item ? item->text(column) : QString();
    };
    QCOMPARE(cell(AssignAddressesDialog::ColumnAddress), QStringLiteral("192.168.71.103"));
    QCOMPARE(cell(AssignAddressesDialog::ColumnNewAddress), PanelAddress);
    QCOMPARE(cell(AssignAddressesDialog::ColumnNewMask), QStringLiteral("255.255.255.0"));
    // The lab's own host answers on F's old address, as before.
    QTRY_VERIFY_WITH_TIMEOUT(cell(AssignAddressesDialog::ColumnStatus).startsWith(PanelAddress + " is in use"), 30000);
    dialog->findChild<QCheckBox *>(QStringLiteral("checkAssignInUse"))->click();
    QCOMPARE(summary->text(), QStringLiteral("1 of 1 plan lines will be changed."));

    // Nothing follows before G answers at F's address.
    QSignalSpy applied(dialog, &AssignAddressesDialog::applyFinished);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushApply")), Qt::LeftButton);
    QVERIFY(applied.wait(60000));
    QCOMPARE(summary->text(), QStringLiteral("1 of 1 devices changed."));
    // The emulator tells of the move on its own time, after its reply.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_emulator.outputStartingWith(QStringLiteral("moved 192.168.71.103 to ") + PanelAddress).size(), 1, 10000);
    for (const ResultRow &row : ResultRow::allWithAddress(tree(), QStringLiteral("192.168.71.103")))
        QVERIFY(row.text(label).isEmpty());

    QSignalSpy verified(dialog, &AssignAddressesDialog::verifyFinished);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushVerify")), Qt::LeftButton);
    QVERIFY(verified.wait(60000));
    QCOMPARE(cell(AssignAddressesDialog::ColumnVerification), QStringLiteral("Verified at ") + PanelAddress);
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!m_window->findChild<AssignAddressesDialog *>());

    // In the list: G heard at F's address with F's label and note, and F
    // still not found, keeping them.
    bool newUnitSeen = false;
    bool missingSeen = false;
    for (const ResultRow &row : ResultRow::allWithAddress(tree(), PanelAddress)) {
        QCOMPARE(row.text(label), QStringLiteral("Pump room panel"));
        QCOMPARE(row.text(note), QStringLiteral("Key in the red box"));
        if (row.text(ResultModel::ComparedColumn) == QLatin1String("Not found")) {
            missingSeen = true;
        } else {
            QCOMPARE(row.record().macAddress, PanelMac);
            newUnitSeen = true;
        }
    }
    QVERIFY(newUnitSeen);
    QVERIFY(missingSeen);

    // And in the site file saved: G's label and note by its MAC address,
    // G as heard at F's address in this visit, F's own kept.
    QTimer::singleShot(0, this, [this] {
        chooseFrom(QStringLiteral("Save Site"), [this] {
            QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushSite")), Qt::LeftButton);
        });
    });
    QTRY_VERIFY_WITH_TIMEOUT(SiteFile::read(path).site.annotation(pair.replacement).label == "Pump room panel", 10000);
    const SiteFile::Result saved = SiteFile::read(path);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    const BaseDeviceInfo byMac = deviceRecord(OstrelDevs, "", "", "", "", PanelMac);
    QCOMPARE(saved.site.annotation(byMac).label, QStringLiteral("Pump room panel"));
    QCOMPARE(saved.site.annotation(byMac).note, QStringLiteral("Key in the red box"));
    QCOMPARE(saved.site.annotation(panelF).label, QStringLiteral("Pump room panel"));
    bool heardThere = false;
    for (const BaseDeviceInfo &record : saved.site.lastVisit())
        heardThere = heardThere || (record.macAddress == PanelMac && record.ipAddress == PanelAddress);
    QVERIFY(heardThere);
}

QTEST_MAIN(tst_Replacement)
#include "tst_replacement.moc"
