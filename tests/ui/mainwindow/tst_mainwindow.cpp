#include "ui/AssignAddressesDialog.h"
#include "ui/DeferredIconEngine.h"
#include "ui/MainWindow.h"
#include "ui/SearchRangesDialog.h"
#include "ui/SearchRangesEdit.h"
#include "services/SearchSettings.h"
#include "services/Settings.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include "DataHome.h"
#include "Emulator.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NetLab.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeLine>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Stands in for a family: feeds records into the manager the way a family
// controller relays its worker's replies.
class RecordingController final : public BaseDeviceController
{
public:
    // The type given here does not limit what can be fed: a record carries its own deviceType, so
    // one feeder serves records of several families.
    explicit RecordingController(DeviceTypes type)
        : m_type(type)
    {
    }

    DeviceTypes DeviceType() const override { return m_type; }
    // Both requests are ignored here, so a dialog that opens during a test comes from another
    // controller, not from the feeder.
    void ShowDialog(QWidget *, BaseDeviceInfo) override { }
    void SettingsApplied(QString) override { }

private:
    DeviceTypes m_type;
};

// Takes the desktop's web page requests instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival. Tests compare the whole list, so a page opened twice shows up as
    // well as a wrong one.
    QList<QUrl> urls;

public Q_SLOTS:
    // QDesktopServices finds this by the name "open" through the meta-object, so it has to remain
    // a slot of that name taking one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

// Counts the rows the view's model offers, which is fewer than the records received while a filter
// hides some of them.
int rowCount(const QTreeView *tree)
{
    return tree->model()->rowCount();
}

// The display text of one cell. A row or column out of range gives an invalid index and so an
// empty string, not a crash.
QString text(const QTreeView *tree, int row, int column)
{
    return tree->model()->index(row, column).data().toString();
}

// The full record hangs on the address cell, column 0, under Qt::UserRole; other columns are not
// asked for it.
BaseDeviceInfo recordAt(const QTreeView *tree, int row)
{
    return tree->model()->index(row, 0).data(Qt::UserRole).value<BaseDeviceInfo>();
}

// One column's texts from top to bottom, in the order shown, so comparing them checks sorting and
// filtering together.
QStringList column(const QTreeView *tree, int index)
{
    QStringList texts;
    for (int row = 0; row < rowCount(tree); ++row)
        texts.append(text(tree, row, index));
    return texts;
}

// The address cell of the first row listing IP; invalid when none does.
QModelIndex rowWithAddress(const QTreeView *tree, const QString &ip)
{
    for (int row = 0; row < rowCount(tree); ++row) {
        if (text(tree, row, 0) == ip)
            return tree->model()->index(row, 0);
    }
    return QModelIndex();
}

// The selection model reports rows in the order of its ranges, which depends on how they were
// selected. Model indexes compare by row first, so sorting them gives list order and lets tests
// compare with a fixed list.
QModelIndexList selectedRows(const QTreeView *tree)
{
    QModelIndexList rows = tree->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Compares the same six fields that record() fills; a field added there has to be added here too,
// or a loss of it on the way to the list would go unnoticed.
bool sameRecord(const BaseDeviceInfo &a, const BaseDeviceInfo &b)
{
    return a.deviceType == b.deviceType && a.name == b.name && a.ipAddress == b.ipAddress
        && a.serialNumber == b.serialNumber && a.firmwareVersion == b.firmwareVersion && a.macAddress == b.macAddress;
}

} // namespace

class tst_MainWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void assignFromPlan();

    void firstStart();
    void buttons_data();
    void buttons();
    void searchEndsByItself();
    void progressIsTheTimePassed_data();
    void progressIsTheTimePassed();
    void rowShowsTheRecord();
    void rowsAreOneLineTall();
    void sortsAddressesAsText_data();
    void sortsAddressesAsText();
    void repeatedRecordListedTwice();
    void newSearchEmptiesStopKeeps();
    void newSearchListsOnlyItsOwnReplies();
    void webButtonFollowsSelection();
    void webButtonOpensDevicePage();
    void contextMenuCopiesRowAddress_data();
    void contextMenuCopiesRowAddress();
    void contextMenuOnlyOverRows();
    void settingsWithoutSelectionDoNothing();
    void settingsRequestCarriesRowRecord_data();
    void settingsRequestCarriesRowRecord();
    void layoutSurvivesRestart();
    void layoutOfTheTreeWidgetListRestores();
    void severalRowsSelected_data();
    void severalRowsSelected();
    void buttonsWithSeveralRows();
    void filterShowsMatchingRows();
    void filterKeys();
    void filterNotSaved();
    void searchRangesByKeyboard_data();
    void searchRangesByKeyboard();
    void rangeNoticesFromTheSearchStart();
    void emptySearchNamesItsRanges();

private:
    // A search lasts SEARCHMS, as long as the program's unless a test waits for its end.
    MainWindow *openWindow(int searchMs = DeviceManager::SearchDurationMs);
    // The window made, its first search started, before the event loop has
    // turned: what moves with time has not moved yet. showWindow shows it.
    void makeWindow(int searchMs = DeviceManager::SearchDurationMs);
    bool showWindow();
    void feed(const QList<BaseDeviceInfo> &records);
    QPoint rowCentre(const QModelIndex &index) const;
    bool rightClick(const QPoint &viewportPos, const std::function<void(QMenu *)> &onMenu,
                    bool throughWindowSystem = true);

    // Both the object name and the type must match, else the result is null. Many callers use the
    // result unchecked, so renaming a widget in the window breaks the tests here.
    template <typename T> T *child(const char *name) const { return m_window->findChild<T *>(QLatin1String(name)); }

    // Holds the directory under which the settings file lies. It lasts for the whole run, so a
    // test can close one window and open a second on the same settings.
    DataHome m_dataHome;
    // Owns the window. Pointers got from child() die with it and must be fetched again after a
    // reset().
    std::unique_ptr<MainWindow> m_window;
    // Set by openWindow(), which hands the object to the window's manager; nothing here deletes
    // it. Use it only while m_window is set.
    RecordingController *m_feeder = nullptr;
};

