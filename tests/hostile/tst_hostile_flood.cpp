#include "DataHome.h"
#include "ProcessMemory.h"
#include "StallMeter.h"

#include "Emulator.h"
#include "NetLab.h"
#include "ResultRow.h"

#include "ui/MainWindow.h"
#include "services/Logger.h"
#include "model/BaseDeviceInfo.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <memory>

namespace {

// Every device floods each probe of its family with this many datagrams and
// sprays as many at the program's other sockets, over three seconds of the
// eight-second search.
const char flood[] = "flood=3000 spray=3000 flood_ms=3000";

QString key(const BaseDeviceInfo &i)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(QString::number(i.deviceType), i.ipAddress, i.name, i.serialNumber, i.firmwareVersion, i.macAddress);
}

QString key(int type, const char *ip, const QString &name, const QString &serial, const char *firmware, const char *mac)
{
    BaseDeviceInfo i;
    i.deviceType = type;
    i.ipAddress = QString::fromLatin1(ip);
    i.name = name;
    i.serialNumber = serial;
    i.firmwareVersion = QString::fromLatin1(firmware);
    i.macAddress = QString::fromLatin1(mac);
    return key(i);
}

// Old-protocol texts keep the zero bytes of their fixed-size fields.
QString padded(const char *text, int size)
{
    return QString::fromUtf8(QByteArray(text).leftJustified(size, '\0').constData(), size);
}

// Datagrams the PC's UDP sockets could not take (full receive buffers), from
// this namespace's counters.
qint64 udpInErrors()
{
    QFile file(QStringLiteral("/proc/net/snmp"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith("Udp:") || !lines.at(i + 1).startsWith("Udp:"))
            continue;
        const QList<QByteArray> names = lines.at(i).simplified().split(' ');
        const QList<QByteArray> values = lines.at(i + 1).simplified().split(' ');
        return values.value(names.indexOf("InErrors")).toLongLong();
    }
    return -1;
}

// Packets the kernel dropped before any socket saw them: a veth hands each one
// to the receiving CPU's backlog queue, which drops what does not fit. The
// counters are the machine's (second column, per CPU, hexadecimal).
qint64 backlogDrops()
{
    QFile file(QStringLiteral("/proc/net/softnet_stat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    qint64 dropped = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() > 1)
            dropped += columns.at(1).toLongLong(nullptr, 16);
    }
    return dropped;
}

qint64 kernelDrops()
{
    return udpInErrors() + backlogDrops();
}

} // namespace

// A flood of valid and invalid datagrams during a search, against the real
// window: the devices are listed with their records, nothing else is, every
// valid reply that reached the program is listed, and the program stays
// usable. The searches that check what is listed run until the test stops
// them, once every flood has ended and the program has caught up, so that how
// fast this machine reads does not decide what a search finds; a short search
// then ends by itself while the floods still run.
class tst_HostileFlood final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void floodDuringSearch();

private:
    // Waits until every flood of the search whose emulator lines begin at
    // OUTPUTFROM has ended and the window lists every valid reply that reached
    // the program, then checks the rows and stops the search.
    void checkSearch(int outputFrom, qint64 errorsBefore, int round);
    int floodsEnded(int outputFrom) const;
    int foundInLog() const;
    bool idle() const;
    void stopAndCheckIdle();

    DataHome m_home;
    Emulator m_emulator;
    std::unique_ptr<MainWindow> m_window;
    QMap<QString, QString> m_expected; // device address -> its record
    int m_rows = 0; // rows listed by the searches checked before this one
};

void tst_HostileFlood::initTestCase()
{
    NetLab::require();
    QVERIFY(m_home.isValid());
    Logger::init();

    const QString f = QString::fromLatin1(flood);
    QVERIFY2(
        m_emulator.start({
            "old ip=10.71.1.101 serial=OLD-F name=Flooder mac=00-80-A3-00-00-01 firmware=3.00 " + f,
            "new ip=10.71.1.102 serial=NEW-F name1=Flooder name2=F1 mac=00-1A-2B-00-00-02 firmware=12.34 " + f,
            "torvane ip=10.71.1.103 f0=x name1=Flooder name2=T serial=TV-F firmware=1.07 " + f,
            "ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-00-04 firmware=2.a fwformat=1 name=Flooder " + f,
            "old ip=192.168.71.101 serial=OLD-Q name=Quiet mac=00-80-A3-00-00-11 firmware=1.00",
            "new ip=192.168.71.102 serial=NEW-Q name1=Quiet name2=Q mac=00-1A-2B-00-00-12 firmware=1.00",
            "torvane ip=192.168.71.103 f0=x name1=Quiet name2=Q serial=TV-Q firmware=2.00",
            "ostreldevs ip=192.168.71.104 serial=0x2B mac=00-50-C2-00-00-14 firmware=131082 fwformat=0 name=Quiet",
        }),
        qPrintable(m_emulator.errors()));

    m_expected = {
        {"10.71.1.101", key(0, "10.71.1.101", padded("Flooder", 14), padded("OLD-F", 16), "3.00", "00-80-A3-00-00-01")},
        {"10.71.1.102", key(1, "10.71.1.102", "Flooder-F1", "NEW-F", "12.34", "00-1A-2B-00-00-02")},
        {"10.71.1.103", key(2, "10.71.1.103", "Flooder ,T", "TV-F", "1.07", "")},
        {"10.71.1.104", key(3, "10.71.1.104", "Flooder", "0000002A", "2.a", "00-50-C2-00-00-04")},
        {"192.168.71.101",
         key(0, "192.168.71.101", padded("Quiet", 14), padded("OLD-Q", 16), "1.00", "00-80-A3-00-00-11")},
        {"192.168.71.102", key(1, "192.168.71.102", "Quiet-Q", "NEW-Q", "1.00", "00-1A-2B-00-00-12")},
        {"192.168.71.103", key(2, "192.168.71.103", "Quiet ,Q", "TV-Q", "2.00", "")},
        {"192.168.71.104", key(3, "192.168.71.104", "Quiet", "0000002B", "131082", "00-50-C2-00-00-14")},
    };
}

