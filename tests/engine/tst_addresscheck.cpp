/*
 * Checks the verdict on an address at two levels. Made-up evidence goes straight into the judging
 * function, while real addresses of the lab are checked by a helper program run without
 * privileges. The setup runs that helper twice, with ping allowed and then forbidden, and keeps
 * the outcomes by index; the lab tests merely compare what was kept, so their rows must stay in
 * the order of the addresses given. The last two tests drive a check inside the test's own
 * process, for an empty batch and for deletion halfway.
 */
#include "Emulator.h"
#include "NamespaceThread.h"
#include "NetLab.h"

#include "engine/AddressCheck.h"
#include "model/DeviceTypes.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

// The address check: its verdict on each kind of evidence, and the check
// itself against real hosts of the lab (netlab.sh --hosts), run as an
// unprivileged user the way a user runs the program.
class TestAddressCheck final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls initTestCase before the rows of the first test are built, and cleanupTestCase
    // at the end even when the setup failed. A slot named with _data fills the rows of the slot it
    // is named after.
    void initTestCase();
    void cleanupTestCase();
    void judge_data();
    void judge();
    void lab_data();
    void lab();
    void pingNotAllowed_data();
    void pingNotAllowed();
    void emptyBatchFinishes();
    void destroyedWhileAsking();

private:
    // One "checked" line of the helper, taken apart. An address the helper printed no line for
    // keeps three empty strings, and an empty use matches none of the expected words, so its row
    // fails.
    struct Seen
    {
        QString use;
        QString mac;
        QString text;
    };
    // Runs the check as nobody on ARGS; the outcomes by index.
    QVector<Seen> runUnprivileged(const QStringList &args);
    static void setPingGroups(const QByteArray &range);

    Emulator m_emulator;
    NamespaceThread *m_hostThread = nullptr;
    // Lives in m_hostThread's namespace, so it is both made and deleted by a function run inside
    // that thread.
    QTcpServer *m_listener = nullptr;
    // In capitals with hyphens, the spelling the outcome texts use.
    QString m_hostMac;
    // Outcomes with ping allowed, at the same indexes as labRows().
    QVector<Seen> m_allowed;
    // Outcomes with ping forbidden, for the two addresses initTestCase() gives to the second run.
    QVector<Seen> m_notAllowed;
};

namespace {
// The rows of labRows() depend on these serials, addresses and the MAC: change them together.
const QStringList LabDevices{
    QStringLiteral("torvane ip=10.73.3.40 f0=TV name1=Floor3 name2=12 serial=TV7303 firmware=1.07"),
    QStringLiteral("old ip=10.73.1.20 serial=OP-7301 name=Floor1-Rack firmware=3.00 mac=00-80-A3-D1-73-01"),
};

// Whichever of its refusals comes first names the port.
const QString AnyPortOf30 = QStringLiteral("10.73.9.30 answers on TCP port (80|443|22): in use");

// An empty EXPECTED accepts any text. The one expected text that is a pattern is recognised by its
// own value and must match the whole of SEEN; the others must be equal. A failed check here
// returns from this function alone, so callers make it their last step.
void compareText(const QString &seen, const QString &expected)
{
    if (expected == AnyPortOf30)
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(seen).hasMatch(),
                 qPrintable(seen));
    else if (!expected.isEmpty())
        QCOMPARE(seen, expected);
}

// The lab's rows (TEXT empty for any), in the order given to the one batch that checks them all.
struct LabRow
{
    const char *name;
    QString argument;
    const char *use;
    QString text;
};

