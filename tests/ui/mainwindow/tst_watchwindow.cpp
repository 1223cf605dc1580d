#include "ui/MainWindow.h"
#include "ui/ResultModel.h"
#include "commissioning/ListComparison.h"
#include "services/Settings.h"
#include "engine/DeviceManager.h"
#include "DataHome.h"

#include "Emulator.h"
#include "NetLab.h"
#include "ResultRow.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace {
const QString torvane = QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07");
const QString newProtocol =
    QStringLiteral("new ip=192.168.71.102 name1=Amp name2=B2 serial=NP0002 firmware=4.10 mac=00-1A-2B-3C-4D-02");
const QString ostrel = QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 name=Hall");

constexpr int SearchMs = 1500;
// Only against hanging: every wait ends on the rows it waits for.
constexpr int HangMs = 60000;
} // namespace

// The window's watch against the device emulator in the lab, whose devices
// are taken away, brought back and moved while the window watches.
class tst_WatchWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void watchesTheSite();
    void startsFromTheComparedList();

private:
    QTreeView *tree() const { return ResultRow::list(m_window.get()); }
    ResultRow rowOfSerial(const QString &serial) const;
    QString status(const QString &serial) const;
    // Shown as a device gone: the row's address greyed.
    bool isGrey(const QString &serial) const;

    DataHome m_dataHome;
    Emulator m_emulator;
    std::unique_ptr<MainWindow> m_window;
};

void tst_WatchWindow::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    m_emulator.enableControl();
    QVERIFY2(m_emulator.start({torvane, newProtocol, ostrel}), qPrintable(m_emulator.errors()));
    // Searches back to back; a device gone after two without it.
    Settings::instance()->setValue(QStringLiteral("Watch/intervalSeconds"), 1);
    Settings::instance()->setValue(QStringLiteral("Watch/missedSearches"), 2);
    m_window = std::make_unique<MainWindow>(nullptr, SearchMs);
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!ended.isEmpty() || ended.wait(HangMs));
}

void tst_WatchWindow::cleanupTestCase()
{
    m_window.reset();
    m_emulator.stop();
}

ResultRow tst_WatchWindow::rowOfSerial(const QString &serial) const
{
    for (int row = 0; row < ResultRow::count(tree()); ++row) {
        if (ResultRow::at(tree(), row).text(ResultModel::SerialColumn) == serial)
            return ResultRow::at(tree(), row);
    }
    return ResultRow();
}

QString tst_WatchWindow::status(const QString &serial) const
{
    const ResultRow row = rowOfSerial(serial);
    return row ? row.text(ResultModel::ComparedColumn) : QString();
}

bool tst_WatchWindow::isGrey(const QString &serial) const
{
    const QBrush grey = QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    const ResultRow row = rowOfSerial(serial);
    return row && row.data(ResultModel::AddressColumn, Qt::ForegroundRole).value<QBrush>() == grey;
}

