#include "ui/MainWindow.h"
#include "ui/ReservationExportDialog.h"
#include "services/Logger.h"
#include "services/Settings.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"
#include "DataHome.h"

#include "Emulator.h"
#include "MenuChoice.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "ResultRow.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

// A device outside every network of the PC: an address the lab adds to the
// devices side of lanA only for this test.
const char *const farAddress = "10.71.60.7";

// Emulated devices: one outside the PC's networks, two devices on one
// address, a name a spreadsheet would run as a formula, and an ordinary one.
const QStringList devices{
    QStringLiteral("torvane ip=10.71.60.7 f0=TV name1=Far name2=1 serial=FAR1 firmware=1.0"),
    QStringLiteral("new ip=10.71.1.120 count=2 step=0 name1=Twin{n} name2=A serial=NP{n} firmware=3.00 "
                   "mac=00-1A-2B-3C-4D-11"),
    QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a name=%3DSUM(A1%2CA2)"),
    QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07"),
};

// Rows as a spreadsheet reads them: Python's csv module parses the text and
// hands the rows back as JSON.
QList<QStringList> parseCsv(const QByteArray &bytes, const QString &delimiter, bool *ok)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, io, json, sys\n"
                                 "text = sys.stdin.buffer.read().decode('utf-8-sig')\n"
                                 "rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[1]))\n"
                                 "print(json.dumps(rows))\n"),
                  delimiter});
    python.write(bytes);
    python.closeWriteChannel();
    *ok = python.waitForFinished(10000) && python.exitCode() == 0;
    QList<QStringList> rows;
    const QJsonArray array = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue &row : array) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields.append(field.toString());
        rows.append(fields);
    }
    if (!*ok)
        qWarning() << python.readAllStandardError();
    return rows;
}

ResultRow rowWithAddress(const QTreeView *tree, const QString &ip, const QString &name = QString())
{
    return ResultRow::withAddress(tree, ip, name);
}

QString description(const ResultRow &item)
{
    return item.data(0, Qt::AccessibleDescriptionRole).toString();
}

QString accessibleText(QObject *object, QAccessible::Text text)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(text) : QString();
}

// Takes the desktop's requests to open a folder instead of a file manager.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

// Stands in for a family that answers late: the first row after an empty
// search.
class LateController final : public BaseDeviceController
{
public:
    DeviceTypes DeviceType() const override { return OldProtocol; }
    void ShowDialog(QWidget *, BaseDeviceInfo) override { }
    void SettingsApplied(QString) override { }
};

} // namespace

// The lab's devices answer within milliseconds; a search of two seconds
// leaves them a wide margin on a loaded machine. The eight seconds of a real
// search are the manager's own test's.
constexpr int SearchMs = 2000;

class tst_InstallerAids final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void marksWithToolTips();
    void copyAllRowsReadsBack();
    void savedCsvReadsBack();
    void reservationsOfTheList();
    void keyboard();
    void emptySearchExplainsItself();

private:
    bool searchOnce();
    void chooseFromMenu(const QString &entry);
    template <typename T> T *child(const char *name) const { return m_window->findChild<T *>(QLatin1String(name)); }

    DataHome m_dataHome;
    Emulator m_emulator;
    std::unique_ptr<MainWindow> m_window;
};

void tst_InstallerAids::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    // The log the empty search points to, as the program writes it.
    Logger::init();

    QProcess ip;
    ip.start(QStringLiteral("ip"),
             {QStringLiteral("netns"), QStringLiteral("exec"), NetLab::devicesNamespace(), QStringLiteral("ip"),
              QStringLiteral("addr"), QStringLiteral("add"), QLatin1String(farAddress) + QStringLiteral("/24"),
              QStringLiteral("dev"), QStringLiteral("devA")});
    QVERIFY(ip.waitForFinished(10000));
    QVERIFY2(ip.exitCode() == 0, ip.readAllStandardError().constData());

    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));
    m_window = std::make_unique<MainWindow>(nullptr, SearchMs);
    // The first search started with the window, and may end before the
    // window has shown.
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!ended.isEmpty() || ended.wait(SearchMs + 30000));
}

void tst_InstallerAids::cleanupTestCase()
{
    ModalWaiter::closeAllDialogs();
    m_window.reset();
    m_emulator.stop();
}