void tst_MainWindow::initTestCase()
{
    // The window's controllers open sockets once the families are in.
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    // init() clears whatever file Settings uses, so the run must not go on unless that file lies
    // in the test's own directory. A failure in initTestCase() keeps Qt Test from running the
    // tests.
    QCOMPARE(Settings::instance()->fileName(),
             m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow/settings.ini"));
}

void tst_MainWindow::init()
{
    // A window writes its layout when it is destroyed, after the test body has ended. Clearing
    // before the next test therefore keeps the column widths and sort order of one test out of the
    // next one's window.
    Settings::instance()->clear();
    Settings::instance()->sync();
}

void tst_MainWindow::cleanup()
{
    // Done here and not at the end of the test that sets the handler, since a failed check returns
    // early and would leave the handler pointing at a destroyed catcher. With no handler set this
    // does nothing.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    m_window.reset();
    m_feeder = nullptr;
}

MainWindow *tst_MainWindow::openWindow(int searchMs)
{
    makeWindow(searchMs);
    return showWindow() ? m_window.get() : nullptr;
}

void tst_MainWindow::makeWindow(int searchMs)
{
    m_window = std::make_unique<MainWindow>(nullptr, searchMs);
    m_feeder = new RecordingController(OldProtocol);
    m_window->manager()->AddDevice(m_feeder);
}

bool tst_MainWindow::showWindow()
{
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

// Records travel controller -> manager -> window, as replies do.
void tst_MainWindow::feed(const QList<BaseDeviceInfo> &records)
{
    auto *tree = child<QTreeView>("treeResults");
    // Taken first, so feed() can be called on a list that already has rows: with 2 rows listed and
    // 3 records fed it waits for 5. It counts rows shown, so it does not suit a filter that hides
    // some of the new ones.
    const int listed = rowCount(tree);
    // The search number is read as each record is emitted; a record has to carry the running
    // search's number to count as its reply.
    for (const BaseDeviceInfo &info : records)
        Q_EMIT m_feeder->dataReady(info, m_window->manager()->currentSearch());
    // Rows join the list at the window's pace.
    QTRY_COMPARE(rowCount(tree), listed + records.size());
}

QPoint tst_MainWindow::rowCentre(const QModelIndex &index) const
{
    auto *tree = child<QTreeView>("treeResults");
    // The rectangle follows scrolling, so a row scrolled out of view gives a point outside the
    // viewport. Call scrollTo() first where that can happen.
    return tree->visualRect(index).center();
}

// Right-clicks the list at a viewport position, through the window system as
// a user does, or as a bare context-menu request that selects nothing first.
// A menu runs its own event loop inside the click, so a timer hands it to
// onMenu; the return value tells whether a menu came up.
bool tst_MainWindow::rightClick(const QPoint &viewportPos, const std::function<void(QMenu *)> &onMenu,
                                bool throughWindowSystem)
{
    bool menuSeen = false;
    QTimer poll;
    // The click does not return while a menu is open, so the menu has to be found from inside its
    // event loop. A look every 20 ms does that soon after it appears.
    poll.setInterval(20);
    // The lambda captures locals by reference. That holds because the timer is itself a local and
    // stops before the function returns.
    connect(&poll, &QTimer::timeout, &poll, [&] {
        const auto menus = m_window->findChildren<QMenu *>();
        for (QMenu *menu : menus) {
            // The window may also own menus that are not open; only a visible one is the answer to
            // the click.
            if (menu->isVisible()) {
                // Stopped before onMenu runs, since onMenu may process events and a further
                // timeout would hand it the same menu again.
                poll.stop();
                menuSeen = true;
                onMenu(menu);
                // A menu left open would keep its event loop running and the click would not
                // return. Choosing an entry may have closed it already, hence the check.
                if (menu->isVisible())
                    menu->close();
                return;
            }
        }
    });
    poll.start();
    auto *viewport = child<QTreeView>("treeResults")->viewport();
    if (throughWindowSystem) {
        // The window handle takes positions relative to the window, so the viewport position is
        // translated first.
        const QPoint inWindow = viewport->mapTo(m_window.get(), viewportPos);
        QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow);
    } else {
        // The event needs the position twice: relative to the viewport, to find the row, and on
        // the screen, to place the menu. sendEvent() returns after the menu has closed.
        QContextMenuEvent request(QContextMenuEvent::Mouse, viewportPos, viewport->mapToGlobal(viewportPos));
        QApplication::sendEvent(viewport, &request);
    }
    // With no menu the timer is still running here and menuSeen is false. No extra wait is needed,
    // as a menu would have opened within the click.
    poll.stop();
    return menuSeen;
}

void tst_MainWindow::firstStart()
{
    // A search is running from the start, its bar at 0 %: seen before a
    // tick of the bar's time line can have moved it on, however long the
    // window then takes to show.
    makeWindow();
    auto *search = child<QPushButton>("pushSearch");
    auto *stop = child<QPushButton>("pushStop");
    auto *bar = child<QProgressBar>("progressBar");
    auto *tree = child<QTreeView>("treeResults");
    QVERIFY(!search->isEnabled());
    QVERIFY(stop->isEnabled());
    QVERIFY(bar->isVisibleTo(m_window.get()));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->text(), QStringLiteral("Searching : 0%"));
    QVERIFY(!child<QPushButton>("pushWeb")->isVisibleTo(m_window.get()));

    QVERIFY(showWindow());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Skerrow ver. 1.0.0"));
    QVERIFY(!m_window->windowIcon().isNull());
    QVERIFY(!child<QPushButton>("pushWeb")->isVisible());

    QCOMPARE(tree->model()->columnCount(), 5);
    QCOMPARE(tree->header()->count(), 5);
    const QStringList headers{QStringLiteral("IP address"), QStringLiteral("Name"), QStringLiteral("Serial number"),
                              QStringLiteral("Firmware version"), QStringLiteral("MAC address")};
    for (int i = 0; i < headers.size(); ++i)
        QCOMPARE(tree->model()->headerData(i, Qt::Horizontal).toString(), headers.at(i));
    QCOMPARE(rowCount(tree), 0);
    QVERIFY(!tree->rootIsDecorated());
    QVERIFY(tree->isSortingEnabled());
    // Several rows at once, with Shift and Ctrl, whole rows.
    QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(tree->selectionBehavior(), QAbstractItemView::SelectRows);
}

// The first column is the button's object name; the last is the base name from which
// DeferredIconEngine builds the file name for a size.
void tst_MainWindow::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("image");

    QTest::newRow("search") << "pushSearch"
                            << "Start searching"
                            << "search";
    QTest::newRow("stop") << "pushStop"
                          << "Stop search"
                          << "stop";
    QTest::newRow("setup") << "pushSetup"
                           << "Device network settings"
                           << "settings";
    QTest::newRow("web") << "pushWeb"
                         << "Open in browser"
                         << "web";
}

void tst_MainWindow::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    QFETCH(QString, image);

    QVERIFY(openWindow());
    // The name comes as a QString from the data row, so this uses findChild() directly instead of
    // child(), which takes a literal.
    auto *button = m_window->findChild<QPushButton *>(name);
    QVERIFY(button);
    // The button has no caption, which leaves the tool tip as its one description in words.
    QVERIFY(button->text().isEmpty());
    QCOMPARE(button->toolTip(), toolTip);

    // The button shows its image made for the size it is drawn at, on a
    // plain screen and on screens scaled up to four times.
    QList<QSize> sizes;
    for (const int size : DeferredIconEngine::buttonSizes())
        sizes.append(QSize(size, size));
    // Compared as a whole list: a missing size, an extra one or another order fails.
    QCOMPARE(button->icon().availableSizes(), sizes);
    for (const QSize &size : qAsConst(sizes)) {
        const QImage resource =
            DeferredIconEngine::rawImage(DeferredIconEngine::buttonFile(image, size.width()), size.width());
        // An image that failed to load has size 0 x 0 and stops here. Without this, two empty
        // images could compare equal below.
        QCOMPARE(resource.size(), size);
        // In the pixel format a pixmap keeps, which rounds translucent pixels.
        const auto format = QImage::Format_ARGB32_Premultiplied;
        QCOMPARE(button->icon().pixmap(size).toImage().convertToFormat(format), resource.convertToFormat(format));
    }
}