void tst_WatchWindow::watchesTheSite()
{
    auto *button = m_window->findChild<QPushButton *>(QStringLiteral("pushWatch"));
    auto *action = m_window->findChild<QAction *>(QStringLiteral("actionWatch"));
    QVERIFY(button && action);
    QVERIFY(button->isCheckable());
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    QVERIFY(!button->accessibleName().isEmpty()
            && button->accessibleDescription().contains(QLatin1String("Ctrl+Shift+W")));
    QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+W")));

    // The lab's PC has two addresses on the devices' first link: a search
    // lists its devices' replies twice, the watch each device once.
    QVERIFY(ResultRow::count(tree()) > 3);
    QSignalSpy searches(m_window->manager(), &DeviceManager::searchEnded);
    button->click();
    QVERIFY(action->isChecked());
    QCOMPARE(tree()->model()->headerData(ResultModel::FirstHeardColumn, Qt::Horizontal).toString(),
             QStringLiteral("First heard"));
    QCOMPARE(tree()->model()->headerData(ResultModel::LastHeardColumn, Qt::Horizontal).toString(),
             QStringLiteral("Last heard"));
    QTRY_VERIFY_WITH_TIMEOUT(ResultRow::count(tree()) == 3
                                 && status(QStringLiteral("0000002A")).startsWith(QLatin1String("New at ")),
                             HangMs);
    // Searches follow one another, and the rows stay one per device.
    QTRY_VERIFY_WITH_TIMEOUT(searches.count() >= 3, HangMs);
    QCOMPARE(ResultRow::count(tree()), 3);
    for (const QString &serial : {QStringLiteral("SN42"), QStringLiteral("NP0002"), QStringLiteral("0000002A")}) {
        const ResultRow row = rowOfSerial(serial);
        QVERIFY2(row, qPrintable(serial));
        QVERIFY(row.text(ResultModel::ComparedColumn).startsWith(QLatin1String("New at ")));
        QCOMPARE(row.text(ResultModel::ComparedColumn).mid(7), row.text(ResultModel::FirstHeardColumn));
        // Heard again in a later search, a second or more after the first.
        QVERIFY(row.text(ResultModel::LastHeardColumn) > row.text(ResultModel::FirstHeardColumn));
    }

    // Taken away: one search without it says nothing, the second makes it
    // gone, greyed, since it was last heard.
    QVERIFY2(m_emulator.command(QStringLiteral("away 10.71.1.103")), qPrintable(m_emulator.errors()));
    QSignalSpy afterAway(m_window->manager(), &DeviceManager::searchEnded);
    QTRY_VERIFY_WITH_TIMEOUT(status(QStringLiteral("SN42")).startsWith(QLatin1String("Gone since ")), HangMs);
    QVERIFY2(afterAway.count() >= 2, qPrintable(QString::number(afterAway.count())));
    const ResultRow gone = rowOfSerial(QStringLiteral("SN42"));
    QCOMPARE(gone.text(ResultModel::ComparedColumn).mid(11), gone.text(ResultModel::LastHeardColumn));
    const QBrush grey = QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    QCOMPARE(gone.data(ResultModel::AddressColumn, Qt::ForegroundRole).value<QBrush>(), grey);
    QVERIFY(!rowOfSerial(QStringLiteral("0000002A")).data(ResultModel::AddressColumn, Qt::ForegroundRole).isValid());

    QVERIFY2(m_emulator.command(QStringLiteral("back 10.71.1.103")), qPrintable(m_emulator.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(status(QStringLiteral("SN42")).startsWith(QLatin1String("Back at ")), HangMs);
    QVERIFY(!rowOfSerial(QStringLiteral("SN42")).data(ResultModel::AddressColumn, Qt::ForegroundRole).isValid());

    QVERIFY2(m_emulator.command(QStringLiteral("move 10.71.1.104 10.71.1.110")), qPrintable(m_emulator.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(status(QStringLiteral("0000002A")).startsWith(QLatin1String("Moved from 10.71.1.104 at ")),
                             HangMs);
    QCOMPARE(rowOfSerial(QStringLiteral("0000002A")).text(ResultModel::AddressColumn), QStringLiteral("10.71.1.110"));
    QCOMPARE(ResultRow::count(tree()), 3);

    // The events list, oldest first: the rack's one event per change and
    // none for its single missed search.
    auto *events = m_window->findChild<QTreeWidget *>(QStringLiteral("treeEvents"));
    QVERIFY(events && events->isVisibleTo(m_window.get()));
    // The events' texts without their times.
    const QRegularExpression time(QStringLiteral(" \\d\\d:\\d\\d:\\d\\d$"));
    QStringList rack;
    QStringList hall;
    for (int i = 0; i < events->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = events->topLevelItem(i);
        QCOMPARE(item->text(0).size(), 8);
        if (item->text(1) == QLatin1String("Rack ,12 (10.71.1.103)"))
            rack << item->text(2).remove(time);
        else if (item->text(1).startsWith(QLatin1String("Hall (")))
            hall << item->text(1) + QLatin1Char(' ') + item->text(2).remove(time);
    }
    QCOMPARE(rack, (QStringList{QStringLiteral("New at"), QStringLiteral("Gone since"), QStringLiteral("Back at")}));
    QCOMPARE(hall,
             (QStringList{QStringLiteral("Hall (10.71.1.104) New at"),
                          QStringLiteral("Hall (10.71.1.110) Moved from 10.71.1.104 at")}));
    QCOMPARE(events->topLevelItemCount(), 6);

    // The filter reads the device rows and their status.
    auto *filter = m_window->findChild<QLineEdit *>(QStringLiteral("lineFilter"));
    filter->setText(QStringLiteral("Moved from"));
    QCOMPARE(ResultRow::count(tree()), 1);
    QCOMPARE(ResultRow::at(tree(), 0).text(ResultModel::SerialColumn), QStringLiteral("0000002A"));
    filter->clear();
    QCOMPARE(ResultRow::count(tree()), 3);

    // Stop stays on between the watch's searches: it ends the watch.
    auto *stop = m_window->findChild<QPushButton *>(QStringLiteral("pushStop"));
    QVERIFY(stop->isEnabled());
    QSignalSpy between(m_window->manager(), &DeviceManager::searchEnded);
    QVERIFY(between.wait(HangMs));
    QVERIFY(stop->isEnabled());
    QVERIFY(action->isChecked());

    // Off, through the list's menu entry: the rows stay as they were, and
    // no search follows.
    action->trigger();
    QVERIFY(!button->isChecked());
    QCOMPARE(ResultRow::count(tree()), 3);
    QVERIFY(status(QStringLiteral("0000002A")).startsWith(QLatin1String("Moved from")));
    QCOMPARE(tree()->model()->columnCount(), int(ResultModel::LastHeardColumn) + 1);
    QVERIFY(m_window->findChild<QPushButton *>(QStringLiteral("pushSearch"))->isEnabled());
    QVERIFY(!m_window->manager()->isSearching());
    // Nothing is left to start one: an event loop's turn starts none.
    QCoreApplication::processEvents();
    QVERIFY(!m_window->manager()->isSearching());

    // The next search lists replies again.
    QSignalSpy ended(m_window->manager(), &DeviceManager::searchEnded);
    m_window->findChild<QPushButton *>(QStringLiteral("pushSearch"))->click();
    QVERIFY(ended.wait(HangMs));
    QCOMPARE(tree()->model()->columnCount(), int(ResultModel::ColumnCount));
    QVERIFY(ResultRow::count(tree()) > 3);
}

// Watching with a saved list compared starts from that list: the devices
// heard as saved are known ones, with no "New at"; the one not there, and
// one taken away after the first search, are gone after exactly the
// searches without them that the settings ask for.
void tst_WatchWindow::startsFromTheComparedList()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString saved = files.filePath(QStringLiteral("last-visit.csv"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("IP address,Name,Serial number,Firmware version,MAC address,Family\n"
               "10.71.1.103,\"Rack ,12\",SN42,1.07,,Torvane\n"
               "192.168.71.102,Amp-B2,NP0002,4.10,00-1A-2B-3C-4D-02,New protocol\n"
               "10.71.1.109,Stage-Left,OP-000101,3.00,00-80-A3-D1-EA-09,Old protocol\n");
    file.close();
    constexpr int missed = 3;
    Settings::instance()->setValue(QStringLiteral("Watch/missedSearches"), missed);

    QTRY_VERIFY_WITH_TIMEOUT(!m_window->manager()->isSearching(), HangMs);
    m_window->findChild<QPushButton *>(QStringLiteral("pushCompare"))->click();
    auto *dialog = m_window->findChild<QFileDialog *>(QStringLiteral("dialogCompareList"));
    QVERIFY(dialog && dialog->isVisible());
    dialog->setDirectory(files.path());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("last-visit.csv"));
    QTest::mouseClick(
        dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open),
        Qt::LeftButton);
    QTRY_VERIFY(m_window->findChild<QPushButton *>(QStringLiteral("pushClearComparison"))->isVisible());

    auto *events = m_window->findChild<QTreeWidget *>(QStringLiteral("treeEvents"));
    QVERIFY(events);
    const int eventsBefore = events->topLevelItemCount();
    // What the rows say at the end of each of the watch's searches; after
    // the first, before the next begins, the rack is taken away.
    const QStringList serials{QStringLiteral("SN42"), QStringLiteral("NP0002"), QStringLiteral("0000002A"),
                              QStringLiteral("OP-000101")};
    struct Seen
    {
        int rows = 0;
        QStringList status;
        QStringList lastHeard;
        QList<bool> grey;
    };
    QVector<Seen> seen;
    bool away = false;
    QPushButton *button = m_window->findChild<QPushButton *>(QStringLiteral("pushWatch"));
    button->click();
    QVERIFY(button->isChecked());
    // Connected after the watch's own: the rows are those of the search
    // just ended.
    const QMetaObject::Connection connection = connect(m_window->manager(), &DeviceManager::searchEnded, this, [&] {
        Seen now;
        now.rows = ResultRow::count(tree());
        for (const QString &serial : serials) {
            const ResultRow row = rowOfSerial(serial);
            now.status << status(serial);
            now.lastHeard << (row ? row.text(ResultModel::LastHeardColumn) : QStringLiteral("(no row)"));
            now.grey << isGrey(serial);
        }
        seen.append(now);
        if (seen.size() == 1)
            away = m_emulator.command(QStringLiteral("away 10.71.1.103"));
    });
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= missed + 1, HangMs);
    disconnect(connection);
    QVERIFY2(away, qPrintable(m_emulator.errors()));

    auto said = [&seen, &serials](int search) {
        QStringList out;
        for (int i = 0; i < serials.size(); ++i)
            out << serials.at(i) + QLatin1Char('=') + seen.at(search).status.at(i);
        return out.join(QStringLiteral(", ")).toUtf8();
    };
    // The first search: the saved devices heard as saved say nothing, the
    // one not saved is new, the one not there is listed and not yet gone.
    QCOMPARE(seen.at(0).rows, 4);
    QVERIFY2(seen.at(0).status.at(0).isEmpty() && seen.at(0).status.at(1).isEmpty(), said(0).constData());
    QVERIFY2(seen.at(0).status.at(2).startsWith(QLatin1String("New at ")), said(0).constData());
    QVERIFY2(seen.at(0).status.at(3).isEmpty() && !seen.at(0).grey.at(3), said(0).constData());
    QCOMPARE(seen.at(0).lastHeard.at(3), QString());
    for (int search = 1; search <= missed; ++search) {
        QCOMPARE(seen.at(search).rows, 4);
        QVERIFY2(seen.at(search).status.at(1).isEmpty() && !seen.at(search).grey.at(1), said(search).constData());
        QVERIFY2(seen.at(search).status.at(2).startsWith(QLatin1String("New at ")), said(search).constData());
    }
    // Never heard: gone at the end of the missed-th search, and not before.
    for (int search = 0; search < missed - 1; ++search)
        QVERIFY2(seen.at(search).status.at(3).isEmpty() && !seen.at(search).grey.at(3), said(search).constData());
    for (int search = missed - 1; search <= missed; ++search) {
        QVERIFY2(seen.at(search).status.at(3) == ListComparison::missingText() && seen.at(search).grey.at(3),
                 said(search).constData());
    }
    // Heard in the first search only: gone missed searches after it.
    for (int search = 0; search < missed; ++search)
        QVERIFY2(seen.at(search).status.at(0).isEmpty() && !seen.at(search).grey.at(0), said(search).constData());
    QCOMPARE(seen.at(missed).status.at(0), QStringLiteral("Gone since ") + seen.at(0).lastHeard.at(0));
    QVERIFY(seen.at(missed).grey.at(0));

    // The events: one for each of the three, none for the saved devices
    // heard as saved.
    QStringList told;
    for (int i = eventsBefore; i < events->topLevelItemCount(); ++i)
        told << events->topLevelItem(i)->text(1) + QLatin1Char(' ') + events->topLevelItem(i)->text(2);
    QCOMPARE(told.size(), 3);
    QVERIFY2(told.at(0).startsWith(QLatin1String("Hall (10.71.1.110) New at ")), qPrintable(told.join('\n')));
    QCOMPARE(told.at(1), QStringLiteral("Stage-Left (10.71.1.109) ") + ListComparison::missingText());
    QCOMPARE(told.at(2), QStringLiteral("Rack ,12 (10.71.1.103) Gone since ") + seen.at(0).lastHeard.at(0));

    QVERIFY2(m_emulator.command(QStringLiteral("back 10.71.1.103")), qPrintable(m_emulator.errors()));
    button->click();
    QVERIFY(!button->isChecked());
}

QTEST_MAIN(tst_WatchWindow)
#include "tst_watchwindow.moc"