// Called once for the helper's arguments and again for the test rows. Both calls must get the same
// MAC and yield the same order, since a row finds its outcome by position alone.
QVector<LabRow> labRows(const QString &hostMac)
{
    return {
        {"free on the PC's network", QStringLiteral("10.71.1.200"), "free",
         QStringLiteral("10.71.1.200 is free: nothing answers ARP")},
        {"another host answers ARP, not ping", QStringLiteral("10.74.0.10"), "in-use",
         QStringLiteral("10.74.0.10 is in use by another host (MAC %1)").arg(hostMac)},
        {"ARP names the device itself", QStringLiteral("10.74.0.10,mac=%1").arg(hostMac.toLower()), "free",
         QStringLiteral("10.74.0.10 answers as the device being changed: free")},
        {"answers ping only", QStringLiteral("10.73.9.20"), "in-use",
         QStringLiteral("10.73.9.20 answers ping: in use")},
        {"refuses TCP, no ping", QStringLiteral("10.73.9.30"), "in-use", AnyPortOf30},
        {"accepts TCP, no ping", QStringLiteral("10.73.9.40"), "in-use",
         QStringLiteral("10.73.9.40 answers on TCP port 443: in use")},
        {"a Torvane device of ours", QStringLiteral("10.73.3.40,serial=TV9999,type=2"), "in-use",
         QStringLiteral("10.73.3.40 answers as a Torvane device (serial TV7303): in use")},
        {"the Torvane device being changed", QStringLiteral("10.73.3.40,serial=TV7303,type=2,ip=10.73.3.99"), "free",
         QStringLiteral("10.73.3.40 answers as the device being changed: free")},
        {"the device being changed by its MAC", QStringLiteral("10.73.1.20,mac=00:80:a3:d1:73:01,type=0"), "free",
         QStringLiteral("10.73.1.20 answers as the device being changed: free")},
        {"the device's own address", QStringLiteral("10.73.3.40,serial=TV9999,type=2,ip=10.73.3.40"), "free",
         QStringLiteral("10.73.3.40 is the device's own address: free")},
        {"nothing behind the router", QStringLiteral("10.73.9.50"), "free", QString()},
        {"the PC's own address", QStringLiteral("10.71.1.1"), "in-use",
         QStringLiteral("10.71.1.1 is this PC's own address: in use")},
        {"no route", QStringLiteral("10.99.0.5"), "untested",
         QStringLiteral("10.99.0.5 could not be checked: no route to it")},
    };
}

// Each address's time in the lab: ten times what an answer there needs on a
// busy machine; the check ends every address at it, answered or not.
const QString LabBudgetMs = QStringLiteral("4000");
} // namespace

// RANGE is the lowest and highest group, in one string, whose members may open ping sockets. The
// file closes on return, which puts the range in place before the caller starts the helper.
void TestAddressCheck::setPingGroups(const QByteArray &range)
{
    // Per network namespace: this changes the lab's PC alone.
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QVERIFY(file.write(range) == range.size());
}

// Runs the helper to its end and reads its standard output. The result has one entry for each of
// ARGS, whatever the helper printed, so indexes stay valid after a partial run.
QVector<TestAddressCheck::Seen> TestAddressCheck::runUnprivileged(const QStringList &args)
{
    QProcess process;
    process.setProgram(QStringLiteral("setpriv"));
    // User and group 65534 stand for nobody. The other groups are cleared because the kernel looks
    // at them too when it decides who may ping. The budget comes before ARGS, as the helper
    // accepts that option in first place only.
    process.setArguments(QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups"),
                                     NetLab::builtProgram(QStringLiteral("tests/engine/addresscheck-run")),
                                     QStringLiteral("--budget"), LabBudgetMs}
                         + args);
    process.start();
    QVector<Seen> seen(args.size());
    // Only against hanging: the check ends each address at its time.
    if (!process.waitForFinished(120000)) {
        // The second wait lets the killed process end, and what it printed until then is still
        // read below.
        process.kill();
        process.waitForFinished();
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList lines = out.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("checked ")))
            continue;
        const QString head = line.section(QLatin1Char('|'), 0, 0);
        const int index = head.section(QLatin1Char(' '), 1, 1).toInt();
        // An index outside the batch would write past the end of the vector.
        if (index < 0 || index >= seen.size())
            continue;
        seen[index] = {head.section(QLatin1Char(' '), 2, 2), head.section(QLatin1Char(' '), 3, 3),
                       line.section(QLatin1Char('|'), 1)};
    }
    // A warning is enough here: addresses left without an outcome fail in their own rows, and this
    // output tells why.
    if (!lines.contains(QStringLiteral("finished")))
        qWarning().noquote() << "the check did not finish:" << out << process.readAllStandardError();
    return seen;
}