// Window shortcuts act in the active window only, as for a user: the
// dialogs of an earlier test may have taken activation.
void tst_InstallerAids::init()
{
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// A failed check must not leave a window-modal dialog that blocks the keys
// of the next test.
void tst_InstallerAids::cleanup()
{
    ModalWaiter::closeAllDialogs();
}

bool tst_InstallerAids::searchOnce()
{
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    return ended.wait(SearchMs + 30000);
}

// Right-clicks the first row and chooses ENTRY from its menu.
void tst_InstallerAids::chooseFromMenu(const QString &entry)
{
    auto *tree = child<QTreeView>("treeResults");
    MenuChoice::choose(m_window.get(), entry, [this, tree] {
        const QPoint pos = tree->visualRect(ResultRow::at(tree, 0).index()).center();
        QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          tree->viewport()->mapTo(m_window.get(), pos));
    });
}

void tst_InstallerAids::marksWithToolTips()
{
    auto *tree = child<QTreeView>("treeResults");
    // Each device answers once per address of the adapter it hangs on.
    QSet<QString> addresses;
    for (int row = 0; row < ResultRow::count(tree); ++row)
        addresses.insert(ResultRow::at(tree, row).text(0));
    QCOMPARE(addresses, (QSet<QString>{farAddress, "10.71.1.120", "10.71.1.103", "10.71.1.104"}));

    ResultRow far = rowWithAddress(tree, QLatin1String(farAddress));
    QVERIFY(far);
    QVERIFY(far.text(1).startsWith(QStringLiteral("Far")));
    QVERIFY(!far.icon(0).isNull());
    QVERIFY2(description(far).startsWith(QStringLiteral("This address is outside this PC's networks "
                                                        "(10.71.1.1/24 (lanA), 10.71.2.1/24 (lanA), "
                                                        "192.168.71.1/24 (lanB)).")),
             qPrintable(description(far)));
    QVERIFY(far.toolTip(0).contains(QStringLiteral("Torvane settings can still be changed")));

    QList<ResultRow> twins;
    for (int row = 0; row < ResultRow::count(tree); ++row) {
        if (ResultRow::at(tree, row).text(0) == QLatin1String("10.71.1.120"))
            twins.append(ResultRow::at(tree, row));
    }
    QSet<QString> serials;
    for (const ResultRow &row : qAsConst(twins))
        serials.insert(row.text(2));
    QCOMPARE(serials, (QSet<QString>{"NP1", "NP2"}));
    // Every row of both devices, repeats included.
    for (const ResultRow &row : qAsConst(twins)) {
        QVERIFY(!row.icon(0).isNull());
        const QString other = row.text(2) == QLatin1String("NP1") ? QStringLiteral("NP2") : QStringLiteral("NP1");
        QVERIFY2(description(row).startsWith(QStringLiteral("Address conflict: New protocol \"")),
                 qPrintable(description(row)));
        QVERIFY(description(row).contains(QStringLiteral("(serial number %1, MAC address").arg(other)));
        QVERIFY(row.toolTip(0).contains(other));
        QVERIFY(!description(row).contains(QStringLiteral("outside")));
    }

    // Devices inside the PC's networks on an address of their own: no mark.
    for (const char *ip : {"10.71.1.103", "10.71.1.104"}) {
        ResultRow row = rowWithAddress(tree, QLatin1String(ip));
        QVERIFY2(row, ip);
        QVERIFY(row.icon(0).isNull());
        QVERIFY(row.toolTip(0).isEmpty());
    }

    // The address cell still holds the address alone, and copying it copies that.
    tree->setCurrentIndex(far.index());
    QGuiApplication::clipboard()->clear();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QLatin1String(farAddress));
}

