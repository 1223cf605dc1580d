/*
 * Checks the text an empty search shows the user: the adapters searched from, what came of each
 * search range, and the advice that follows. Most checks call EmptySearchPanel::explanation
 * directly with made-up networks and range outcomes, so no search has to run. Others build a
 * panel, call showFor and compare its label with what explanation returns for the same arguments,
 * which ties the widget to the text tested elsewhere. The last test clicks the panel's button and
 * catches the URL that would have opened a file manager.
 */
#include "ui/EmptySearchPanel.h"
#include "services/Logger.h"
#include "DataHome.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

// QtTest keeps column values by their meta type, so addColumn and QFETCH need this declaration. It
// must stand outside any namespace and ahead of their use.
Q_DECLARE_METATYPE(DeviceManager::RangeOutcome)

namespace {
// The three address counts are given separately because together they decide the wording of a
// range's line: 254, 0, 0 reads as fully probed, 0, 0, 254 as having no route.
DeviceManager::RangeOutcome range(const QString &text, quint32 probed, quint32 local, quint32 withoutRoute,
                                  int replies = 0)
{
    DeviceManager::RangeOutcome outcome;
    outcome.text = text;
    outcome.probed = probed;
    outcome.local = local;
    outcome.withoutRoute = withoutRoute;
    outcome.replies = replies;
    // A range with no address probed has no sweep time, so it gets -1 rather than 0. The row with
    // 254 probed gets 500, the one without a route -1.
    outcome.sweptMs = probed > 0 ? 500 : -1;
    return outcome;
}

QList<LocalNetworks::Network> labNetworks()
{
    return {{QStringLiteral("lanA"), QHostAddress(QStringLiteral("10.71.1.1")), 24},
            {QStringLiteral("lanB"), QHostAddress(QStringLiteral("192.168.71.1")), 24}};
}

// Takes the desktop's requests to open a folder instead of a file manager.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // Has to remain a slot taking one QUrl: setUrlHandler is given its name as a string and finds
    // it through the meta object, so the compiler would not notice a rename.
    void open(const QUrl &url) { urls.append(url); }
};
} // namespace

// QtTest runs the private slots in the order declared, initTestCase first, and runs listsEachRange
// once for each row of its _data function.
class tst_EmptySearchPanel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namesEveryAdapterAndAddress();
    void noAdapter();
    void listsEachRange_data();
    void listsEachRange();
    void adviceForRoutedNetworks();
    void buttonOpensLogFolder();

private:
    // Built with the test object, hence before initTestCase, and kept until the last test, which
    // expects the log folder below its path.
    DataHome m_dataHome;
};

void tst_EmptySearchPanel::initTestCase()
{
    // A failure here makes QtTest skip all the tests that follow.
    QVERIFY(m_dataHome.isValid());
}

void tst_EmptySearchPanel::namesEveryAdapterAndAddress()
{
    // lanA comes twice with lanB in between, so the text has to group by adapter name and not
    // merely join neighbours.
    const QList<LocalNetworks::Network> networks{
        {QStringLiteral("lanA"), QHostAddress(QStringLiteral("10.71.1.1")), 24},
        {QStringLiteral("lanB"), QHostAddress(QStringLiteral("192.168.71.1")), 24},
        {QStringLiteral("lanA"), QHostAddress(QStringLiteral("10.71.2.1")), 16}};
    EmptySearchPanel panel;
    panel.showFor(networks);
    const QString text = panel.findChild<QLabel *>(QStringLiteral("labelEmptySearch"))->text();
    QCOMPARE(text, EmptySearchPanel::explanation(networks));
    QVERIFY(text.startsWith(QStringLiteral("No device answered within 8 seconds.")));
    // One line per adapter, in the order they came, with all its addresses.
    QVERIFY2(text.contains(QStringLiteral("    lanA: 10.71.1.1/24, 10.71.2.1/16\n    lanB: 192.168.71.1/24\n")),
             qPrintable(text));
    // Only key words are looked for, so the advice can be reworded freely; the second argument
    // names the missing word on failure.
    for (const char *check : {"Firewall", "Cable", "subnet", "log"})
        QVERIFY2(text.contains(QLatin1String(check)), check);
    QVERIFY(panel.isVisible());
}

void tst_EmptySearchPanel::noAdapter()
{
    const QString text = EmptySearchPanel::explanation({});
    QVERIFY(text.contains(QStringLiteral("no active network adapter has an IPv4 address")));
    QVERIFY(!text.contains(QStringLiteral("Searched from")));
}