void tst_MainWindow::searchEndsByItself()
{
    // The manager's own test holds the search to its 8 seconds.
    const int searchMs = 1500;
    // Watched from the start: the window may take longer to show than the
    // search lasts.
    makeWindow(searchMs);
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    auto *search = child<QPushButton>("pushSearch");
    auto *stop = child<QPushButton>("pushStop");
    auto *setup = child<QPushButton>("pushSetup");
    auto *bar = child<QProgressBar>("progressBar");
    auto *timeLine = m_window->findChild<QTimeLine *>();
    QVERIFY(timeLine);
    QCOMPARE(timeLine->state(), QTimeLine::Running);
    QVERIFY(setup->isEnabled());
    QVERIFY(showWindow());

    // The bar moves on before the end, or else the end has filled it.
    QTRY_VERIFY(bar->value() > 0);
    QVERIFY(!ended.isEmpty() || ended.wait(searchMs + 30000));
    QCOMPARE(ended.size(), 1);

    QVERIFY(search->isEnabled());
    QVERIFY(!stop->isEnabled());
    // The search ran its whole time: the bar ends full, whatever the time
    // line's last tick showed.
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->text(), QStringLiteral("Searching : 100%"));
    QVERIFY(!bar->isVisible());
    QCOMPARE(timeLine->state(), QTimeLine::NotRunning);
    QVERIFY(setup->isEnabled());
}

void tst_MainWindow::progressIsTheTimePassed_data()
{
    QTest::addColumn<int>("permille");
    QTest::addColumn<int>("percent");
    QTest::newRow("a quarter") << 250 << 25;
    QTest::newRow("half") << 500 << 50;
    QTest::newRow("nine tenths") << 900 << 90;
}

void tst_MainWindow::progressIsTheTimePassed()
{
    QFETCH(int, permille);
    QFETCH(int, percent);
    QVERIFY(openWindow());
    auto *bar = child<QProgressBar>("progressBar");
    auto *timeLine = m_window->findChild<QTimeLine *>();
    QVERIFY(timeLine);
    // Held where the test puts it, so that no tick of the clock moves it on.
    timeLine->setPaused(true);
    timeLine->setCurrentTime(timeLine->duration() * permille / 1000);
    QCOMPARE(bar->value(), percent);
    QCOMPARE(bar->text(), QStringLiteral("Searching : %1%").arg(percent));
}

void tst_MainWindow::rowShowsTheRecord()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    const BaseDeviceInfo info =
        deviceRecord(Torvane, QStringLiteral("10.71.1.100"), QStringLiteral("Torvane T-200"),
                     QStringLiteral("TV-004711"), QStringLiteral("2.3.1"), QStringLiteral("00:1A:2B:3C:4D:5E"));
    feed({info});

    QCOMPARE(rowCount(tree), 1);
    // A row to select, not to edit, check or open.
    for (int column = 0; column < 5; ++column)
        QCOMPARE(tree->model()->index(0, column).flags(),
                 Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    QCOMPARE(text(tree, 0, 0), info.ipAddress);
    QCOMPARE(text(tree, 0, 1), info.name);
    QCOMPARE(text(tree, 0, 2), info.serialNumber);
    QCOMPARE(text(tree, 0, 3), info.firmwareVersion);
    QCOMPARE(text(tree, 0, 4), info.macAddress);
    const QVariant stored = tree->model()->index(0, 0).data(Qt::UserRole);
    QCOMPARE(stored.userType(), qMetaTypeId<BaseDeviceInfo>());
    QVERIFY(sameRecord(stored.value<BaseDeviceInfo>(), info));
}

// The list takes one height for every row, that of the row that sorts
// first; every row must look whole in it.
void tst_MainWindow::rowsAreOneLineTall()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    QVERIFY(tree->uniformRowHeights());
    feed({deviceRecord(OldProtocol, QString()),
          deviceRecord(NewProtocol, QStringLiteral("no address"), QStringLiteral("Plain")),
          deviceRecord(Torvane, QStringLiteral("203.0.113.5"), QStringLiteral("Outside"), QStringLiteral("TV-1")),
          deviceRecord(NewProtocol, QStringLiteral("203.0.113.9"), QStringLiteral("One"), QString(), QString(),
                       QStringLiteral("00:1A:2B:00:00:01")),
          deviceRecord(NewProtocol, QStringLiteral("203.0.113.9"), QStringLiteral("Two"), QString(), QString(),
                       QStringLiteral("00:1A:2B:00:00:02"))});

    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.font = tree->font();
    option.decorationSize = tree->iconSize();
    QAbstractItemDelegate *delegate = tree->itemDelegate();
    QMap<QString, int> heights;
    for (int row = 0; row < rowCount(tree); ++row) {
        int height = 0;
        for (int column = 0; column < tree->model()->columnCount(); ++column)
            height = std::max(height, delegate->sizeHint(option, tree->model()->index(row, column)).height());
        heights.insert(text(tree, row, 1), height);
    }
    // A row with no text is as tall as one with text: whichever sorts first
    // gives every row its height.
    QCOMPARE(heights.value(QString()), heights.value(QStringLiteral("Plain")));
    // A mark fits a row of text whole.
    for (const QString &name : {QStringLiteral("Outside"), QStringLiteral("One")}) {
        const QModelIndexList rows =
            tree->model()->match(tree->model()->index(0, 1), Qt::DisplayRole, name, -1, Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        QVERIFY(!qvariant_cast<QIcon>(rows.first().siblingAtColumn(0).data(Qt::DecorationRole)).isNull());
        QVERIFY(tree->iconSize().height() <= heights.value(QStringLiteral("Plain")));
    }
}

void tst_MainWindow::sortsAddressesAsText_data()
{
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ascending") << Qt::AscendingOrder << QStringList{"10.0.0.10", "10.0.0.9", "192.168.1.2", "2.0.0.1"};
    QTest::newRow("descending") << Qt::DescendingOrder
                                << QStringList{"2.0.0.1", "192.168.1.2", "10.0.0.9", "10.0.0.10"};
}

void tst_MainWindow::sortsAddressesAsText()
{
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, expected);

    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    tree->sortByColumn(0, order);
    feed({deviceRecord(OldProtocol, QStringLiteral("192.168.1.2")),
          deviceRecord(OldProtocol, QStringLiteral("10.0.0.9")), deviceRecord(OldProtocol, QStringLiteral("2.0.0.1")),
          deviceRecord(OldProtocol, QStringLiteral("10.0.0.10"))});
    QCOMPARE(column(tree, 0), expected);
}

void tst_MainWindow::repeatedRecordListedTwice()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    const BaseDeviceInfo info = deviceRecord(NewProtocol, QStringLiteral("10.71.1.101"), QStringLiteral("Bridge"),
                                             QStringLiteral("NP-1"), QStringLiteral("1.0"), QStringLiteral("AA:BB"));
    feed({info, info});

    QCOMPARE(rowCount(tree), 2);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(text(tree, row, 2), info.serialNumber);
        QVERIFY(sameRecord(recordAt(tree, row), info));
    }
}

