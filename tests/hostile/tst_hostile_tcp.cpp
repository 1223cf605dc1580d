#include "DataHome.h"
#include "ProcessMemory.h"
#include "ShownWindows.h"

#include "Emulator.h"
#include "NetLab.h"
#include "ResultRow.h"

#include "ui/MainWindow.h"
#include "services/Logger.h"
#include "families/ostreldevs/OstrelDevsSetupDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <memory>

namespace {

const char goodIp[] = "10.71.1.104";
const QString goodDialog = QStringLiteral("dialog ip=10.71.1.104 mask=255.255.255.0 gateway=10.71.1.1 auto=0");

const QString noAnswerToGet = QStringLiteral("box Error: Device did not respond to parameter request.");
const QString parseError = QStringLiteral("box Error: Invalid response from device (JSON parse error).");
const QString noAnswerToSet = QStringLiteral("box Error: Device failed to respond to parameter changes.");
const QString resetWhileReading = QStringLiteral("box Error: Connection error:The remote host closed the connection");
const QString resetWhileWriting = QStringLiteral("box Error: Connection error : The remote host closed the connection");
const QString appliedSuccess =
    QStringLiteral("box Settings Applied: <b>Device parameters updated, status: Success.</b>");
const QString appliedFailed = QStringLiteral("box Settings Applied: <b>Device parameters updated, status: Failed.</b>");

// The dialog a device that reports its defaults opens with.
QString dialogOf(const QString &ip)
{
    return QStringLiteral("dialog ip=%1 mask=255.255.255.0 gateway=10.71.1.1 auto=0").arg(ip);
}

} // namespace

// OstrelDevs devices that misbehave on their JSON-RPC port, driven through the
// real window: each request ends with the right outcome, and the next request
// is taken as usual.
class tst_HostileTcp final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void misbehavingDevice_data();
    void misbehavingDevice();
    void repeatedKeyStream_data();
    void repeatedKeyStream();

private:
    ResultRow rowOf(const QString &ip) const;
    // Selects the device's row and presses the settings button.
    void requestSettings(const QString &ip);
    OstrelDevsSetupDlg *visibleDialog() const;
    void press(QDialogButtonBox::StandardButton button);
    // Asks for the good device's settings until its dialog shows: a request
    // made while the misbehaving one is still outstanding is ignored.
    void requestGoodDevice();
    // Asks for the good device's settings, then compares all that was shown
    // with SHOWN followed by that device's dialog: empty when they agree.
    QString shownThenGoodDevice(const QStringList &shown);

    DataHome m_home;
    Emulator m_emulator;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ShownWindows> m_shown;
};

void tst_HostileTcp::initTestCase()
{
    NetLab::require();
    QVERIFY(m_home.isValid());
    Logger::init();

    // Every misbehaviour is limited to one method, so that a device that
    // misbehaves on config.set still opens its dialog.
    QVERIFY2(m_emulator.start({
                 "ostreldevs ip=10.71.1.104",
                 "ostreldevs ip=10.71.1.105 tcp=drip tcp_drip=1000 tcp_on=config.get",
                 "ostreldevs ip=10.71.1.106 tcp=silent tcp_on=config.get",
                 "ostreldevs ip=10.71.1.107 tcp=garbage tcp_size=134217728 tcp_on=config.get",
                 "ostreldevs ip=10.71.1.108 tcp=endless tcp_size=16777216 tcp_on=config.get",
                 "ostreldevs ip=10.71.1.109 tcp=bothids tcp_on=config.get inet_ipmode=1 inet_netmask=255.255.0.0 "
                 "inet_gateway=10.71.9.9",
                 "ostreldevs ip=10.71.1.110 tcp=resetmid tcp_split=20 tcp_pause=300 tcp_on=config.get",
                 "ostreldevs ip=10.71.1.111 tcp=twice tcp_on=config.get",
                 "ostreldevs ip=10.71.1.112 tcp=twice tcp_again=300 tcp_on=config.get",
                 "ostreldevs ip=10.71.1.113 tcp=wrongid tcp_on=config.get",
                 "ostreldevs ip=10.71.1.114 tcp=reset tcp_on=config.get",
                 "ostreldevs ip=10.71.1.115 tcp=drip tcp_drip=1000 tcp_on=config.set",
                 "ostreldevs ip=10.71.1.116 tcp=silent tcp_on=config.set",
                 "ostreldevs ip=10.71.1.117 tcp=garbage tcp_size=134217728 tcp_on=config.set",
                 "ostreldevs ip=10.71.1.118 tcp=endless tcp_size=16777216 tcp_on=config.set",
                 "ostreldevs ip=10.71.1.119 tcp=bothids tcp_on=config.set",
                 "ostreldevs ip=10.71.1.120 tcp=resetmid tcp_split=20 tcp_pause=300 tcp_on=config.set",
                 "ostreldevs ip=10.71.1.121 tcp=twice tcp_on=config.set",
                 "ostreldevs ip=10.71.1.122 tcp=twice tcp_again=300 tcp_on=config.set",
                 "ostreldevs ip=10.71.1.123 tcp=wrongid tcp_on=config.set",
                 // Streams for as long as the program reads.
                 "ostreldevs ip=10.71.1.124 tcp=repeatkeys tcp_size=1073741824 tcp_on=config.get",
                 "ostreldevs ip=10.71.1.125 tcp=repeatkeys tcp_size=1073741824 tcp_on=config.set",
             }),
             qPrintable(m_emulator.errors()));

    // The window searches at once; the rows stay when the search ends.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *search = m_window->findChild<QPushButton *>(QStringLiteral("pushSearch"));
    QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled(), 30000);
    for (int last = 104; last <= 125; ++last)
        QVERIFY2(rowOf(QStringLiteral("10.71.1.%1").arg(last)), qPrintable(QString::number(last)));
    m_shown = std::make_unique<ShownWindows>();
}