// Emulated devices and the TCP listener must be up before the helper's first run, since the
// outcomes are gathered here once and not asked for again.
void TestAddressCheck::initTestCase()
{
    NetLab::requireRouted();
    const QString hosts = qEnvironmentVariable("SKERROW_LAB_HOSTS_NS");
    QVERIFY2(!hosts.isEmpty(), "needs the lab's other hosts: tests/lab/netlab.sh --hosts");
    QVERIFY2(m_emulator.start(LabDevices), qPrintable(m_emulator.errors()));

    // The host behind the router that accepts TCP on 443.
    m_hostThread = new NamespaceThread(hosts);
    bool listening = false;
    QString error;
    // A socket belongs to the network namespace of the thread that creates it, so the server is
    // made inside the host's thread. The function writes to locals of this one, which are read as
    // soon as runInside() returns. No connection has to be accepted by code: the kernel completes
    // the handshake of a listening socket.
    m_hostThread->runInside([this, &listening, &error] {
        m_listener = new QTcpServer;
        listening = m_listener->listen(QHostAddress(QStringLiteral("10.73.9.40")), 443);
        error = m_listener->errorString();
    });
    QVERIFY2(m_hostThread->entered(), "cannot enter the hosts' namespace");
    QVERIFY2(listening, qPrintable(error));

    QProcess ip;
    ip.start(QStringLiteral("ip"),
             {QStringLiteral("-n"), hosts, QStringLiteral("-br"), QStringLiteral("link"), QStringLiteral("show"),
              QStringLiteral("hsL")});
    QVERIFY(ip.waitForFinished(30000));
    // The brief listing has the columns name, state, MAC and flags, padded with spaces; once
    // simplified, the MAC is field 2 counted from 0.
    m_hostMac = QString::fromUtf8(ip.readAllStandardOutput()).simplified().section(QLatin1Char(' '), 2, 2);
    m_hostMac = m_hostMac.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    // Six pairs of digits and five hyphens make 17. Empty or unexpected output of the command
    // stops the setup here, before a bad MAC gets into the expected texts.
    QCOMPARE(m_hostMac.size(), 17);

    QStringList args;
    for (const LabRow &row : labRows(m_hostMac))
        args.append(row.argument);
    // A range of exactly the group the helper runs as, so its ping is allowed.
    setPingGroups("65534 65534");
    m_allowed = runUnprivileged(args);
    // A lowest group above the highest makes an empty range: no group may ping. It must come after
    // the first run, which needs ping.
    setPingGroups("1 0");
    // The first host answers ping alone and the second refuses TCP, so forbidding ping should hide
    // one and not the other.
    m_notAllowed = runUnprivileged({QStringLiteral("10.73.9.20"), QStringLiteral("10.73.9.30")});
}

void TestAddressCheck::cleanupTestCase()
{
    // Null when the setup failed before it made the thread.
    if (m_hostThread) {
        // The server goes first, in its own thread, while that thread can still run functions.
        m_hostThread->runInside([this] { delete m_listener; });
        delete m_hostThread;
    }
    m_emulator.stop();
}