void tst_MainWindow::newSearchEmptiesStopKeeps()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    auto *search = child<QPushButton>("pushSearch");
    auto *stop = child<QPushButton>("pushStop");
    auto *bar = child<QProgressBar>("progressBar");
    auto *timeLine = m_window->findChild<QTimeLine *>();
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100")),
          deviceRecord(OstrelDevs, QStringLiteral("10.71.1.101"))});
    QTRY_VERIFY(bar->value() > 0);

    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(rowCount(tree), 2);
    QVERIFY(search->isEnabled());
    QVERIFY(!stop->isEnabled());
    QVERIFY(!bar->isVisible());
    QCOMPARE(timeLine->state(), QTimeLine::NotRunning);

    tree->setCurrentIndex(rowWithAddress(tree, QStringLiteral("10.71.1.101")));
    QVERIFY(child<QPushButton>("pushWeb")->isVisible());

    QTest::mouseClick(search, Qt::LeftButton);
    QCOMPARE(rowCount(tree), 0);
    QVERIFY(!child<QPushButton>("pushWeb")->isVisible());
    QVERIFY(!search->isEnabled());
    QVERIFY(stop->isEnabled());
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 0);
    QCOMPARE(timeLine->state(), QTimeLine::Running);
    // A stopped search never reports its end.
    QCOMPARE(ended.count(), 0);
}

void tst_MainWindow::newSearchListsOnlyItsOwnReplies()
{
    // A device that keeps answering the first search, and one that answers
    // every search. Both are Torvane devices, so their records come from one
    // worker, in the order it decoded them.
    Emulator chatty;
    QVERIFY2(chatty.start({QStringLiteral("torvane ip=10.71.1.103 name1=Chatty name2=C serial=TV-C repeat=400 "
                                          "burst=4000")}),
             qPrintable(chatty.errors()));
    Emulator steady;
    QVERIFY2(steady.start({QStringLiteral("torvane ip=192.168.71.103 name1=Steady name2=S serial=TV-S")}),
             qPrintable(steady.errors()));
    MessageCapture messages;
    // Counts the worker's "Found " messages that name the first device. This tells how many of its
    // replies were decoded even while the GUI thread is blocked and the list cannot grow.
    const auto chattyDecoded = [&messages] {
        int found = 0;
        for (const QString &line : messages.startingWith(QStringLiteral("Found ")))
            found += line.contains(QLatin1String("10.71.1.103")) ? 1 : 0;
        return found;
    };
    // Opened after both emulators are up, because the search begins with the window.
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    const auto listed = [tree](const QString &address) {
        int rows = 0;
        for (int i = 0; i < rowCount(tree); ++i)
            rows += text(tree, i, 0) == address ? 1 : 0;
        return rows;
    };
    // Proves that the first device's replies do reach the list, so finding none of them later
    // means they were kept out.
    QTRY_VERIFY(listed(QStringLiteral("10.71.1.103")) > 0);

    // The GUI thread is held, as on a busy machine, while the worker decodes
    // more of the first search's replies: their records wait for it.
    const int before = chattyDecoded();
    // Sleeps instead of running the event loop, as the loop would deliver the records to the list.
    // It ends after 10 more replies or after about 10 seconds, which is 2000 naps of 5 ms.
    for (int waited = 0; chattyDecoded() < before + 10 && waited < 10000; waited += 5)
        QThread::msleep(5);
    // The loop also ends when time runs out; then there would be no waiting records to test with.
    QVERIFY(chattyDecoded() >= before + 10);
    // Stopped before the second search starts. Otherwise the device could answer that search too,
    // and its rows would rightly be listed.
    chatty.stop();
    // Esc stops the running search and F5 starts the next, so the records still waiting now belong
    // to a search that is over.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QCOMPARE(rowCount(tree), 0);

    // The device that answers the new search is listed; its records come
    // after every record the worker decoded for the first search.
    QTRY_VERIFY(listed(QStringLiteral("192.168.71.103")) > 0);
    QCOMPARE(listed(QStringLiteral("10.71.1.103")), 0);
    QVERIFY(chattyDecoded() >= before + 10);
}

void tst_MainWindow::webButtonFollowsSelection()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    auto *web = child<QPushButton>("pushWeb");
    feed({deviceRecord(OldProtocol, QStringLiteral("10.71.1.100")),
          deviceRecord(NewProtocol, QStringLiteral("10.71.1.101")),
          deviceRecord(Torvane, QStringLiteral("10.71.1.102")),
          deviceRecord(OstrelDevs, QStringLiteral("10.71.1.103"))});

    const QList<QPair<QString, bool>> cases{
        {QStringLiteral("10.71.1.103"), true}, {QStringLiteral("10.71.1.100"), false},
        {QStringLiteral("10.71.1.103"), true}, {QStringLiteral("10.71.1.101"), false},
        {QStringLiteral("10.71.1.103"), true}, {QStringLiteral("10.71.1.102"), false}};
    for (const auto &[ip, shown] : cases) {
        const QModelIndex item = rowWithAddress(tree, ip);
        QVERIFY(item.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(item));
        QCOMPARE(selectedRows(tree), QModelIndexList{item});
        QVERIFY2(web->isVisible() == shown, qPrintable(ip));
    }

    tree->setCurrentIndex(rowWithAddress(tree, QStringLiteral("10.71.1.103")));
    QVERIFY(web->isVisible());
    tree->clearSelection();
    QVERIFY(!web->isVisible());
}

void tst_MainWindow::webButtonOpensDevicePage()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    feed({deviceRecord(OstrelDevs, QStringLiteral("192.168.1.50")),
          deviceRecord(OstrelDevs, QStringLiteral("192.168.1.51"))});

    tree->setCurrentIndex(rowWithAddress(tree, QStringLiteral("192.168.1.50")));
    QTest::mouseClick(child<QPushButton>("pushWeb"), Qt::LeftButton);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("http://192.168.1.50/"))});
    QCOMPARE(catcher.urls.first().host(), QStringLiteral("192.168.1.50"));
}

void tst_MainWindow::contextMenuCopiesRowAddress_data()
{
    QTest::addColumn<bool>("throughWindowSystem");
    QTest::newRow("right-click") << true;
    // A request that does not select the row first: the row under the
    // pointer still decides, not the selected one.
    QTest::newRow("bare request") << false;
}

void tst_MainWindow::contextMenuCopiesRowAddress()
{
    QFETCH(bool, throughWindowSystem);

    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100")), deviceRecord(OstrelDevs, QStringLiteral("10.71.1.7"))});
    const QModelIndex selected = rowWithAddress(tree, QStringLiteral("10.71.1.100"));
    const QModelIndex pointed = rowWithAddress(tree, QStringLiteral("10.71.1.7"));
    tree->setCurrentIndex(selected);
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));

    QStringList entries;
    QModelIndexList selectionAtMenu;
    const auto chooseCopy = [&](QMenu *menu) {
        selectionAtMenu = selectedRows(tree);
        QAction *copy = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries.append(action->text());
            if (action->text() == QLatin1String("Copy IP Address"))
                copy = action;
        }
        if (copy)
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(copy).center());
    };
    QVERIFY(rightClick(rowCentre(pointed), chooseCopy, throughWindowSystem));
    // The address first, then the whole list's two exports, its DHCP
    // reservations and its handover report, the comparison with a saved
    // one, the watch, and a plan for the listed devices that can change.
    QCOMPARE(entries,
             (QStringList{QStringLiteral("Copy IP Address"), QStringLiteral("Copy All Rows"),
                          QStringLiteral("Save List As..."), QStringLiteral("Export Reservations..."),
                          QStringLiteral("Save Report..."), QStringLiteral("Compare with Saved List..."),
                          QStringLiteral("Watch"), QStringLiteral("Assign Addresses from Plan...")}));
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("10.71.1.7"));
    if (!throughWindowSystem)
        QCOMPARE(selectionAtMenu, QModelIndexList{selected});
    // The menu is gone once it has closed.
    QTRY_VERIFY(m_window->findChildren<QMenu *>().isEmpty());

    // Closing the menu without choosing copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    QVERIFY(rightClick(
        rowCentre(selected), [](QMenu *menu) { QTest::keyClick(menu, Qt::Key_Escape); }, throughWindowSystem));
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("untouched"));
    QTRY_VERIFY(m_window->findChildren<QMenu *>().isEmpty());
}