void tst_HostileTcp::cleanupTestCase()
{
    m_shown.reset();
    m_window.reset();
    m_emulator.stop();
}

void tst_HostileTcp::init()
{
    m_shown->clear();
}

ResultRow tst_HostileTcp::rowOf(const QString &ip) const
{
    return ResultRow::withAddress(ResultRow::list(m_window.get()), ip);
}

void tst_HostileTcp::requestSettings(const QString &ip)
{
    QTreeView *tree = ResultRow::list(m_window.get());
    const ResultRow row = rowOf(ip);
    QVERIFY(row);
    tree->setCurrentIndex(row.index());
    m_window->findChild<QPushButton *>(QStringLiteral("pushSetup"))->click();
}

OstrelDevsSetupDlg *tst_HostileTcp::visibleDialog() const
{
    const auto dialogs = m_window->findChildren<OstrelDevsSetupDlg *>();
    for (OstrelDevsSetupDlg *dialog : dialogs) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void tst_HostileTcp::press(QDialogButtonBox::StandardButton button)
{
    OstrelDevsSetupDlg *dialog = visibleDialog();
    QVERIFY(dialog);
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button)->click();
    QTRY_VERIFY(!visibleDialog());
}

void tst_HostileTcp::requestGoodDevice()
{
    QElapsedTimer clock;
    clock.start();
    while (!visibleDialog() && clock.elapsed() < 30000) {
        requestSettings(QString::fromLatin1(goodIp));
        for (int waited = 0; waited < 1500 && !visibleDialog(); waited += 10)
            QTest::qWait(10);
    }
    QVERIFY2(visibleDialog(), "a new request is not taken");
    press(QDialogButtonBox::Cancel);
}

QString tst_HostileTcp::shownThenGoodDevice(const QStringList &shown)
{
    requestGoodDevice();
    const QStringList expected = shown + QStringList{goodDialog};
    if (m_shown->seen() == expected)
        return {};
    return QStringLiteral("\n  shown:    %1\n  expected: %2")
        .arg(m_shown->seen().join(QStringLiteral(" / ")), expected.join(QStringLiteral(" / ")));
}