void TestAddressCheck::judge_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<BaseDeviceInfo>("device");
    // Plain literals in a row are stored as QString, so the evidence has to be written as
    // QByteArray to fit this column.
    QTest::addColumn<QByteArray>("evidence");
    QTest::addColumn<int>("use");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mac");

    BaseDeviceInfo torvane;
    torvane.deviceType = Torvane;
    torvane.serialNumber = QStringLiteral("SN42");
    torvane.ipAddress = QStringLiteral("10.1.2.9");
    BaseDeviceInfo ostrel;
    ostrel.deviceType = OstrelDevs;
    ostrel.serialNumber = QStringLiteral("0x2A");
    ostrel.macAddress = QStringLiteral("00-50-C2-00-10-04");
    ostrel.ipAddress = QStringLiteral("10.1.2.9");
    // Carried as int, which spares the enum a metatype; judge() converts the outcome's use the
    // same way.
    const int free = int(AddressCheck::Use::Free);
    const int inUse = int(AddressCheck::Use::InUse);
    const int untested = int(AddressCheck::Use::Untested);

    // Evidence in words: link, arp=MAC, asked, ping, noping, tcp=PORT,
    // unreachable, noroute, dev=TYPE/SERIAL/MAC.
    QTest::newRow("on the link, nothing answers")
        << "10.1.2.3" << torvane << QByteArray("link asked") << free << "10.1.2.3 is free: nothing answers ARP"
        << "";
    // Differs from the row above by "asked" alone: silence proves an address free only if the
    // question was really sent.
    QTest::newRow("on the link, ARP could not be asked") << "10.1.2.3" << torvane << QByteArray("link") << untested
                                                         << "10.1.2.3 could not be checked: ARP could not be asked"
                                                         << "";
    QTest::newRow("another host answers ARP") << "10.1.2.3" << ostrel << QByteArray("link asked arp=00-11-22-33-44-55")
                                              << inUse << "10.1.2.3 is in use by another host (MAC 00-11-22-33-44-55)"
                                              << "00-11-22-33-44-55";
    QTest::newRow("ARP names the device's own MAC, spelt otherwise")
        << "10.1.2.3" << ostrel << QByteArray("link asked arp=00:50:c2:00:10:04") << free
        << "10.1.2.3 answers as the device being changed: free"
        << "";
    // The ARP answer is put down to the device that answered, so the text names the device. The
    // MAC stays empty because the device itself reported none.
    QTest::newRow("a device of ours answers")
        << "10.1.2.3" << torvane << QByteArray("link asked arp=02-00-0A-01-02-03 dev=2/SN7/") << inUse
        << "10.1.2.3 answers as a Torvane device (serial SN7): in use"
        << "";
    // Identity takes family and serial together: SN42 of type 3 is not SN42 of type 2.
    QTest::newRow("the same serial of another family is another device")
        << "10.1.2.3" << torvane << QByteArray("noping dev=3/SN42/00-50-C2-00-10-09") << inUse
        << "10.1.2.3 answers as an OstrelDevs device (serial SN42): in use"
        << "00-50-C2-00-10-09";
    QTest::newRow("the device itself answers, its family names no MAC")
        << "10.1.2.3" << torvane << QByteArray("link asked arp=02-00-0A-01-02-03 dev=2/SN42/") << free
        << "10.1.2.3 answers as the device being changed: free"
        << "";
    // Unlike the row above, the device reports its own MAC and ARP names a different one. Two
    // hosts must then share the address, so the device's own answer does not make it free.
    QTest::newRow("the device itself and another host")
        << "10.1.2.3" << ostrel << QByteArray("link asked arp=00-11-22-33-44-55 dev=3/0x2A/00-50-C2-00-10-04") << inUse
        << "10.1.2.3 is in use by another host (MAC 00-11-22-33-44-55)"
        << "00-11-22-33-44-55";
    // The device's own address wins over a ping answer, which the device itself would give.
    QTest::newRow("the device's own address")
        << "10.1.2.9" << torvane << QByteArray("ping") << free << "10.1.2.9 is the device's own address: free"
        << "";
    // With both kinds of answer, ping is the one the text reports.
    QTest::newRow("answers ping") << "10.9.0.3" << torvane << QByteArray("ping tcp=22") << inUse
                                  << "10.9.0.3 answers ping: in use"
                                  << "";
    QTest::newRow("answers TCP, no ping allowed")
        << "10.9.0.3" << torvane << QByteArray("noping tcp=443") << inUse << "10.9.0.3 answers on TCP port 443: in use"
        << "";
    // No evidence at all leaves the defaults, so this row also relies on ping being allowed and a
    // route existing unless a word says otherwise.
    QTest::newRow("nothing answers ping or TCP") << "10.9.0.3" << torvane << QByteArray("") << free
                                                 << "10.9.0.3 is free: nothing answers ping or TCP ports 80, 443, 22"
                                                 << "";
    // The router's word is enough even where ping is not allowed.
    QTest::newRow("the router reports no host") << "10.9.0.3" << torvane << QByteArray("noping unreachable") << free
                                                << "10.9.0.3 is free: the router reports no host there"
                                                << "";
    // Without ping, silence on TCP proves nothing, since a host may drop such packets: untested,
    // not free.
    QTest::newRow("no ping allowed, nothing on TCP")
        << "10.9.0.3" << torvane << QByteArray("noping") << untested
        << "10.9.0.3 could not be checked: ping is not allowed for this user and nothing answers on TCP ports 80, "
           "443, 22"
        << "";
    // The PC's address is settled before the ARP silence that would otherwise make it free.
    QTest::newRow("the PC's own address")
        << "10.1.2.1" << torvane << QByteArray("pc link asked") << inUse << "10.1.2.1 is this PC's own address: in use"
        << "";
    QTest::newRow("no route") << "10.99.0.3" << torvane << QByteArray("noroute") << untested
                              << "10.99.0.3 could not be checked: no route to it"
                              << "";
    QTest::newRow("not IPv4") << "fd00::3" << torvane << QByteArray("") << untested
                              << "fd00::3 could not be checked: not an IPv4 address"
                              << "";
}