void tst_MainWindow::contextMenuOnlyOverRows()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    const QPoint belowRows(tree->viewport()->width() / 2, tree->viewport()->height() - 3);

    QVERIFY(!rightClick(belowRows, [](QMenu *) {}));
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100"))});
    QVERIFY(!tree->indexAt(belowRows).isValid());
    QVERIFY(!rightClick(belowRows, [](QMenu *) {}));
    QVERIFY(m_window->findChildren<QMenu *>().isEmpty());
    // The same click over the row does bring the menu, so the checks above
    // are not blind.
    QVERIFY(rightClick(rowCentre(tree->model()->index(0, 0)), [](QMenu *menu) { menu->close(); }));
}

void tst_MainWindow::settingsWithoutSelectionDoNothing()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100")),
          deviceRecord(OstrelDevs, QStringLiteral("10.71.1.101"))});
    QVERIFY(tree->selectionModel()->selectedRows().isEmpty());
    const QWidgetList before = QApplication::topLevelWidgets();

    QTest::mouseClick(child<QPushButton>("pushSetup"), Qt::LeftButton);

    // The real families would open their dialogs (or ask the device first).
    QTest::qWait(200);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(before.contains(widget) || !widget->isVisible(), qPrintable(widget->objectName()));
}

void tst_MainWindow::settingsRequestCarriesRowRecord_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("settings button") << false;
    QTest::newRow("double-click") << true;
}

void tst_MainWindow::settingsRequestCarriesRowRecord()
{
    QFETCH(bool, doubleClick);

    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    const BaseDeviceInfo wanted = deviceRecord(Torvane, QStringLiteral("10.71.1.120"), QStringLiteral("T-1"),
                                               QStringLiteral("TV-1"), QStringLiteral("1.1"), QStringLiteral("00:11"));
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100")), wanted,
          deviceRecord(OldProtocol, QStringLiteral("10.71.1.130"))});
    const QModelIndex item = rowWithAddress(tree, wanted.ipAddress);

    if (doubleClick) {
        // Through the window system, which makes a double-click of two clicks.
        QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           tree->viewport()->mapTo(m_window.get(), rowCentre(item)));
    } else {
        tree->setCurrentIndex(item);
        QTest::mouseClick(child<QPushButton>("pushSetup"), Qt::LeftButton);
    }

    // The Torvane family takes the request: its dialog opens over the window
    // for the device of that row, the only one among the rows with its
    // serial number.
    auto *dialog = ModalWaiter::waitForTopLevel<TorvaneSetupDlg>();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), m_window.get());
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("lineSerialNumber"))->text(), wanted.serialNumber);
    dialog->close();
    QCOMPARE(ModalWaiter::visibleMessageBoxes().size(), 0);
}

void tst_MainWindow::layoutSurvivesRestart()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    QHeaderView *header = tree->header();
    m_window->resize(700, 420);
    header->resizeSection(0, 170);
    header->resizeSection(1, 130);
    header->moveSection(header->visualIndex(4), 1);
    tree->sortByColumn(2, Qt::AscendingOrder);
    const QByteArray headerState = header->saveState();
    m_window.reset();

    Settings::instance()->sync();
    const QSettings file(m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow/settings.ini"),
                         QSettings::IniFormat);
    QVERIFY(!file.value(QStringLiteral("MainWindow/geometry")).toByteArray().isEmpty());
    QVERIFY(!file.value(QStringLiteral("MainWindow/state")).toByteArray().isEmpty());
    QCOMPARE(file.value(QStringLiteral("TreeWidget/headerState")).toByteArray(), headerState);

    QVERIFY(openWindow());
    tree = child<QTreeView>("treeResults");
    header = tree->header();
    QCOMPARE(m_window->size(), QSize(700, 420));
    QCOMPARE(header->sectionSize(0), 170);
    QCOMPARE(header->sectionSize(1), 130);
    QCOMPARE(header->visualIndex(4), 1);
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(header->sectionsMovable());
    // The restored sort applies to the rows of the new search.
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100"), QString(), QStringLiteral("S-2")),
          deviceRecord(Torvane, QStringLiteral("10.71.1.101"), QString(), QStringLiteral("S-3")),
          deviceRecord(Torvane, QStringLiteral("10.71.1.102"), QString(), QStringLiteral("S-1"))});
    QCOMPARE(column(tree, 2), (QStringList{"S-1", "S-2", "S-3"}));
}

// A settings.ini that the program wrote while its list was a QTreeWidget
// (fixtures/README.md says how it was changed) gives the same columns.
void tst_MainWindow::layoutOfTheTreeWidgetListRestores()
{
    const QString path = m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow/settings.ini");
    QFile::remove(path);
    QVERIFY(QFile::copy(QStringLiteral(SKERROW_FIXTURES "/treewidget-header.ini"), path));
    Settings::instance()->sync();
    const QSettings fixture(QStringLiteral(SKERROW_FIXTURES "/treewidget-header.ini"), QSettings::IniFormat);
    QCOMPARE(Settings::instance()->value(QStringLiteral("TreeWidget/headerState")).toByteArray(),
             fixture.value(QStringLiteral("TreeWidget/headerState")).toByteArray());

    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    QHeaderView *header = tree->header();
    QCOMPARE(header->count(), 5);
    QCOMPARE(header->sectionSize(0), 173);
    QCOMPARE(header->sectionSize(1), 91);
    QCOMPARE(header->sectionSize(2), 140);
    QCOMPARE(header->sectionSize(4), 104);
    const QList<int> visualOrder{0, 2, 3, 4, 1};
    for (int logical = 0; logical < 5; ++logical)
        QCOMPARE(header->visualIndex(logical), visualOrder.at(logical));
    QVERIFY(!header->isSectionHidden(3));
    QVERIFY(header->stretchLastSection());
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100"), QString(), QStringLiteral("S-2")),
          deviceRecord(Torvane, QStringLiteral("10.71.1.101"), QString(), QStringLiteral("S-3")),
          deviceRecord(Torvane, QStringLiteral("10.71.1.102"), QString(), QStringLiteral("S-1"))});
    QCOMPARE(column(tree, 2), (QStringList{"S-3", "S-2", "S-1"}));
}