void tst_HostileTcp::misbehavingDevice_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("pressOk");
    // Everything the request shows, in order; the good device's dialog of
    // the next request follows.
    QTest::addColumn<QStringList>("shown");

    const QString ip105 = QStringLiteral("10.71.1.105");
    // The device answers, but never with a whole JSON text.
    QTest::addRow("get: one byte a second") << ip105 << false << QStringList{parseError};
    QTest::addRow("get: accepts, never answers") << "10.71.1.106" << false << QStringList{noAnswerToGet};
    QTest::addRow("get: 128 MiB of random bytes") << "10.71.1.107" << false << QStringList{parseError};
    QTest::addRow("get: reply with its id that never ends") << "10.71.1.108" << false << QStringList{parseError};
    QTest::addRow("get: both ids in one batch")
        << "10.71.1.109" << false << QStringList{"dialog ip=10.71.1.109 mask=255.255.0.0 gateway=10.71.9.9 auto=1"};
    QTest::addRow("get: reset mid-reply") << "10.71.1.110" << false << QStringList{resetWhileReading};
    QTest::addRow("get: answers twice at once") << "10.71.1.111" << false << QStringList{dialogOf("10.71.1.111")};
    QTest::addRow("get: answers again 300 ms later") << "10.71.1.112" << false << QStringList{dialogOf("10.71.1.112")};
    QTest::addRow("get: answers with the config.set id") << "10.71.1.113" << false << QStringList{noAnswerToGet};
    QTest::addRow("get: reset on the request") << "10.71.1.114" << false << QStringList{resetWhileReading};

    QTest::addRow("set: one byte a second")
        << "10.71.1.115" << true << QStringList{dialogOf("10.71.1.115"), parseError};
    QTest::addRow("set: accepts, never answers")
        << "10.71.1.116" << true << QStringList{dialogOf("10.71.1.116"), noAnswerToSet};
    QTest::addRow("set: 128 MiB of random bytes")
        << "10.71.1.117" << true << QStringList{dialogOf("10.71.1.117"), parseError};
    // The reply holds the id but is no JSON text: the device's verdict is
    // unknown, so the status is Failed.
    QTest::addRow("set: reply with its id that never ends")
        << "10.71.1.118" << true << QStringList{dialogOf("10.71.1.118"), appliedFailed};
    QTest::addRow("set: both ids in one batch")
        << "10.71.1.119" << true << QStringList{dialogOf("10.71.1.119"), appliedSuccess};
    QTest::addRow("set: reset mid-reply")
        << "10.71.1.120" << true << QStringList{dialogOf("10.71.1.120"), resetWhileWriting};
    QTest::addRow("set: answers twice at once")
        << "10.71.1.121" << true << QStringList{dialogOf("10.71.1.121"), appliedSuccess};
    QTest::addRow("set: answers again 300 ms later")
        << "10.71.1.122" << true << QStringList{dialogOf("10.71.1.122"), appliedSuccess};
    QTest::addRow("set: answers with the config.get id")
        << "10.71.1.123" << true << QStringList{dialogOf("10.71.1.123"), noAnswerToSet};
}

void tst_HostileTcp::misbehavingDevice()
{
    QFETCH(QString, ip);
    QFETCH(bool, pressOk);
    QFETCH(QStringList, shown);

    ProcessMemory::resetPeak();
    const qint64 rssBefore = ProcessMemory::residentKiB();
    QElapsedTimer clock;
    clock.start();

    requestSettings(ip);
    if (pressOk) {
        QTRY_VERIFY_WITH_TIMEOUT(visibleDialog(), 10000);
        press(QDialogButtonBox::Ok);
    }
    // What the request shows, if anything, shows before the next request is
    // taken; nothing else may follow it.
    QTRY_VERIFY_WITH_TIMEOUT(m_shown->seen().size() >= shown.size(), 15000);
    const qint64 outcomeMs = clock.elapsed();
    if (visibleDialog())
        press(QDialogButtonBox::Cancel);

    const qint64 peakKiB = ProcessMemory::peakResidentKiB();
    const qint64 rssAfter = ProcessMemory::residentKiB();
    std::printf("%s: outcome after %lld ms; RSS %lld KiB before, %lld KiB after, peak %lld KiB (+%lld KiB)\n",
                QTest::currentDataTag(), static_cast<long long>(outcomeMs), static_cast<long long>(rssBefore),
                static_cast<long long>(rssAfter), static_cast<long long>(peakKiB),
                static_cast<long long>(peakKiB - rssBefore));
    std::fflush(stdout);

    const QString difference = shownThenGoodDevice(shown);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // What the device streamed did not pile up here: a request reads 8 KiB
    // at most.
    for (const QString &line : m_emulator.outputStartingWith(QStringLiteral("tcp %1 streamed").arg(ip))) {
        std::printf("  emulator: %s\n", qPrintable(line));
        std::fflush(stdout);
    }
    QVERIFY2(peakKiB - rssBefore < 48 * 1024, qPrintable(QString::number(peakKiB - rssBefore)));

    // A device's answer never makes the program write or reboot it on its
    // own: config.set and reboot only follow a confirmed dialog. The emulator
    // may still be busy streaming when the outcome shows, so an expected
    // request is awaited in its output.
    const auto requests = [&](const char *method) {
        return m_emulator.outputStartingWith(QStringLiteral("tcp %1 %2").arg(ip, QLatin1String(method))).size();
    };
    const bool applied = shown.contains(appliedSuccess) || shown.contains(appliedFailed);
    if (pressOk)
        QTRY_VERIFY_WITH_TIMEOUT(requests("config.set") >= 1, 30000);
    if (applied)
        QTRY_VERIFY_WITH_TIMEOUT(requests("reboot") >= 1, 30000);
    QCOMPARE(requests("config.set"), pressOk ? 1 : 0);
    QCOMPARE(requests("reboot"), applied ? 1 : 0);
}

