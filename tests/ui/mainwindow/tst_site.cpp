/*
 * Drives one main window, built once in initTestCase, through opening, editing, saving and
 * refusing site files by real clicks and keys. The window searches while emulated devices answer,
 * then a site file made from lastVisit() is opened over the rows found. The tests share that
 * window and the file at m_sitePath and run in the order declared, each starting from what the one
 * before left. Menus and dialogs are reached through MenuChoice and ModalWaiter, rows are read
 * through ResultRow, and the saved file is read back with SiteFile.
 */
#include "ui/MainWindow.h"
#include "ui/ResultModel.h"
#include "ui/SearchRangesDialog.h"
#include "commissioning/SiteFile.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"
#include "DataHome.h"
#include "DeviceRecord.h"

#include "Emulator.h"
#include "MenuChoice.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "ResultRow.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {
// Each device on lanA answers once per address the PC has there: its rows
// repeat.
const QStringList devices{
    QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07"),
    QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a name=Hall"),
};

// In milliseconds, handed to the window as its search time; the wait for the first search adds
// 30000, so it gives up after 32 s.
constexpr int SearchMs = 2000;

// The site's last visit: the OstrelDevs device labelled, and a device gone
// since, labelled too.
Site lastVisit()
{
    Site site;
    site.name = QStringLiteral("Hall 4");
    // Both emulated devices have addresses in 10.71.1.x, so this range in the ranges dialog can
    // only have come from the site.
    site.ranges = QStringList{QStringLiteral("10.99.0.0/24")};
    // Address, name, serial number, firmware and MAC repeat the emulator's second line;
    // openSiteMarksAndLabels expects "As saved" on this row, so change both together.
    const BaseDeviceInfo gateway = deviceRecord(OstrelDevs, "10.71.1.104", "Hall", "0x2A", "2.a", "00-50-C2-00-10-04");
    // The emulator has no device at this address: its row comes from the last visit alone.
    const BaseDeviceInfo gone = deviceRecord(NewProtocol, "10.71.1.150", "Amp", "NP9", "4.1", "00-1A-2B-3C-4D-99");
    site.setLastVisit({gateway, gone});
    site.setAnnotation(gateway, {QStringLiteral("GW roof"), QStringLiteral("Reboot after changes")});
    site.setAnnotation(gone, {QStringLiteral("Spare"), QString()});
    return site;
}
} // namespace

// The window with a site open, against the device emulator in the lab: the
// site's ranges and last visit taken at once, labels and notes shown, edited
// in place with F2 and a double-click, filtered, copied and saved back; a
// file that is no site refused with its reason.
class tst_Site final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void openSiteMarksAndLabels();
    void editLabelsAndSave();
    void badSiteChangesNothing();

private:
    // Opens the Site button's menu and chooses ENTRY; the entries shown.
    QStringList chooseFromSiteMenu(const QString &entry);
    // Opens the menu OPEN opens and chooses ENTRY; the entries shown.
    QStringList chooseFromMenu(const QString &entry, const std::function<void()> &open);
    void openSite(const QString &path);
    QTreeView *tree() const { return ResultRow::list(m_window.get()); }
    // The cast holds only while the tree shows a ResultModel directly; a proxy model between them
    // would make it null.
    ResultModel *model() const { return qobject_cast<ResultModel *>(tree()->model()); }

    DataHome m_dataHome;
    QTemporaryDir m_files;
    Emulator m_emulator;
    // Members are destroyed in reverse order, so the window goes before the emulator and the
    // folders declared above it, even when it was not reset first.
    std::unique_ptr<MainWindow> m_window;
    // Written by initTestCase with lastVisit(), then overwritten by "Save Site" in
    // editLabelsAndSave.
    QString m_sitePath;
};

void tst_Site::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY(m_files.isValid());
    // The emulator must answer before the window exists, since the window searches from its start.
    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));
    m_window = std::make_unique<MainWindow>(nullptr, SearchMs);
    // Wide enough for the site's columns.
    m_window->resize(1200, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    // Only a signal that arrives during the wait counts, so this line has to be reached before the
    // first search ends.
    QVERIFY(ended.wait(SearchMs + 30000));
    QVERIFY(!ResultRow::withAddress(tree(), QStringLiteral("10.71.1.103")).isNull());
    m_sitePath = m_files.filePath(QStringLiteral("hall4.json"));
    QString error;
    QVERIFY2(SiteFile::write(m_sitePath, lastVisit(), &error), qPrintable(error));
}

void tst_Site::cleanupTestCase()
{
    ModalWaiter::closeAllDialogs();
    m_window.reset();
    m_emulator.stop();
}