void tst_HostileFlood::cleanupTestCase()
{
    m_window.reset();
    m_emulator.stop();
}

int tst_HostileFlood::floodsEnded(int outputFrom) const
{
    return m_emulator.output().mid(outputFrom).filter(QRegularExpression(QStringLiteral("^flood "))).size();
}

int tst_HostileFlood::foundInLog() const
{
    QFile log(m_home.path() + QStringLiteral("/Ostrel Engineering/Skerrow/Skerrow.log"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    int found = 0;
    for (const QByteArray &line : log.readAll().split('\n'))
        found += line.mid(29).startsWith("Found ") ? 1 : 0;
    return found;
}

bool tst_HostileFlood::idle() const
{
    return m_window->findChild<QPushButton *>(QStringLiteral("pushSearch"))->isEnabled()
        && !m_window->findChild<QPushButton *>(QStringLiteral("pushStop"))->isEnabled()
        && m_window->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isHidden();
}

void tst_HostileFlood::stopAndCheckIdle()
{
    m_window->findChild<QPushButton *>(QStringLiteral("pushStop"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
}

void tst_HostileFlood::floodDuringSearch()
{
    // Far longer than any machine needs to read the floods: the test stops
    // these searches itself.
    const int untilStopped = 30 * 60 * 1000;
    StallMeter stalls;
    qint64 errorsBefore = kernelDrops();
    int outputFrom = m_emulator.output().size();
    const qint64 rssBefore = ProcessMemory::residentKiB();

    // The window starts its first search as it is built.
    m_window = std::make_unique<MainWindow>(nullptr, untilStopped);
    m_window->show();
    // From the first turn of the event loop on: no reply is read before.
    stalls.start();
    QVERIFY(!idle());
    checkSearch(outputFrom, errorsBefore, 1);
    stalls.stop();
    std::printf("search 1: longest gap between 10 ms ticks of the GUI thread: %lld ms (%d ticks)\n",
                static_cast<long long>(stalls.longestGapMs()), stalls.ticks());
    if (QTest::currentTestFailed())
        return;
    stopAndCheckIdle();
    const int listed = ResultRow::count(ResultRow::list(m_window.get()));

    // The program takes the next search as usual.
    errorsBefore = kernelDrops();
    outputFrom = m_emulator.output().size();
    stalls.start();
    m_window->findChild<QPushButton *>(QStringLiteral("pushSearch"))->click();
    QVERIFY(!idle());
    checkSearch(outputFrom, errorsBefore, 2);
    stalls.stop();
    std::printf("search 2: longest gap between 10 ms ticks of the GUI thread: %lld ms (%d ticks)\n",
                static_cast<long long>(stalls.longestGapMs()), stalls.ticks());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(listed > 0, "the first search listed rows");
    stopAndCheckIdle();

    std::printf("RSS %lld KiB before the first search, %lld KiB after the second\n", static_cast<long long>(rssBefore),
                static_cast<long long>(ProcessMemory::residentKiB()));
    std::fflush(stdout);

    // A search of a quarter of the floods' length ends by itself while they
    // still run, and lists nothing but the devices.
    outputFrom = m_emulator.output().size();
    m_window = std::make_unique<MainWindow>(nullptr, 750);
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
    QTreeView *tree = ResultRow::list(m_window.get());
    for (int i = 0; i < ResultRow::count(tree); ++i) {
        const auto record = ResultRow::at(tree, i).record();
        QVERIFY2(m_expected.value(record.ipAddress) == key(record), qPrintable(key(record).toHtmlEscaped()));
    }
    // The emulator goes quiet before the lab is taken down.
    QTRY_COMPARE_WITH_TIMEOUT(floodsEnded(outputFrom), 8, 60000);
}

void tst_HostileFlood::checkSearch(int outputFrom, qint64 errorsBefore, int round)
{
    // A lanA device hears each family's probe from both of the PC's lanA
    // addresses; one flood each.
    QTRY_COMPARE_WITH_TIMEOUT(floodsEnded(outputFrom), 8, 120000);

    // Valid replies sent to the program: the ordinary ones and those inside
    // the floods.
    QMap<QString, int> validSent;
    static const QRegularExpression reply(QStringLiteral("^reply (old-info|new|torvane|ostreldevs) (\\S+) "));
    static const QRegularExpression floodLine(
        QStringLiteral("^flood (\\S+) .* datagrams=(\\d+) valid=(\\d+) failed=(\\d+) sprayed=(\\d+) largest=(\\d+)"));
    qint64 datagrams = 0;
    qint64 sprayed = 0;
    qint64 failed = 0;
    int largest = 0;
    for (const QString &line : m_emulator.output().mid(outputFrom)) {
        const QRegularExpressionMatch r = reply.match(line);
        if (r.hasMatch())
            ++validSent[r.captured(2)];
        const QRegularExpressionMatch f = floodLine.match(line);
        if (f.hasMatch()) {
            validSent[f.captured(1)] += f.captured(3).toInt();
            datagrams += f.captured(2).toLongLong();
            failed += f.captured(4).toLongLong();
            sprayed += f.captured(5).toLongLong();
            largest = qMax(largest, f.captured(6).toInt());
        }
    }

    QTreeView *tree = ResultRow::list(m_window.get());
    QMap<QString, int> rows;
    qint64 lost = 0;
    qint64 missing = 0;
    // Nothing is sent any more; the program catches up with what it received.
    // It has when every record its workers logged is listed and every valid
    // reply is either listed or among the datagrams the kernel dropped for a
    // full socket buffer or backlog. A reply lost on the way never lets this
    // come true.
    const auto caughtUp = [&] {
        rows.clear();
        for (int i = 0; i < ResultRow::count(tree); ++i)
            ++rows[ResultRow::at(tree, i).record().ipAddress];
        lost = kernelDrops() - errorsBefore;
        missing = 0;
        bool everyDevice = true;
        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
            everyDevice = everyDevice && rows.value(it.key()) >= 1;
            missing += validSent.value(it.key()) - rows.value(it.key());
        }
        return everyDevice && missing <= lost && foundInLog() == m_rows + ResultRow::count(tree);
    };
    if (!QTest::qWaitFor(caughtUp, 120000)) {
        QStringList counts;
        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it)
            counts << QStringLiteral("%1: %2 of %3")
                          .arg(it.key())
                          .arg(rows.value(it.key()))
                          .arg(validSent.value(it.key()));
        QFAIL(qPrintable(QStringLiteral("search %1 never caught up: %2 valid replies not listed, %3 dropped by the "
                                        "kernel, %4 records logged, %5 listed; rows per device: %6")
                             .arg(round)
                             .arg(missing)
                             .arg(lost)
                             .arg(foundInLog())
                             .arg(m_rows + ResultRow::count(tree))
                             .arg(counts.join(QStringLiteral(", ")))));
    }

    for (int i = 0; i < ResultRow::count(tree); ++i) {
        const ResultRow item = ResultRow::at(tree, i);
        const auto record = item.record();
        // No garbage row: every row is one of the devices, whole.
        QVERIFY2(m_expected.value(record.ipAddress) == key(record), qPrintable(key(record).toHtmlEscaped()));
        const QStringList texts{record.ipAddress, record.name, record.serialNumber, record.firmwareVersion,
                                record.macAddress};
        // Shown as sent, the zero padding of fixed fields left out.
        for (int column = 0; column < texts.size(); ++column)
            QCOMPARE(item.text(column), QString(texts.at(column)).remove(QChar(0)));
    }
    for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it)
        QVERIFY2(rows.value(it.key()) <= validSent.value(it.key()), qPrintable(it.key()));

    std::printf("search %d: %lld flood datagrams to the probing sockets (%lld refused by the sender), %lld sprayed "
                "at the other sockets, largest %d bytes; %d rows; %lld valid replies not listed, %lld datagrams "
                "the kernel dropped\n",
                round, static_cast<long long>(datagrams), static_cast<long long>(failed),
                static_cast<long long>(sprayed), largest, ResultRow::count(tree), static_cast<long long>(missing),
                static_cast<long long>(lost));
    std::fflush(stdout);
    m_rows += ResultRow::count(tree);
    QCOMPARE(largest, 65507);
}

QTEST_MAIN(tst_HostileFlood)
#include "tst_hostile_flood.moc"