void tst_HostileTcp::repeatedKeyStream_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<QStringList>("shown");

    // The device answers with whole JSON texts that repeat one key with an
    // object value, as fast as the program reads, until the connection ends.
    QTest::addRow("get") << "10.71.1.124" << false << QStringList{parseError};
    QTest::addRow("set") << "10.71.1.125" << true << QStringList{dialogOf("10.71.1.125"), parseError};
}

void tst_HostileTcp::repeatedKeyStream()
{
    QFETCH(QString, ip);
    QFETCH(bool, pressOk);
    QFETCH(QStringList, shown);

    const QString streamed = QStringLiteral("tcp %1 streamed").arg(ip);
    const int streamsBefore = m_emulator.outputStartingWith(streamed).size();
    ProcessMemory::resetPeak();
    const qint64 rssBefore = ProcessMemory::residentKiB();

    requestSettings(ip);
    if (pressOk) {
        QTRY_VERIFY_WITH_TIMEOUT(visibleDialog(), 10000);
        press(QDialogButtonBox::Ok);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_shown->seen().size() >= shown.size(), 15000);
    // The emulator tells what it sent once the program has ended the
    // connection.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.outputStartingWith(streamed).size() > streamsBefore, 15000);
    const qint64 rssAfter = ProcessMemory::residentKiB();
    const qint64 peakKiB = ProcessMemory::peakResidentKiB();
    const QString line = m_emulator.outputStartingWith(streamed).constLast();
    const QRegularExpressionMatch sent = QRegularExpression(QStringLiteral(" sent=(\\d+) ")).match(line);
    QVERIFY2(sent.hasMatch(), qPrintable(line));
    const qint64 sentKiB = sent.captured(1).toLongLong() / 1024;
    std::printf("%s: device sent %lld KiB; RSS %lld KiB before, %lld KiB after (%+lld KiB), "
                "peak %lld KiB (%+lld KiB)\n",
                QTest::currentDataTag(), static_cast<long long>(sentKiB), static_cast<long long>(rssBefore),
                static_cast<long long>(rssAfter), static_cast<long long>(rssAfter - rssBefore),
                static_cast<long long>(peakKiB), static_cast<long long>(peakKiB - rssBefore));
    std::fflush(stdout);

    const QString difference = shownThenGoodDevice(shown);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // What the device sent left nothing behind: a parser that keeps the
    // values of repeated keys grows by about twelve times what it is sent.
    // Showing the outcome costs memory of its own, the first box above all
    // (about 2 MiB, more under AddressSanitizer's quarantine).
    constexpr qint64 outcomeKiB = 8 * 1024;
    QVERIFY2(
        peakKiB - rssBefore < sentKiB / 4 + outcomeKiB,
        qPrintable(QStringLiteral("grew by %1 KiB at the peak for %2 KiB sent").arg(peakKiB - rssBefore).arg(sentKiB)));
    QCOMPARE(m_emulator.outputStartingWith(QStringLiteral("tcp %1 reboot").arg(ip)).size(), 0);
}

QTEST_MAIN(tst_HostileTcp)
#include "tst_hostile_tcp.moc"