void tst_Site::init()
{
    // The label and note editors are found through QApplication::focusWidget(), which is null
    // unless a window of the program is active.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_Site::cleanup()
{
    // Qt Test calls this after a failed test too, so a dialog left open by an early return does
    // not stand in the next test's way.
    ModalWaiter::closeAllDialogs();
}

QStringList tst_Site::chooseFromSiteMenu(const QString &entry)
{
    return chooseFromMenu(entry, [this] {
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushSite")), Qt::LeftButton);
    });
}

QStringList tst_Site::chooseFromMenu(const QString &entry, const std::function<void()> &open)
{
    return MenuChoice::choose(m_window.get(), entry, open);
}

// Opens PATH as a user would, through the menu and the file dialog, and returns once the dialog is
// gone. It returns void because QVERIFY and QCOMPARE leave the function with a plain return.
void tst_Site::openSite(const QString &path)
{
    // Queued, so that it runs in the event loop of the wait below. Called directly, a dialog that
    // keeps control until it closes would hold up the very lines that fill it in.
    QTimer::singleShot(0, this, [this] { chooseFromSiteMenu(QStringLiteral("Open Site...")); });
    auto *dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("dialogOpenSite"));
    // The folder is set first because only the bare name is typed: for the site, "hall4.json" in
    // the folder of m_files.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    // "fileNameEdit" and "buttonBox" are names inside Qt's own file dialog; a native dialog has no
    // such children.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->selectAll();
    QTest::keyClicks(name, QFileInfo(path).fileName());
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

void tst_Site::openSiteMarksAndLabels()
{
    QCOMPARE(model()->columnCount(), 5);
    openSite(m_sitePath);
    // The last visit compared with at once, the labels after the marks.
    QCOMPARE(model()->columnCount(), 8);
    // Five columns of the list's own (0 to 4), one for the mark and two for label and note make
    // eight, so the labels start at 6.
    QCOMPARE(model()->labelColumn(), 6);
    QCOMPARE(model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Label"));
    QCOMPARE(model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Note"));
    const ResultRow gateway = ResultRow::withAddress(tree(), QStringLiteral("10.71.1.104"));
    QCOMPARE(gateway.text(ResultModel::ComparedColumn), QStringLiteral("As saved"));
    QCOMPARE(gateway.text(6), QStringLiteral("GW roof"));
    QCOMPARE(gateway.text(7), QStringLiteral("Reboot after changes"));
    // Never in place of the name the device reports.
    QCOMPARE(gateway.text(ResultModel::NameColumn), QStringLiteral("Hall"));
    const ResultRow gone = ResultRow::withAddress(tree(), QStringLiteral("10.71.1.150"));
    QVERIFY(!gone.isNull());
    QCOMPARE(gone.text(6), QStringLiteral("Spare"));
    QCOMPARE(ResultRow::withAddress(tree(), QStringLiteral("10.71.1.103")).text(ResultModel::ComparedColumn),
             QStringLiteral("New"));

    // The search ranges are the site's, and edited there.
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushRanges")), Qt::LeftButton);
    // The click above is made directly, not queued as in openSite, so the ranges dialog must open
    // without holding it up.
    auto *ranges = ModalWaiter::waitForTopLevel<SearchRangesDialog>();
    QVERIFY(ranges);
    QCOMPARE(ranges->windowTitle(), QStringLiteral("Search Ranges of Hall 4"));
    QCOMPARE(ranges->ranges(), QStringList{QStringLiteral("10.99.0.0/24")});
    ranges->reject();

    // The site opened is offered again first.
    const QStringList entries = chooseFromSiteMenu(QString());
    // Entries are numbered from 1, with "&" marking the digit as the key to press.
    QVERIFY2(entries.contains(QStringLiteral("&1 %1").arg(QDir::toNativeSeparators(m_sitePath))),
             qPrintable(entries.join(QLatin1Char('|'))));
    QVERIFY(entries.contains(QStringLiteral("Save Site")));
}

void tst_Site::editLabelsAndSave()
{
    // Stops here when openSiteMarksAndLabels has not left its site open.
    QVERIFY(model()->hasSite());
    const ResultRow rack = ResultRow::withAddress(tree(), QStringLiteral("10.71.1.103"));
    QVERIFY(!rack.isNull());
    tree()->setFocus();
    tree()->setCurrentIndex(rack.index(0));
    // F2 edits the current row's label; Enter keeps it and opens nothing.
    QTest::keyClick(tree(), Qt::Key_F2);
    QLineEdit *editor = nullptr;
    // Looked up anew on each try, as the editor appears only after the key is handled. The
    // ancestor check tells it from other line edits, such as the filter.
    QTRY_VERIFY((editor = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                && tree()->viewport()->isAncestorOf(editor));
    QTest::keyClicks(editor, QStringLiteral("Rack A"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!tree()->viewport()->isAncestorOf(QApplication::focusWidget()));
    // The label belongs to the device, not to the row edited, so each row the device has must show
    // it.
    for (const ResultRow &row : ResultRow::allWithAddress(tree(), QStringLiteral("10.71.1.103")))
        QCOMPARE(row.text(6), QStringLiteral("Rack A"));
    // Lets events already queued run, so that a dialog Enter had opened would be seen by the
    // checks below.
    QTest::qWait(0);
    QVERIFY(ModalWaiter::visibleMessageBoxes().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());

    // A double-click on a note cell edits it; the settings stay closed.
    const ResultRow gateway = ResultRow::withAddress(tree(), QStringLiteral("10.71.1.104"));
    tree()->scrollTo(gateway.index(7));
    const QRect note = tree()->visualRect(gateway.index(7));
    QVERIFY(tree()->viewport()->rect().contains(note.center()));
    // Through the window system, which makes a double-click of two clicks.
    QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       tree()->viewport()->mapTo(m_window.get(), note.center()));
    QTRY_VERIFY((editor = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                && tree()->viewport()->isAncestorOf(editor));
    QCOMPARE(editor->text(), QStringLiteral("Reboot after changes"));
    // The editor starts with the old note; selected, it is replaced by the typing.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Roof hatch key at desk"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(ResultRow::withAddress(tree(), QStringLiteral("10.71.1.104")).text(7),
                 QStringLiteral("Roof hatch key at desk"));
    // No config.get reached the device, so the double-click did not go on to read its settings.
    QVERIFY(m_emulator.outputStartingWith(QStringLiteral("tcp 10.71.1.104 config.get")).isEmpty());

    // The filter and the copy take them, after the list's own columns.
    auto *filter = m_window->findChild<QLineEdit *>(QStringLiteral("lineFilter"));
    // Lower case on purpose: the filter has to find "Rack A" regardless of case.
    filter->setText(QStringLiteral("rack a"));
    // Without this, an empty list would pass the loop below.
    QVERIFY(ResultRow::count(tree()) >= 1);
    for (int row = 0; row < ResultRow::count(tree()); ++row)
        QCOMPARE(ResultRow::at(tree(), row).text(0), QStringLiteral("10.71.1.103"));
    filter->clear();
    chooseFromMenu(QStringLiteral("Copy All Rows"), [this] {
        // Called by name, so the slot must keep this name and its one QPoint argument, or no menu
        // opens. The point is in the viewport's coordinates, as visualRect gives it.
        QMetaObject::invokeMethod(m_window.get(), "ShowContextMenu",
                                  Q_ARG(QPoint, tree()->visualRect(ResultRow::at(tree(), 0).index()).center()));
    });
    const QStringList copied = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    QVERIFY2(copied.first().endsWith(QStringLiteral("\tFamily\tCompared with saved list\tLabel\tNote")),
             qPrintable(copied.first()));
    bool rackCopied = false;
    // The line ends in a tab because the rack's note is empty. One such line is enough, though the
    // device may have several.
    for (const QString &line : copied)
        rackCopied = rackCopied
            || (line.startsWith(QStringLiteral("10.71.1.103\t")) && line.endsWith(QStringLiteral("\tNew\tRack A\t")));
    QVERIFY2(rackCopied, qPrintable(copied.join(QLatin1Char('\n'))));

    // Saved: the labels by device, the devices heard as the last visit.
    chooseFromSiteMenu(QStringLiteral("Save Site"));
    const SiteFile::Result saved = SiteFile::read(m_sitePath);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(saved.site.name, QStringLiteral("Hall 4"));
    QCOMPARE(saved.site.lastVisit().size(), 2);
    // Each lookup gives only one identifier: here the serial number, below the MAC address, once
    // with colons although the device reports it with dashes.
    QCOMPARE(saved.site.annotation(deviceRecord(Torvane, "", "", "SN42")).label, QStringLiteral("Rack A"));
    QCOMPARE(saved.site.annotation(deviceRecord(OstrelDevs, "", "", "", "", "00:50:C2:00:10:04")).note,
             QStringLiteral("Roof hatch key at desk"));
    QCOMPARE(saved.site.annotation(deviceRecord(NewProtocol, "", "", "", "", "00-1A-2B-3C-4D-99")).label,
             QStringLiteral("Spare"));
}

void tst_Site::badSiteChangesNothing()
{
    const QString junk = m_files.filePath(QStringLiteral("junk.json"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The format is right and only the version is too high, so the refusal must name the newer
    // version.
    file.write("{\"format\": \"Skerrow site\", \"version\": 7}");
    file.close();
    const int columns = model()->columnCount();
    openSite(junk);
    QMessageBox *box = nullptr;
    // Polled, since the box may appear only after the file dialog has closed.
    QTRY_VERIFY((box = m_window->findChild<QMessageBox *>(QStringLiteral("boxSiteError"))) && box->isVisible());
    QVERIFY2(box->text().contains(QStringLiteral("newer Skerrow")), qPrintable(box->text()));
    box->close();
    // The site open before stays open.
    QCOMPARE(model()->columnCount(), columns);
    QCOMPARE(ResultRow::withAddress(tree(), QStringLiteral("10.71.1.103")).text(6), QStringLiteral("Rack A"));
}

QTEST_MAIN(tst_Site)
#include "tst_site.moc"