// Turns the words of a row into evidence and compares all four parts of the outcome. The branches
// test whole words or prefixes ending in "=", so their order does not matter.
void TestAddressCheck::judge()
{
    QFETCH(QString, address);
    QFETCH(BaseDeviceInfo, device);
    QFETCH(QByteArray, evidence);
    QFETCH(int, use);
    QFETCH(QString, text);
    QFETCH(QString, mac);

    AddressCheck::Evidence seen;
    // Empty evidence gives one empty word, which matches no branch.
    const QList<QByteArray> words = evidence.split(' ');
    for (const QByteArray &word : words) {
        // The part after "=". A word without one gives itself whole, which its branch does not
        // use.
        const QString value = QString::fromLatin1(word.mid(word.indexOf('=') + 1));
        if (word == "pc")
            seen.pcAddress = true;
        else if (word == "link")
            seen.onLink = true;
        else if (word == "asked")
            seen.arpAsked = true;
        else if (word.startsWith("arp="))
            seen.arpMac = value;
        else if (word == "ping")
            seen.pingAnswered = true;
        else if (word == "noping")
            seen.pingAllowed = false;
        else if (word.startsWith("tcp="))
            seen.tcpPort = quint16(value.toUInt());
        else if (word == "unreachable")
            seen.hostUnreachable = true;
        else if (word == "noroute")
            seen.routed = false;
        else if (word.startsWith("dev=")) {
            BaseDeviceInfo answer;
            // "2/SN7/" gives type 2, serial SN7 and an empty MAC.
            answer.deviceType = value.section(QLatin1Char('/'), 0, 0).toInt();
            answer.serialNumber = value.section(QLatin1Char('/'), 1, 1);
            answer.macAddress = value.section(QLatin1Char('/'), 2, 2);
            answer.ipAddress = address;
            seen.devices.append(answer);
        }
    }
    const AddressCheck::Outcome outcome = AddressCheck::judge({QHostAddress(address), device}, seen);
    QCOMPARE(outcome.address, QHostAddress(address));
    QCOMPARE(int(outcome.use), use);
    QCOMPARE(outcome.text, text);
    QCOMPARE(outcome.answeringMac, mac);
}

// Needs m_hostMac from the setup. The row number doubles as the index into m_allowed.
void TestAddressCheck::lab_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("text");
    const QVector<LabRow> rows = labRows(m_hostMac);
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << i << QString::fromLatin1(rows[i].use) << rows[i].text;
}

void TestAddressCheck::lab()
{
    QFETCH(int, index);
    QFETCH(QString, use);
    QFETCH(QString, text);
    // Stops before the vector is read out of range.
    QVERIFY(index < m_allowed.size());
    const Seen &seen = m_allowed[index];
    QCOMPARE(seen.use, use);
    compareText(seen.text, text);
}

void TestAddressCheck::pingNotAllowed_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("text");
    // The first run finds this same host in use by its ping. Here the check must admit it does not
    // know rather than call the address free.
    QTest::newRow("answers ping only: could not be checked")
        << 0 << "untested"
        << "10.73.9.20 could not be checked: ping is not allowed for this user and nothing answers on TCP ports 80, "
           "443, 22";
    QTest::newRow("TCP still finds a host") << 1 << "in-use" << AnyPortOf30;
}

void TestAddressCheck::pingNotAllowed()
{
    QFETCH(int, index);
    QFETCH(QString, use);
    QFETCH(QString, text);
    QVERIFY(index < m_notAllowed.size());
    QCOMPARE(m_notAllowed[index].use, use);
    compareText(m_notAllowed[index].text, text);
}

void TestAddressCheck::emptyBatchFinishes()
{
    AddressCheck *check = AddressCheck::create(nullptr, this);
    // wait() counts signals that arrive while it waits, so the check must report its end from the
    // event loop: a finish emitted inside start() would come too early and fail the test.
    QSignalSpy finished(check, &AddressCheck::finished);
    QSignalSpy checked(check, &AddressCheck::checked);
    check->start({});
    QVERIFY(finished.wait(30000));
    QCOMPARE(checked.count(), 0);
    // The parent would delete it too, but only with the test object; it also covers an early
    // return from a failed check.
    delete check;
}

void TestAddressCheck::destroyedWhileAsking()
{
    // A dialog or a run closed while the check still asks deletes it: what
    // is in flight ends with it, without a cancel() first.
    AddressCheck *check = AddressCheck::create(nullptr, this);
    QSignalSpy checked(check, &AddressCheck::checked);
    check->start({{QHostAddress(QStringLiteral("10.71.1.201")), BaseDeviceInfo()}});
    // ARP is being asked once its socket exists.
    QTRY_VERIFY_WITH_TIMEOUT(check->findChild<QUdpSocket *>(), 30000);
    // No outcome yet, which proves the check was still asking.
    QCOMPARE(checked.count(), 0);
    // Deleted at once, not through the event loop; the test passes if the destructor copes with
    // the open question by itself.
    delete check;
}

QTEST_MAIN(TestAddressCheck)
#include "tst_addresscheck.moc"
