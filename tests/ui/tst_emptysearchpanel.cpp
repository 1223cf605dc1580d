/*
 * Checks what EmptySearchPanel tells a user whose search found no device, and that its button
 * opens the log folder. The text is read both from the label and from the static explanation(),
 * and the two must agree. The button's test takes the URL in place of the desktop and compares it
 * with the folder under m_dataHome and with the logger's own path.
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

namespace {
// Takes the desktop's requests to open a folder instead of a file manager.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // setUrlHandler() calls this by its name, so it has to stay a slot called open that takes one
    // URL.
    void open(const QUrl &url) { urls.append(url); }
};
} // namespace

class tst_EmptySearchPanel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namesEveryAdapterAndAddress();
    void noAdapter();
    void buttonOpensLogFolder();

private:
    DataHome m_dataHome;
};

void tst_EmptySearchPanel::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
}

void tst_EmptySearchPanel::namesEveryAdapterAndAddress()
{
    // lanA comes twice with lanB between, so its addresses share a line only when grouped by name;
    // joining neighbours alone would give three lines.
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
    for (const char *check : {"Firewall", "Cable", "subnet", "log"})
        QVERIFY2(text.contains(QLatin1String(check)), check);
    QVERIFY(panel.isVisible());
}

void tst_EmptySearchPanel::noAdapter()
{
    // With no network the text gives another reason and leaves out the list of adapters.
    const QString text = EmptySearchPanel::explanation({});
    QVERIFY(text.contains(QStringLiteral("no active network adapter has an IPv4 address")));
    QVERIFY(!text.contains(QStringLiteral("Searched from")));
}

void tst_EmptySearchPanel::buttonOpensLogFolder()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    EmptySearchPanel panel;
    panel.showFor({});
    auto *button = panel.findChild<QPushButton *>(QStringLiteral("pushLogFolder"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Open Log Folder"));
    QTest::mouseClick(button, Qt::LeftButton);
    // Done before the comparisons: a failing QCOMPARE returns at once, and the handler would
    // outlive catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toLocalFile(), m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow"));
    QCOMPARE(catcher.urls.first().toLocalFile() + QStringLiteral("/Skerrow.log"), Logger::getLogPath());
}

QTEST_MAIN(tst_EmptySearchPanel)
#include "tst_emptysearchpanel.moc"