void tst_InstallerAids::copyAllRowsReadsBack()
{
    auto *tree = child<QTreeView>("treeResults");
    QGuiApplication::clipboard()->clear();
    chooseFromMenu(QStringLiteral("Copy All Rows"));
    const QString copied = QGuiApplication::clipboard()->text();
    bool ok = false;
    const QList<QStringList> rows = parseCsv(copied.toUtf8(), QStringLiteral("\t"), &ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), ResultRow::count(tree) + 1);
    QCOMPARE(rows.first(),
             (QStringList{"IP address", "Name", "Serial number", "Firmware version", "MAC address", "Family"}));
    // In the list's order, each cell as shown.
    for (int row = 0; row < ResultRow::count(tree); ++row) {
        const ResultRow item = ResultRow::at(tree, row);
        const QStringList &fields = rows.at(row + 1);
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(0), item.text(0));
        if (!item.text(1).startsWith(QLatin1Char('=')))
            QCOMPARE(fields.at(1), item.text(1));
        QCOMPARE(fields.at(2), item.text(2));
        QCOMPARE(fields.at(4), item.text(4));
    }
    const QStringList formulaRow = rows.at(rowWithAddress(tree, "10.71.1.104").row() + 1);
    QCOMPARE(formulaRow.at(1), QStringLiteral("'=SUM(A1,A2)"));
    QCOMPARE(formulaRow.at(5), QStringLiteral("OstrelDevs"));
}

void tst_InstallerAids::savedCsvReadsBack()
{
    auto *tree = child<QTreeView>("treeResults");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("devices.csv"));

    chooseFromMenu(QStringLiteral("Save List As..."));
    auto *dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->parentWidget(), m_window.get());
    // Typed as a user types it, over the suggested name.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("skerrow-devices.csv"));
    name->selectAll();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(QFile::exists(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    bool ok = false;
    const QList<QStringList> rows = parseCsv(bytes, QStringLiteral(","), &ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), ResultRow::count(tree) + 1);
    QCOMPARE(rows.first().last(), QStringLiteral("Family"));
    QStringList families;
    for (int row = 1; row < rows.size(); ++row) {
        QCOMPARE(rows.at(row).at(0), ResultRow::at(tree, row - 1).text(0));
        families.append(rows.at(row).at(5));
    }
    families.removeDuplicates();
    families.sort();
    QCOMPARE(families, (QStringList{"New protocol", "OstrelDevs", "Torvane"}));
    const QStringList formulaRow = rows.at(rowWithAddress(tree, "10.71.1.104").row() + 1);
    QCOMPARE(formulaRow.at(1), QStringLiteral("'=SUM(A1,A2)"));
}

void tst_InstallerAids::reservationsOfTheList()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("site.conf"));

    chooseFromMenu(QStringLiteral("Export Reservations..."));
    auto *dialog = ModalWaiter::waitForTopLevel<ReservationExportDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), m_window.get());
    QCOMPARE(dialog->nameFilters().size(), 5);
    QCOMPARE(dialog->format(), ReservationExport::Dnsmasq);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("reservations-dnsmasq.conf"));
    name->selectAll();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(QFile::exists(path));

    // The devices with a MAC address, once each: the OstrelDevs device and
    // the first of the two on one address; the Torvane devices send none.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList hosts;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("dhcp-host=")))
            hosts.append(line);
        else
            QVERIFY2(line.startsWith(QLatin1String("# ")), qPrintable(line));
    }
    hosts.sort();
    QCOMPARE(hosts.size(), 2);
    QCOMPARE(hosts.at(0), QStringLiteral("dhcp-host=00:1a:2b:3c:4d:11,10.71.1.120,Twin1-A"));
    QCOMPARE(hosts.at(1), QStringLiteral("dhcp-host=00:50:c2:00:10:04,10.71.1.104,SUM-A1-A2"));
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = m_window->findChild<QMessageBox *>(QStringLiteral("boxExportReservations"))) != nullptr);
    QVERIFY2(box->text().contains(QLatin1String("10.71.1.103 (Torvane \"Rack ,12\"): no MAC address.")),
             qPrintable(box->text()));
    QVERIFY2(box->text().contains(QLatin1String("the address is reserved for 00-1A-2B-3C-4D-11 already.")),
             qPrintable(box->text()));
    box->close();
}