void tst_MainWindow::severalRowsSelected_data()
{
    // Key presses are recorded here and replayed on the list by the test, so each data row is a
    // different way of selecting.
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QStringList>("expected");

    // Rows by address, top to bottom: .1 .2 .3 .4 .5; the first is current.
    QTestEventList down;
    // Shift extends the selection from the first row: two presses add .2 and .3 to .1.
    down.addKeyClick(Qt::Key_Down, Qt::ShiftModifier);
    down.addKeyClick(Qt::Key_Down, Qt::ShiftModifier);
    QTest::newRow("Shift+Down") << down << QStringList{"10.71.1.1", "10.71.1.2", "10.71.1.3"};
    QTestEventList skip;
    // With Ctrl the arrows move the current row and leave the selection alone, and Space toggles
    // the row reached. Two steps down lead from .1 to .3, which is added, then End leads to .5,
    // which is added as well; .2 and .4 are passed over.
    skip.addKeyClick(Qt::Key_Down, Qt::ControlModifier);
    skip.addKeyClick(Qt::Key_Down, Qt::ControlModifier);
    skip.addKeyClick(Qt::Key_Space, Qt::ControlModifier);
    skip.addKeyClick(Qt::Key_End, Qt::ControlModifier);
    skip.addKeyClick(Qt::Key_Space, Qt::ControlModifier);
    QTest::newRow("Ctrl+arrows and Space") << skip << QStringList{"10.71.1.1", "10.71.1.3", "10.71.1.5"};
    QTestEventList end;
    end.addKeyClick(Qt::Key_End, Qt::ShiftModifier);
    QTest::newRow("Shift+End") << end << QStringList{"10.71.1.1", "10.71.1.2", "10.71.1.3", "10.71.1.4", "10.71.1.5"};
}

// The selected rows' addresses, one a line in list order, by Ctrl+C and by
// the menu's "Copy IP Address" on one of them.
void tst_MainWindow::severalRowsSelected()
{
    QFETCH(QTestEventList, events);
    QFETCH(QStringList, expected);

    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.4")), deviceRecord(OldProtocol, QStringLiteral("10.71.1.2")),
          deviceRecord(NewProtocol, QStringLiteral("10.71.1.5")), deviceRecord(Torvane, QStringLiteral("10.71.1.1")),
          deviceRecord(OldProtocol, QStringLiteral("10.71.1.3"))});
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->setFocus();
    tree->setCurrentIndex(tree->model()->index(0, 0));
    events.simulate(tree);
    QStringList selected;
    for (const QModelIndex &index : selectedRows(tree))
        selected.append(index.data().toString());
    QCOMPARE(selected, expected);

    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), expected.join(QLatin1Char('\n')));

    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    const QModelIndex last = rowWithAddress(tree, expected.last());
    QVERIFY(rightClick(rowCentre(last), [](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Copy IP Address"))
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        }
    }));
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), expected.join(QLatin1Char('\n')));
    // A right-click on a selected row keeps the selection.
    QCOMPARE(selectedRows(tree).size(), expected.size());
}

// The web page is one device's: its button is off while several rows are
// selected. The settings button then gives the selected devices new
// addresses together, as the context menu does, when any of them can take
// one.
void tst_MainWindow::assignFromPlan()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    feed({deviceRecord(OstrelDevs, QStringLiteral("10.71.1.1")),
          deviceRecord(Torvane, QStringLiteral("10.71.1.2"), {}, "T2"),
          deviceRecord(OldProtocol, QStringLiteral("10.71.1.4"))});
    tree->sortByColumn(0, Qt::AscendingOrder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plan.csv"));
    QFile plan(path);
    QVERIFY(plan.open(QIODevice::WriteOnly));
    QVERIFY(plan.write("serial,ip\nT2,10.71.1.50\n") > 0);
    plan.close();

    // The file is asked for first, over the dialog, in a loop of its own:
    // answered from a timer that runs in that loop.
    bool chosen = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *chooser = qobject_cast<QFileDialog *>(widget);
            if (!chooser || !chooser->isVisible())
                continue;
            // Typed into its file name field and opened, as a user would;
            // again on the next tick if the dialog was not yet ready.
            if (auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            QMetaObject::invokeMethod(chooser, "accept");
            chosen = true;
        }
    });
    answer.start(20);
    // Whichever row the menu is over, and with none selected: every listed
    // device is a candidate.
    tree->clearSelection();
    QVERIFY(rightClick(rowCentre(tree->model()->index(2, 0)), [](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Assign Addresses from Plan..."))
                action->trigger();
        }
    }));
    auto *dialog = ModalWaiter::waitForTopLevel<AssignAddressesDialog>(5000);
    QVERIFY(dialog);
    QVERIFY(dialog->isPlanMode());
    QTRY_VERIFY(chosen);
    QTRY_COMPARE(dialog->plan().size(), 1);
    QCOMPARE(dialog->plan().first().device.ipAddress, QStringLiteral("10.71.1.2"));
    QCOMPARE(dialog->plan().first().assignment.ipAddress, QStringLiteral("10.71.1.50"));
    QCOMPARE(dialog->plan().first().action, AddressPlan::Action::Change);
    dialog->reject();
    QTRY_VERIFY(!ModalWaiter::waitForTopLevel<AssignAddressesDialog>(0));
}

void tst_MainWindow::buttonsWithSeveralRows()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    auto *setup = child<QPushButton>("pushSetup");
    auto *web = child<QPushButton>("pushWeb");
    feed({deviceRecord(OstrelDevs, QStringLiteral("10.71.1.1")),
          deviceRecord(Torvane, QStringLiteral("10.71.1.2"), {}, "T2"),
          deviceRecord(OstrelDevs, QStringLiteral("10.71.1.3")), deviceRecord(OldProtocol, QStringLiteral("10.71.1.4")),
          deviceRecord(NewProtocol, QStringLiteral("10.71.1.5"))});
    tree->sortByColumn(0, Qt::AscendingOrder);
    const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
        tree->scrollTo(tree->model()->index(row, 0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, rowCentre(tree->model()->index(row, 0)));
    };
    // The dialog that opened, with the addresses of its devices in its order.
    const auto takeDialog = [](QStringList *addresses) {
        auto *dialog = ModalWaiter::waitForTopLevel<AssignAddressesDialog>(5000);
        if (!dialog)
            return false;
        for (const AddressPlan::Row &row : dialog->plan())
            addresses->append(row.device.ipAddress);
        dialog->reject();
        return true;
    };

    clickRow(0, Qt::NoModifier);
    QVERIFY(setup->isEnabled());
    QVERIFY(web->isVisible());
    QVERIFY(web->isEnabled());
    clickRow(2, Qt::ControlModifier);
    QCOMPARE(selectedRows(tree).size(), 2);
    QVERIFY(setup->isEnabled());
    QVERIFY(web->isVisible());
    QVERIFY(!web->isEnabled());
    QTest::keyClick(tree, Qt::Key_Return);
    QStringList addresses;
    QVERIFY(takeDialog(&addresses));
    QCOMPARE(addresses, (QStringList{"10.71.1.1", "10.71.1.3"}));
    QTRY_VERIFY(!ModalWaiter::waitForTopLevel<AssignAddressesDialog>(0));

    clickRow(1, Qt::ShiftModifier);
    QCOMPARE(selectedRows(tree).size(), 3);
    QVERIFY(setup->isEnabled());
    QVERIFY(!web->isEnabled());
    addresses.clear();
    QTest::mouseClick(setup, Qt::LeftButton);
    QVERIFY(takeDialog(&addresses));
    QCOMPARE(addresses, (QStringList{"10.71.1.1", "10.71.1.2", "10.71.1.3"}));
    QTRY_VERIFY(!ModalWaiter::waitForTopLevel<AssignAddressesDialog>(0));

    // From the context menu of a selected row; a row outside the selection
    // offers no such entry.
    const auto menuEntries = [&](int row, bool trigger) {
        QStringList entries;
        tree->scrollTo(tree->model()->index(row, 0));
        rightClick(rowCentre(tree->model()->index(row, 0)), [&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                entries.append(action->text());
                if (trigger && action->text() == QLatin1String("Assign Addresses..."))
                    action->trigger();
            }
        });
        return entries;
    };
    QVERIFY(!menuEntries(4, false).contains(QStringLiteral("Assign Addresses...")));
    clickRow(0, Qt::NoModifier);
    clickRow(1, Qt::ControlModifier);
    QVERIFY(menuEntries(1, true).contains(QStringLiteral("Assign Addresses...")));
    addresses.clear();
    QVERIFY(takeDialog(&addresses));
    QCOMPARE(addresses, (QStringList{"10.71.1.1", "10.71.1.2"}));
    QTRY_VERIFY(!ModalWaiter::waitForTopLevel<AssignAddressesDialog>(0));

    // Only devices that answer the search: nothing to change.
    clickRow(3, Qt::NoModifier);
    clickRow(4, Qt::ControlModifier);
    QCOMPARE(selectedRows(tree).size(), 2);
    QVERIFY(!setup->isEnabled());
    QVERIFY(!menuEntries(4, false).contains(QStringLiteral("Assign Addresses...")));
    QTest::keyClick(tree, Qt::Key_Return);
    // Enter acts at once: a dialog would be open by now.
    QVERIFY(!ModalWaiter::waitForTopLevel<AssignAddressesDialog>(0));

    clickRow(1, Qt::NoModifier);
    QCOMPARE(selectedRows(tree).size(), 1);
    QVERIFY(setup->isEnabled());
    QVERIFY(!web->isVisible());
    tree->clearSelection();
    QVERIFY(setup->isEnabled());
}