void tst_EmptySearchPanel::listsEachRange_data()
{
    QTest::addColumn<DeviceManager::RangeOutcome>("outcome");
    QTest::addColumn<QString>("line");

    QTest::newRow("probed") << range("10.73.1.0/24", 254, 0, 0)
                            << "    10.73.1.0/24: 254 addresses probed, 0 replies\n";
    // A count of 1 takes the singular, "1 address" and "1 reply", while 0 takes the plural, as in
    // the row above.
    QTest::newRow("one address, one reply")
        << range("10.73.1.7", 1, 0, 0, 1) << "    10.73.1.7: 1 address probed, 1 reply\n";
    QTest::newRow("no route") << range("10.99.0.0/24", 0, 0, 254)
                              << "    10.99.0.0/24: no route from this PC, not searched\n";
    // With some addresses probed, the other non-zero counts are appended to the line; with none
    // probed, as in the rows on either side, the reason replaces the counts.
    QTest::newRow("in part on the PC's networks, in part without a route")
        << range("10.71.0.0/22", 254, 254, 512)
        << "    10.71.0.0/22: 254 addresses probed, 0 replies, 254 on this PC's own networks (asked by broadcast), "
           "512 without a route (not searched)\n";
    QTest::newRow("wholly on the PC's networks")
        << range("10.71.1.0/24", 0, 254, 0) << "    10.71.1.0/24: on this PC's own networks, asked by broadcast\n";
}

// After the adapters, each range with what came of it.
void tst_EmptySearchPanel::listsEachRange()
{
    QFETCH(DeviceManager::RangeOutcome, outcome);
    QFETCH(QString, line);
    // A fixed range goes first, so the check also covers the order of ranges and that the row's
    // line directly follows another.
    const QString text = EmptySearchPanel::explanation(labNetworks(), {range("10.72.0.0/24", 254, 0, 0), outcome});
    QVERIFY2(text.contains(QStringLiteral("    lanB: 192.168.71.1/24\n"
                                          "Search ranges, probed address by address:\n"
                                          "    10.72.0.0/24: 254 addresses probed, 0 replies\n")
                           + line + QStringLiteral("\nCheck:\n")),
             qPrintable(text));

    // Without a network of the PC's own, the ranges are still named.
    const QString alone = EmptySearchPanel::explanation({}, {outcome});
    // Here the range lines end the text: no check list follows them.
    QVERIFY(alone.startsWith(QStringLiteral("No device answered: no active network adapter")));
    QVERIFY2(alone.endsWith(QStringLiteral("Search ranges, probed address by address:\n") + line), qPrintable(alone));
}

void tst_EmptySearchPanel::adviceForRoutedNetworks()
{
    const QString ports = QStringLiteral(
        "- Routed networks: a firewall between this PC and the devices must let through UDP to ports 30718, 51455, "
        "10001 and 23 and their replies, and for settings TCP to port 2353 and UDP to port 10000.");
    // With ranges searched, what a router or firewall on the way must pass.
    const QString routed = EmptySearchPanel::explanation(labNetworks(), {range("10.73.1.0/24", 254, 0, 0)}, 11500);
    QVERIFY2(routed.contains(ports), qPrintable(routed));
    QVERIFY(routed.contains(QStringLiteral("behind a router, only the search ranges are searched")));
    // A sweep made the search longer than usual; the panel says how long.
    QVERIFY(routed.startsWith(QStringLiteral("No device answered within 11.5 seconds.")));
    QVERIFY(routed.endsWith(QStringLiteral("The log lists every probe sent.")));

    // Without ranges, where to name a network behind a router.
    const QString plain = EmptySearchPanel::explanation(labNetworks());
    QVERIFY(!plain.contains(QStringLiteral("Routed networks")));
    QVERIFY(!plain.contains(QStringLiteral("Search ranges, probed")));
    QVERIFY2(plain.contains(QStringLiteral("A device behind a router is found by naming its network in Search Ranges "
                                           "(Ctrl+R).")),
             qPrintable(plain));

    // The panel shows what it is given.
    EmptySearchPanel panel;
    // Same arguments as for routed above, so the label must match it exactly, duration included.
    panel.showFor(labNetworks(), {range("10.73.1.0/24", 254, 0, 0)}, 11500);
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("labelEmptySearch"))->text(), routed);
}

void tst_EmptySearchPanel::buttonOpensLogFolder()
{
    UrlCatcher catcher;
    // Sends file URLs to the catcher for the whole process, until unsetUrlHandler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    EmptySearchPanel panel;
    panel.showFor({});
    auto *button = panel.findChild<QPushButton *>(QStringLiteral("pushLogFolder"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Open Log Folder"));
    QTest::mouseClick(button, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The count comes first because a failed QCOMPARE leaves the function, so first() is not
    // reached on an empty list.
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toLocalFile(), m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow"));
    QCOMPARE(catcher.urls.first().toLocalFile() + QStringLiteral("/Skerrow.log"), Logger::getLogPath());
}

// The panel is a widget and needs the QApplication this macro creates. The .moc include below it
// supplies the meta-object code for the Q_OBJECT classes defined in this source.
QTEST_MAIN(tst_EmptySearchPanel)
#include "tst_emptysearchpanel.moc"