void tst_InstallerAids::keyboard()
{
    auto *tree = child<QTreeView>("treeResults");
    auto *search = child<QPushButton>("pushSearch");
    auto *stop = child<QPushButton>("pushStop");

    // Every control has a name and a description for a screen reader.
    const QList<QPair<const char *, QString>> names{{"pushSearch", "Search"},
                                                    {"pushStop", "Stop"},
                                                    {"pushSetup", "Device network settings"},
                                                    {"pushWeb", "Open in browser"},
                                                    {"lineFilter", "Filter"},
                                                    {"treeResults", "Devices found"},
                                                    {"progressBar", "Search progress"},
                                                    {"pushRanges", "Search Ranges"},
                                                    {"pushCompare", "Compare with Saved List"}};
    for (const auto &[name, accessibleName] : names) {
        QWidget *widget = child<QWidget>(name);
        QVERIFY2(widget, name);
        QCOMPARE(accessibleText(widget, QAccessible::Name), accessibleName);
        QVERIFY2(!accessibleText(widget, QAccessible::Description).isEmpty(), name);
    }

    // F5 starts a search, Esc stops it; the rows found so far stay.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QVERIFY(!search->isEnabled());
    // Stopped once the device the keys are tried on is listed again.
    QTRY_VERIFY(rowWithAddress(tree, QStringLiteral("10.71.1.103")));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(search->isEnabled());
    QVERIFY(!stop->isEnabled());
    QVERIFY(ResultRow::count(tree) >= 1);

    // Tab goes down the buttons, past the disabled and the hidden ones, to
    // the filter, the search ranges' and the comparison's buttons above the
    // list (past the notice about the ranges, which has nothing to say, and
    // the button that clears a comparison, with none set) and to the list.
    search->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("pushWatch"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("pushSetup"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("lineFilter"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("pushRanges"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("pushCompare"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tree);

    // Enter opens the selected device's settings.
    ResultRow torvane = rowWithAddress(tree, QStringLiteral("10.71.1.103"));
    QVERIFY(torvane);
    tree->setCurrentIndex(torvane.index());
    QTest::keyClick(tree, Qt::Key_Return);
    auto *dialog = ModalWaiter::waitForTopLevel<QDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), m_window.get());
    dialog->reject();
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

void tst_InstallerAids::emptySearchExplainsItself()
{
    auto *tree = child<QTreeView>("treeResults");
    // Made when first needed: a search that found something needs none.
    QWidget *panel = m_window->findChild<QWidget *>(QStringLiteral("panelEmptySearch"));
    QVERIFY(!panel || !panel->isVisible());
    m_emulator.stop();

    // Under the sanitizers a reply of the earlier, stopped search was once
    // listed in the next one: one search first, so that the search checked
    // here is one that nothing can answer.
    QVERIFY(searchOnce());
    QVERIFY(searchOnce());
    QCOMPARE(ResultRow::count(tree), 0);
    panel = child<QWidget>("panelEmptySearch");
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QVERIFY(!tree->isVisible());
    const QString text = child<QLabel>("labelEmptySearch")->text();
    // The adapters that are up with their IPv4 addresses; not the loopback,
    // the adapter that is down or the one with only IPv6.
    QVERIFY2(text.contains(QStringLiteral("    lanA: 10.71.1.1/24, 10.71.2.1/24\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("    lanB: 192.168.71.1/24\n")));
    for (const char *absent : {"lanDown", "lanV6", "127.0.0.1"})
        QVERIFY2(!text.contains(QLatin1String(absent)), absent);
    QVERIFY(text.contains(QStringLiteral("Firewall")));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTest::mouseClick(child<QPushButton>("pushLogFolder"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toLocalFile(), m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow"));
    QVERIFY(QFile::exists(catcher.urls.first().toLocalFile() + QStringLiteral("/Skerrow.log")));

    // The next search puts the list back at once.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QVERIFY(!panel->isVisible());
    QVERIFY(tree->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!panel->isVisible());

    // A record of the ended search that a family hands over late is not
    // listed: the search found nothing, and says so.
    auto *late = new LateController();
    m_window->manager()->AddDevice(late);
    QVERIFY(searchOnce());
    QVERIFY(panel->isVisible());
    BaseDeviceInfo info;
    info.deviceType = OldProtocol;
    info.ipAddress = QStringLiteral("10.71.1.101");
    Q_EMIT late->dataReady(info, m_window->manager()->currentSearch());
    QCoreApplication::processEvents();
    QVERIFY(panel->isVisible());
    QCOMPARE(ResultRow::count(tree), 0);
}

QTEST_MAIN(tst_InstallerAids)
#include "tst_installeraids.moc"