// Only the rows holding the text in some column, ignoring case, while rows
// come in; the count beside the field; the exports take the rows shown.
void tst_MainWindow::filterShowsMatchingRows()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    auto *filter = child<QLineEdit>("lineFilter");
    auto *count = child<QLabel>("labelFilterCount");
    QVERIFY(filter);
    QVERIFY(count);
    QCOMPARE(filter->placeholderText(), QStringLiteral("Filter"));
    QCOMPARE(filter->accessibleName(), QStringLiteral("Filter"));
    QVERIFY(filter->isVisible());
    QVERIFY(!count->isVisible());
    QVERIFY(filter->geometry().bottom() < tree->geometry().top());
    tree->sortByColumn(0, Qt::AscendingOrder);

    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100"), QStringLiteral("Rack"), QStringLiteral("TV-1")),
          deviceRecord(OldProtocol, QStringLiteral("10.71.1.101"), QStringLiteral("Stage"), QStringLiteral("OP-1"),
                       QString(), QStringLiteral("00-80-A3-D1-EA-01")),
          deviceRecord(OstrelDevs, QStringLiteral("10.71.1.102"), QStringLiteral("Bar"), QStringLiteral("OD-1"))});
    tree->setCurrentIndex(rowWithAddress(tree, QStringLiteral("10.71.1.101")));
    QTest::keyClicks(filter, QStringLiteral("a3-d"));
    QCOMPARE(column(tree, 0), QStringList{"10.71.1.101"});
    QVERIFY(count->isVisible());
    QCOMPARE(count->text(), QStringLiteral("1 of 3 rows"));
    // The selected row shown stays selected.
    QCOMPARE(selectedRows(tree), QModelIndexList{tree->model()->index(0, 0)});

    filter->setText(QStringLiteral("RA"));
    QCOMPARE(column(tree, 1), (QStringList{"Rack"}));
    QVERIFY(selectedRows(tree).isEmpty());
    // Rows that come while it is set: only those that hold the text show.
    const int shownBefore = rowCount(tree);
    for (const BaseDeviceInfo &info : {deviceRecord(Torvane, QStringLiteral("10.71.1.90"), QStringLiteral("rAck 2")),
                                       deviceRecord(Torvane, QStringLiteral("10.71.1.91"), QStringLiteral("Other"))})
        Q_EMIT m_feeder->dataReady(info, m_window->manager()->currentSearch());
    QTRY_COMPARE(count->text(), QStringLiteral("2 of 5 rows"));
    QCOMPARE(rowCount(tree), shownBefore + 1);
    QCOMPARE(column(tree, 1), (QStringList{"Rack", "rAck 2"}));
    tree->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(column(tree, 1), (QStringList{"rAck 2", "Rack"}));

    QVERIFY(rightClick(rowCentre(tree->model()->index(0, 0)), [](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Copy All Rows"))
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        }
    }));
    const QStringList lines =
        QGuiApplication::clipboard()->text(QClipboard::Clipboard).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("10.71.1.90\t")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("10.71.1.100\t")), qPrintable(lines.at(2)));

    filter->clear();
    QCOMPARE(rowCount(tree), 5);
    QVERIFY(!count->isVisible());
}

void tst_MainWindow::filterKeys()
{
    QVERIFY(openWindow());
    auto *tree = child<QTreeView>("treeResults");
    auto *filter = child<QLineEdit>("lineFilter");
    auto *stop = child<QPushButton>("pushStop");
    feed({deviceRecord(Torvane, QStringLiteral("10.71.1.100")), deviceRecord(Torvane, QStringLiteral("10.71.1.7"))});
    tree->setFocus();
    QVERIFY(stop->isEnabled());

    // Ctrl+F goes to the field; Esc there empties it and the search goes on.
    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(filter->hasFocus());
    QTest::keyClicks(filter, QStringLiteral("1.7"));
    QCOMPARE(rowCount(tree), 1);
    QTest::keyClick(filter, Qt::Key_Escape);
    QVERIFY(filter->text().isEmpty());
    QCOMPARE(rowCount(tree), 2);
    QVERIFY(stop->isEnabled());

    // Elsewhere Esc still stops the search, and leaves the filter as it is.
    QTest::keyClicks(filter, QStringLiteral("1.7"));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Escape);
    QVERIFY(!stop->isEnabled());
    QCOMPARE(filter->text(), QStringLiteral("1.7"));
    QCOMPARE(rowCount(tree), 1);
}

void tst_MainWindow::filterNotSaved()
{
    QVERIFY(openWindow());
    child<QLineEdit>("lineFilter")->setText(QStringLiteral("10.71"));
    m_window.reset();
    Settings::instance()->sync();
    const QSettings file(m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow/settings.ini"),
                         QSettings::IniFormat);
    for (const QString &key : file.allKeys())
        QVERIFY2(!file.value(key).toString().contains(QStringLiteral("10.71")), qPrintable(key));

    QVERIFY(openWindow());
    QVERIFY(child<QLineEdit>("lineFilter")->text().isEmpty());
    QVERIFY(!child<QLabel>("labelFilterCount")->isVisible());
    feed({deviceRecord(Torvane, QStringLiteral("192.168.1.1"))});
    QCOMPARE(rowCount(child<QTreeView>("treeResults")), 1);
}

void tst_MainWindow::searchRangesByKeyboard_data()
{
    QTest::addColumn<bool>("shortcut");
    QTest::newRow("Ctrl+R") << true;
    QTest::newRow("Tab to the button, Space") << false;
}

