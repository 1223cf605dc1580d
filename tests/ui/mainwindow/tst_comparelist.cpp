#include "ui/MainWindow.h"
#include "ui/ResultModel.h"
#include "services/ListExport.h"
#include "services/Settings.h"
#include "engine/DeviceManager.h"
#include "DataHome.h"

#include "Emulator.h"
#include "MenuChoice.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "ResultRow.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cerrno>
#include <cstring>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
// Each device on lanA answers once per address the PC has there: its rows
// repeat.
const QStringList devices{
    QStringLiteral("new ip=10.71.1.102 name1=Mixer name2=A1 serial=NP0001 firmware=3.00 mac=00-1A-2B-3C-4D-01"),
    QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07"),
    QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a name=Hall"),
    QStringLiteral("new ip=192.168.71.102 name1=Amp name2=B2 serial=NP0002 firmware=4.10 mac=00-1A-2B-3C-4D-02"),
};

constexpr int SearchMs = 2000;
const QString Missing = QStringLiteral("10.71.1.150");

// The rows as shown, each "address mark".
QStringList marks(const QTreeView *tree)
{
    QStringList out;
    for (int row = 0; row < ResultRow::count(tree); ++row) {
        const ResultRow item = ResultRow::at(tree, row);
        out << item.text(0) + QLatin1Char(' ') + item.text(ResultModel::ComparedColumn);
    }
    return out;
}
} // namespace

// The window compared with the list of an earlier visit: the marks column,
// the saved devices not found, the filter, the exports and the header's
// saved state, against the device emulator in the lab.
class tst_CompareList final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void marksTheList();
    void nextSearchMarkedToo();
    void filterAndExports();
    void missingRowsTakeNoRequest();
    void badFileNamesLineAndReason();
    void namedPipeRefusedAtOnce();
    void clearComparison();
    void headerStateKeepsLoading();

private:
    bool searchOnce();
    // Opens the list's menu on its first row, chooses ENTRY and returns the
    // menu's entries.
    QStringList chooseFromMenu(const QString &entry);
    void openComparison(const QString &path);
    QTreeView *tree() const { return ResultRow::list(m_window.get()); }
    template <typename T> T *child(const char *name) const { return m_window->findChild<T *>(QLatin1String(name)); }

    DataHome m_dataHome;
    QTemporaryDir m_files;
    Emulator m_emulator;
    std::unique_ptr<MainWindow> m_window;
    QString m_lastVisit;
};