// The editor of the search ranges opens from the row above the list, by
// its key or from the tab order; what it saves is for the next search.
void tst_MainWindow::searchRangesByKeyboard()
{
    QFETCH(bool, shortcut);
    QVERIFY(openWindow());
    auto *button = child<QPushButton>("pushRanges");
    auto *filter = child<QLineEdit>("lineFilter");
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Search Ranges..."));
    QVERIFY(button->isVisible());
    QVERIFY(button->geometry().bottom() < child<QTreeView>("treeResults")->geometry().top());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Search Ranges"));
    QVERIFY2(face->text(QAccessible::Description).endsWith(QStringLiteral("(Ctrl+R)")),
             qPrintable(face->text(QAccessible::Description)));
    const QVector<DeviceManager::RangeOutcome> running = m_window->manager()->rangeOutcomes();
    QVERIFY(running.isEmpty());

    // From the filter, Tab goes to the button, then to the list.
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
    if (shortcut)
        QTest::keyClick(child<QTreeView>("treeResults"), Qt::Key_R, Qt::ControlModifier);
    else
        QTest::keyClick(button, Qt::Key_Space);
    auto *dialog = ModalWaiter::waitForTopLevel<SearchRangesDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), m_window.get());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Search Ranges"));
    // A second request while it is open opens no second one.
    QTest::keyClick(m_window.get(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(m_window->findChildren<SearchRangesDialog *>().size(), 1);

    auto *editor = dialog->findChild<SearchRangesEdit *>(QStringLiteral("textRanges"));
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("10.99.0.0/24"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushOk")), Qt::LeftButton);
    QTRY_VERIFY(m_window->findChildren<SearchRangesDialog *>().isEmpty());
    QCOMPARE(SearchSettings::ranges(), QStringList{"10.99.0.0/24"});
    QCOMPARE(m_window->manager()->searchRanges().size(), 1);
    // The running search goes on as it began.
    QVERIFY(m_window->manager()->isSearching());
    QVERIFY(m_window->manager()->rangeOutcomes().isEmpty());
    QVERIFY(!child<QLabel>("labelRangeNotice")->isVisible());

    // The next search sweeps it; this PC has no route there, and says so.
    QTest::mouseClick(child<QPushButton>("pushStop"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("pushSearch"), Qt::LeftButton);
    QCOMPARE(m_window->manager()->rangeOutcomes().size(), 1);
    QVERIFY(child<QLabel>("labelRangeNotice")->isVisible());
    QCOMPARE(child<QLabel>("labelRangeNotice")->text(), QStringLiteral("No route to 10.99.0.0/24: not searched."));
}

// A saved entry that cannot be searched and a range without a route are
// named above the list from the search's start, until a search has
// nothing to say.
void tst_MainWindow::rangeNoticesFromTheSearchStart()
{
    Settings::instance()->setValue(QStringLiteral("Search/ranges"),
                                   QStringList{"10.99.0.0/24", " rack 12 ", "10.71.1.0/24"});
    MessageCapture messages;
    QVERIFY(openWindow());
    auto *notice = child<QLabel>("labelRangeNotice");
    auto *tree = child<QTreeView>("treeResults");
    QVERIFY(notice->isVisible());
    const QString expected =
        QStringLiteral("Search range \"rack 12\" left out: Not an address: write a network (10.20.30.0/24), a span "
                       "(10.20.30.10-10.20.30.200) or one address.\nNo route to 10.99.0.0/24: not searched.");
    QCOMPARE(notice->text(), expected);
    // Above the list, read by a screen reader, and on the way to the list.
    QVERIFY(notice->geometry().bottom() < tree->geometry().top());
    // Its wrapped lines are never cut, also when the window is narrowed.
    const auto neededHeight = [notice] {
        QLabel probe(notice->text());
        probe.setWordWrap(true);
        probe.setFont(notice->font());
        return probe.heightForWidth(notice->width());
    };
    QTRY_VERIFY(notice->height() >= neededHeight());
    // From a wide window to the narrowest the window allows: the buttons
    // beside the filter set that width, and a platform's fonts both, so a
    // share of the first width need not be narrower than the window can be.
    const int narrowest = m_window->minimumSizeHint().width();
    const int screenWidth = m_window->screen()->availableGeometry().width();
    m_window->resize(qMin(qMax(narrowest * 3, 2400), qMax(screenWidth, narrowest * 2)), m_window->height());
    QTRY_VERIFY(m_window->width() >= narrowest * 2);
    QTRY_VERIFY(notice->height() >= neededHeight());
    const int wideLines = neededHeight();
    m_window->resize(narrowest, m_window->height());
    QTRY_VERIFY(neededHeight() > wideLines);
    QTRY_VERIFY(notice->height() >= neededHeight());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(notice);
    QCOMPARE(face->text(QAccessible::Name), expected);
    QVERIFY(!face->text(QAccessible::Description).isEmpty());
    child<QPushButton>("pushCompare")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(notice));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tree));
    // The log has the reasons too; no box opened for them.
    QCOMPARE(messages.count(QStringLiteral("Search range \"rack 12\" left out: Not an address: write a network "
                                           "(10.20.30.0/24), a span (10.20.30.10-10.20.30.200) or one address.")),
             1);
    QCOMPARE(ModalWaiter::visibleMessageBoxes().size(), 0);

    // Shown as saved in the editor; mended there, the next search has
    // nothing to say.
    QTest::keyClick(m_window.get(), Qt::Key_R, Qt::ControlModifier);
    auto *dialog = ModalWaiter::waitForTopLevel<SearchRangesDialog>();
    QVERIFY(dialog);
    auto *editor = dialog->findChild<SearchRangesEdit *>(QStringLiteral("textRanges"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("10.99.0.0/24\n rack 12 \n10.71.1.0/24"));
    QCOMPARE(editor->problems().size(), 1);
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pushOk"));
    QVERIFY(!ok->isEnabled());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("10.71.1.0/24"));
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(m_window->findChildren<SearchRangesDialog *>().isEmpty());
    // Said of the search that runs, until the next one.
    QCOMPARE(notice->text(), expected);
    QTest::mouseClick(child<QPushButton>("pushStop"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("pushSearch"), Qt::LeftButton);
    QVERIFY(!notice->isVisible());
    QVERIFY(notice->text().isEmpty());
}

// A search that finds nothing lists its ranges in the panel.
void tst_MainWindow::emptySearchNamesItsRanges()
{
    Settings::instance()->setValue(QStringLiteral("Search/ranges"), QStringList{"10.99.0.0/24"});
    const int searchMs = 1500;
    // Watched from the start: the window may take longer to show than the
    // search lasts.
    makeWindow(searchMs);
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    QVERIFY(showWindow());
    QVERIFY(!ended.isEmpty() || ended.wait(searchMs + 30000));
    auto *panel = child<QWidget>("panelEmptySearch");
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    const QString text = child<QLabel>("labelEmptySearch")->text();
    QVERIFY2(text.contains(QStringLiteral("Search ranges, probed address by address:\n"
                                          "    10.99.0.0/24: no route from this PC, not searched\n")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("- Routed networks: ")));
    QVERIFY(text.startsWith(QStringLiteral("No device answered within 1.5 seconds.")));
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included after it
// because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