void tst_CompareList::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY(m_files.isValid());
    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));
    m_window = std::make_unique<MainWindow>(nullptr, SearchMs);
    // Its first search may end before the window has shown.
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!ended.isEmpty() || ended.wait(SearchMs + 30000));

    // The last visit, as "Save List As..." wrote it then: the Torvane device
    // not there yet, the OstrelDevs device at another address, the second
    // amplifier under another name, and a device since taken away.
    QList<BaseDeviceInfo> last;
    for (int row = 0; row < ResultRow::count(tree()); ++row) {
        BaseDeviceInfo record = ResultRow::at(tree(), row).record();
        if (record.serialNumber == QLatin1String("SN42"))
            continue;
        if (record.ipAddress == QLatin1String("10.71.1.104"))
            record.ipAddress = QStringLiteral("10.71.1.140");
        if (record.serialNumber == QLatin1String("NP0002"))
            record.name = QStringLiteral("Old Amp");
        last.append(record);
    }
    QVERIFY(last.size() >= 3);
    BaseDeviceInfo gone = last.first();
    gone.ipAddress = Missing;
    gone.name = QStringLiteral("Gone");
    gone.serialNumber = QStringLiteral("NP0050");
    gone.macAddress = QStringLiteral("00-1A-2B-3C-4D-50");
    last.append(gone);
    QFile file(m_files.filePath(QStringLiteral("last-visit.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ListExport::csvFile(last));
    file.close();
    m_lastVisit = file.fileName();
}

void tst_CompareList::cleanupTestCase()
{
    ModalWaiter::closeAllDialogs();
    m_window.reset();
    m_emulator.stop();
}

void tst_CompareList::init()
{
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_CompareList::cleanup()
{
    ModalWaiter::closeAllDialogs();
}

bool tst_CompareList::searchOnce()
{
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    return ended.wait(SearchMs + 30000);
}

QStringList tst_CompareList::chooseFromMenu(const QString &entry)
{
    return MenuChoice::choose(m_window.get(), entry, [this] {
        QMetaObject::invokeMethod(m_window.get(), "ShowContextMenu",
                                  Q_ARG(QPoint, tree()->visualRect(ResultRow::at(tree(), 0).index()).center()));
    });
}

// In PATH's folder, its name typed into DIALOG, then BUTTON: Qt 6's dialog
// leaves for a folder typed into the name field on its own time, and would
// look for the name in the folder it was in.
static void chooseFile(QFileDialog *dialog, const QString &path, QDialogButtonBox::StandardButton button)
{
    dialog->setDirectory(QFileInfo(path).absolutePath());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->selectAll();
    QTest::keyClicks(name, QFileInfo(path).fileName());
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons && buttons->button(button));
    QTest::mouseClick(buttons->button(button), Qt::LeftButton);
}

// Ctrl+O, the file typed into the dialog as a user types it.
void tst_CompareList::openComparison(const QString &path)
{
    QTest::keyClick(m_window.get(), Qt::Key_O, Qt::ControlModifier);
    auto *dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("dialogCompareList"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    chooseFile(dialog, path, QDialogButtonBox::Open);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

void tst_CompareList::marksTheList()
{
    QCOMPARE(tree()->model()->columnCount(), 5);
    QVERIFY(!child<QPushButton>("pushClearComparison")->isVisible());
    openComparison(m_lastVisit);
    QCOMPARE(tree()->model()->columnCount(), 6);
    QCOMPARE(tree()->model()->headerData(ResultModel::ComparedColumn, Qt::Horizontal).toString(),
             QStringLiteral("Compared with saved list"));
    QVERIFY(child<QPushButton>("pushClearComparison")->isVisible());

    // The list as it was, marked at once; the device not heard last.
    const QStringList shown = marks(tree());
    QVERIFY2(shown.size() >= 5, qPrintable(shown.join(QLatin1Char('\n'))));
    QCOMPARE(shown.last(), Missing + QStringLiteral(" Not found"));
    QSet<QString> distinct(shown.cbegin(), shown.cend() - 1);
    QCOMPARE(distinct,
             (QSet<QString>{"10.71.1.102 As saved", "10.71.1.103 New", "10.71.1.104 Moved from 10.71.1.140",
                            "192.168.71.102 Changed: name (was \"Old Amp\")"}));
    const ResultRow missing = ResultRow::at(tree(), ResultRow::count(tree()) - 1);
    QCOMPARE(missing.text(1), QStringLiteral("Gone"));
    // Greyed as a disabled text, and said so to a screen reader.
    QCOMPARE(missing.data(1, Qt::ForegroundRole).value<QBrush>().color(),
             tree()->palette().color(QPalette::Disabled, QPalette::Text));
    QVERIFY(!ResultRow::at(tree(), 0).data(1, Qt::ForegroundRole).isValid());
    QVERIFY(missing.data(0, Qt::AccessibleDescriptionRole).toString().startsWith(QStringLiteral("Not found")));

    // Last whatever the sort: by name, downwards, "Gone" would come first.
    tree()->header()->setSortIndicator(ResultModel::NameColumn, Qt::DescendingOrder);
    QCOMPARE(marks(tree()).last(), Missing + QStringLiteral(" Not found"));
    tree()->header()->setSortIndicator(ResultModel::ComparedColumn, Qt::AscendingOrder);
    QCOMPARE(marks(tree()).last(), Missing + QStringLiteral(" Not found"));
    QVERIFY(marks(tree()).first().endsWith(QStringLiteral("As saved")));
    tree()->header()->setSortIndicator(ResultModel::AddressColumn, Qt::AscendingOrder);
}

void tst_CompareList::nextSearchMarkedToo()
{
    QVERIFY(child<QPushButton>("pushClearComparison")->isVisible());
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    // While it runs, a device not heard yet is not missing yet.
    QTRY_VERIFY(ResultRow::withAddress(tree(), QStringLiteral("10.71.1.104")));
    QVERIFY(m_window->manager()->isSearching());
    QVERIFY(!ResultRow::withAddress(tree(), Missing));
    QCOMPARE(ResultRow::withAddress(tree(), QStringLiteral("10.71.1.104")).text(ResultModel::ComparedColumn),
             QStringLiteral("Moved from 10.71.1.140"));
    QVERIFY(ended.wait(SearchMs + 30000));
    QCOMPARE(marks(tree()).last(), Missing + QStringLiteral(" Not found"));
}

void tst_CompareList::filterAndExports()
{
    auto *filter = child<QLineEdit>("lineFilter");
    filter->setText(QStringLiteral("not found"));
    QCOMPARE(marks(tree()), QStringList{Missing + QStringLiteral(" Not found")});
    QVERIFY(child<QLabel>("labelFilterCount")->text().startsWith(QStringLiteral("1 of ")));
    filter->setText(QStringLiteral("moved"));
    const QStringList moved = marks(tree());
    QCOMPARE(QSet<QString>(moved.cbegin(), moved.cend()), QSet<QString>{"10.71.1.104 Moved from 10.71.1.140"});
    filter->clear();

    // Copy All Rows: the marks as a last column, in the list's order.
    QGuiApplication::clipboard()->clear();
    const int rows = ResultRow::count(tree());
    const QStringList entries = chooseFromMenu(QStringLiteral("Copy All Rows"));
    QVERIFY(entries.contains(QStringLiteral("Compare with Saved List...")));
    QVERIFY(entries.contains(QStringLiteral("Clear Comparison")));
    QTRY_VERIFY(!QGuiApplication::clipboard()->text().isEmpty());
    const QStringList copied = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), rows + 1);
    QVERIFY(copied.first().endsWith(QStringLiteral("\tFamily\tCompared with saved list")));
    QVERIFY(copied.last().startsWith(Missing + QLatin1Char('\t')));
    QVERIFY(copied.last().endsWith(QStringLiteral("\tNot found")));
    for (int row = 0; row < rows; ++row) {
        QCOMPARE(copied.at(row + 1).section(QLatin1Char('\t'), 0, 0), ResultRow::at(tree(), row).text(0));
        // Quoted as a spreadsheet reads a pasted cell with quotes.
        QString mark = ResultRow::at(tree(), row).text(ResultModel::ComparedColumn);
        if (mark.contains(QLatin1Char('"')))
            mark = QLatin1Char('"') + mark.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        QCOMPARE(copied.at(row + 1).section(QLatin1Char('\t'), -1), mark);
    }

    // Save List As: the same column in the file.
    const QString path = m_files.filePath(QStringLiteral("compared.csv"));
    chooseFromMenu(QStringLiteral("Save List As..."));
    auto *dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    chooseFile(dialog, path, QDialogButtonBox::Save);
    QTRY_VERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList saved = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(saved.size(), rows + 1);
    QVERIFY(saved.first().endsWith(QStringLiteral(",Family,Compared with saved list")));
    QVERIFY(saved.last().endsWith(QStringLiteral(",Not found")));

    // Save Report: every device heard, marked against
    // the last visit, and the saved device not heard in a table of its own.
    const QString report = m_files.filePath(QStringLiteral("handover.html"));
    chooseFromMenu(QStringLiteral("Save Report..."));
    dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    chooseFile(dialog, report, QDialogButtonBox::Save);
    QTRY_VERIFY(QFile::exists(report));
    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(reportFile.readAll());
    QVERIFY2(html.contains(QStringLiteral("1 of the last visit not found")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<th>Against the last visit</th>")));
    const QString notFound = html.section(QStringLiteral("<h2>Not found: devices of the last visit</h2>"), 1);
    QVERIFY2(notFound.contains(QStringLiteral("<td>%1</td>").arg(Missing)), qPrintable(notFound));
    QVERIFY(html.contains(QStringLiteral("<td>SN42</td>")));
}

void tst_CompareList::missingRowsTakeNoRequest()
{
    const ResultRow missing = ResultRow::withAddress(tree(), Missing);
    QVERIFY(missing);
    tree()->setCurrentIndex(missing.index());
    tree()->setFocus();
    QVERIFY(!child<QPushButton>("pushSetup")->isEnabled());
    QVERIFY(!child<QPushButton>("pushWeb")->isVisible());
    // Enter and a double-click open nothing for it.
    QTest::keyClick(tree(), Qt::Key_Return);
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       tree()->visualRect(missing.index()).center());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(ModalWaiter::visibleMessageBoxes().isEmpty());
    // Its address can still be copied.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), Missing);
}

void tst_CompareList::badFileNamesLineAndReason()
{
    const QString path = m_files.filePath(QStringLiteral("broken.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("IP address,Name,MAC address\n10.1.2.3,Ra\0ck,00-1A\n", 46));
    file.close();
    const QStringList before = marks(tree());
    openComparison(path);
    QMessageBox *box = nullptr;
    QTRY_VERIFY(!ModalWaiter::visibleMessageBoxes().isEmpty() && (box = ModalWaiter::visibleMessageBoxes().first()));
    QCOMPARE(box->objectName(), QStringLiteral("boxCompareError"));
    QVERIFY2(box->text().contains(QStringLiteral("Line 2: a NUL byte at column 12: not a text file.")),
             qPrintable(box->text()));
    QVERIFY(box->text().contains(QDir::toNativeSeparators(path)));
    box->accept();
    // The comparison in force stays as it was.
    QCOMPARE(marks(tree()), before);
}

void tst_CompareList::namedPipeRefusedAtOnce()
{
#ifdef Q_OS_WIN
    QSKIP("no named pipe in a folder on Windows");
#else
    // A pipe no one writes to kept open() waiting, and the window with it:
    // the box comes while the window still answers.
    const QString path = m_files.filePath(QStringLiteral("pipe.csv"));
    QVERIFY2(mkfifo(QFile::encodeName(path).constData(), 0600) == 0, strerror(errno));
    openComparison(path);
    QMessageBox *box = nullptr;
    QTRY_VERIFY(!ModalWaiter::visibleMessageBoxes().isEmpty() && (box = ModalWaiter::visibleMessageBoxes().first()));
    QCOMPARE(box->objectName(), QStringLiteral("boxCompareError"));
    QCOMPARE(box->text(),
             QStringLiteral("%1 cannot be compared with: %1 is a named pipe, not a file.")
                 .arg(QDir::toNativeSeparators(path)));
    box->accept();
    QFile::remove(path);
#endif
}

void tst_CompareList::clearComparison()
{
    auto *clear = child<QPushButton>("pushClearComparison");
    QVERIFY(clear->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(clear)->text(QAccessible::Name), QStringLiteral("Clear Comparison"));
    // Reached with the keyboard, after the button that opens a comparison.
    child<QPushButton>("pushCompare")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(clear));
    QTest::keyClick(clear, Qt::Key_Space);
    QCOMPARE(tree()->model()->columnCount(), 5);
    QVERIFY(!ResultRow::withAddress(tree(), Missing));
    QVERIFY(!clear->isVisible());
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("pushCompare"));
    QVERIFY(searchOnce());
    QCOMPARE(tree()->model()->columnCount(), 5);
    QVERIFY(!ResultRow::withAddress(tree(), Missing));
}

void tst_CompareList::headerStateKeepsLoading()
{
    openComparison(m_lastVisit);
    QHeaderView *header = tree()->header();
    header->resizeSection(ResultModel::NameColumn, 211);
    header->setSortIndicator(ResultModel::ComparedColumn, Qt::DescendingOrder);
    // Closed while compared: the header saved is the one the window opens with.
    m_window.reset();
    QVERIFY(!Settings::instance()->value(QStringLiteral("TreeWidget/headerState")).toByteArray().isEmpty());
    m_window = std::make_unique<MainWindow>(nullptr, SearchMs);
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(tree()->model()->columnCount(), 5);
    QCOMPARE(tree()->header()->count(), 5);
    QCOMPARE(tree()->header()->sectionSize(ResultModel::NameColumn), 211);
    QCOMPARE(tree()->header()->sortIndicatorSection(), int(ResultModel::AddressColumn));
    QVERIFY(!ended.isEmpty() || ended.wait(SearchMs + 30000));
    QVERIFY(ResultRow::count(tree()) >= 4);
}

QTEST_MAIN(tst_CompareList)
#include "tst_comparelist.moc"
