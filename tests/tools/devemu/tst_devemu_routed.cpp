#include "NetLab.h"

#include <QtTest>

#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>

#include <sys/resource.h>

namespace {

// What a device list of the whole routed lab needs: a socket per device
// address and family port, a TCP listener per OstrelDevs address (see
// routed-load-devices.txt), and a few more.
constexpr rlim_t DescriptorsNeeded = 8 * (25 + 25 + 2 * 25 + 2 * 25) + 64;
// Below what the list needs: the emulator must raise it itself.
constexpr int LowSoftLimit = 512;
static_assert(DescriptorsNeeded > LowSoftLimit, "the soft limit must be too low for the list");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QString dotted(const QHostAddress &address)
{
    return QHostAddress(address.toIPv4Address()).toString();
}

// One socket on the PC's routed link, collecting what comes back to it.
struct Listener
{
    QUdpSocket socket;
    QList<QNetworkDatagram> datagrams;

    bool open()
    {
        if (!socket.bind(QHostAddress(QString::fromLatin1(NetLab::lanR)), 0))
            return false;
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            while (socket.hasPendingDatagrams())
                datagrams.append(socket.receiveDatagram());
        });
        return true;
    }
    QStringList senders() const
    {
        QStringList list;
        for (const QNetworkDatagram &datagram : datagrams)
            list.append(QStringLiteral("%1:%2").arg(dotted(datagram.senderAddress())).arg(datagram.senderPort()));
        list.sort();
        return list;
    }
};

} // namespace

// The emulator behind the lab's router: every device of the 800 addresses
// answers what is sent to its own address from the PC's routed link, from
// its own address and port, back through the router.
class TestDevEmuRouted final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void unicastIsAnsweredByTheAddressedDeviceOnly_data();
    void unicastIsAnsweredByTheAddressedDeviceOnly();
    void unicastToAnAddressWithoutDeviceGoesUnanswered();
    void jsonRpcThroughTheRouter();
    void everyDeviceAddressAnswers();

private:
    QRegularExpressionMatch waitForLine(const QString &pattern);

    QProcess m_emulator;
    QStringList m_lines;
    QByteArray m_partial;
};

void TestDevEmuRouted::initTestCase()
{
    NetLab::requireRouted();
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < DescriptorsNeeded)
        QSKIP("the hard limit on open files is below what 800 device addresses need");

    connect(&m_emulator, &QProcess::readyReadStandardOutput, this, [this] {
        m_partial += m_emulator.readAllStandardOutput();
        int end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    });
    // Started with a soft limit on open files far below what the list needs,
    // as a shell might hand it on.
    const QString script = QStringLiteral("ulimit -S -n %1 && exec \"$0\" \"$@\"").arg(LowSoftLimit);
    NetLab::startInDevices(m_emulator, QStringLiteral("sh"),
                           {QStringLiteral("-c"), script,
                            NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")),
                            QStringLiteral(SKERROW_DEVICE_LISTS "/routed-load-devices.txt")});
    QVERIFY2(m_emulator.waitForStarted(), qPrintable(m_emulator.errorString()));
    QVERIFY2(waitForLine(QStringLiteral("^ready$")).hasMatch(), m_emulator.readAllStandardError().constData());
}

void TestDevEmuRouted::cleanupTestCase()
{
    if (m_emulator.state() == QProcess::NotRunning)
        return;
    m_emulator.terminate();
    QVERIFY(m_emulator.waitForFinished(10000));
    QCOMPARE(m_emulator.exitCode(), 0);
}

QRegularExpressionMatch TestDevEmuRouted::waitForLine(const QString &pattern)
{
    const QRegularExpression expression(pattern);
    QRegularExpressionMatch found;
    const bool matched = QTest::qWaitFor(
        [&] {
            for (const QString &line : qAsConst(m_lines)) {
                found = expression.match(line);
                if (found.hasMatch())
                    return true;
            }
            return m_emulator.state() == QProcess::NotRunning;
        },
        20000);
    if (!matched || !found.hasMatch())
        qWarning().noquote() << "no line matches" << pattern << "in:\n" << m_lines.join(QLatin1Char('\n'));
    return found;
}

void TestDevEmuRouted::unicastIsAnsweredByTheAddressedDeviceOnly_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("link");
    // Where the reply shows whose it is, and what stands there.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("field");

    // Subnet 3's devices .10-.34 are of the old protocol: .12 is its third.
    QTest::newRow("old probe") << "10.73.3.12" << quint16(30718) << hex("000100F6") << "old" << 3 << 30 << 24
                               << hex("0080A3730302");
    QTest::newRow("old information request") << "10.73.3.12" << quint16(30718) << hex("000100E2") << "old-info" << 3
                                             << 130 << 31 << QByteArray("OP-3-3\0", 7);
    QTest::newRow("new probe") << "10.73.5.40" << quint16(51455) << hex("CDF1000000000009F938A8DF") << "new" << 5 << 204
                               << 140 << QByteArray("N5-6\0", 5);
    QTest::newRow("torvane probe") << "10.73.8.84" << quint16(10001) << QByteArray("IDENTIFY?") << "torvane" << 8 << 32
                                   << 0 << QByteArray("IDENTIFY:TV,Floor8,25,T8-25,1.00");
    // The check value is CRC-16/ARC of "T2-1" and a zero byte.
    QTest::newRow("torvane settings") << "10.73.2.60" << quint16(10000) << QByteArray("INTS:T2-1,60858,1,10001")
                                      << "ints" << 2 << 9 << 0 << QByteArray("INTO:T2-1");
    QTest::newRow("ostreldevs probe") << "10.73.1.109" << quint16(23) << hex("FF0402FB") << "ostreldevs" << 1 << 84
                                      << 19 << QByteArray("Floor 1-25\0", 11);
}

void TestDevEmuRouted::unicastIsAnsweredByTheAddressedDeviceOnly()
{
    QFETCH(QString, device);
    QFETCH(quint16, port);
    QFETCH(QByteArray, request);
    QFETCH(QString, kind);
    QFETCH(int, link);
    QFETCH(int, size);
    QFETCH(int, offset);
    QFETCH(QByteArray, field);

    Listener pc;
    QVERIFY2(pc.open(), qPrintable(pc.socket.errorString()));
    QCOMPARE(pc.socket.writeDatagram(request, QHostAddress(device), port), qint64(request.size()));
    const QString probeLine = QStringLiteral("^probe %1 from %2:%3 on %4 devices=(\\d+)$")
                                  .arg(kind, QRegularExpression::escape(QString::fromLatin1(NetLab::lanR)))
                                  .arg(pc.socket.localPort())
                                  .arg(NetLab::routedLink(link));
    const QRegularExpressionMatch probe = waitForLine(probeLine);
    QVERIFY(probe.hasMatch());
    QCOMPARE(probe.captured(1), QStringLiteral("1"));

    // A second request the same way: whatever the first one brought has
    // arrived once both answers are in.
    QVERIFY(pc.socket.writeDatagram(request, QHostAddress(device), port) > 0);
    QTRY_COMPARE(pc.datagrams.size(), 2);
    const QString from = QStringLiteral("%1:%2").arg(device).arg(port);
    QCOMPARE(pc.senders(), (QStringList{from, from}));
    const QByteArray reply = pc.datagrams.first().data();
    QCOMPARE(reply.size(), size);
    QCOMPARE(reply.mid(offset, field.size()).toHex(' '), field.toHex(' '));
}

void TestDevEmuRouted::unicastToAnAddressWithoutDeviceGoesUnanswered()
{
    // 10.73.4.20 carries an old-protocol device: the Torvane port is open on
    // the devices' side, but no Torvane device lives at that address.
    Listener pc;
    QVERIFY2(pc.open(), qPrintable(pc.socket.errorString()));
    QVERIFY(pc.socket.writeDatagram("IDENTIFY?", QHostAddress(QStringLiteral("10.73.4.20")), 10001) > 0);
    const QString none =
        QStringLiteral("^probe torvane from 10\\.72\\.0\\.1:%1 on devR4 devices=(\\d+)$").arg(pc.socket.localPort());
    const QRegularExpressionMatch probe = waitForLine(none);
    QVERIFY(probe.hasMatch());
    QCOMPARE(probe.captured(1), QStringLiteral("0"));
    // Then one that is answered: its answer is the only datagram.
    QVERIFY(pc.socket.writeDatagram("IDENTIFY?", QHostAddress(QStringLiteral("10.73.4.60")), 10001) > 0);
    QTRY_COMPARE(pc.datagrams.size(), 1);
    QCOMPARE(pc.senders(), QStringList{QStringLiteral("10.73.4.60:10001")});
}

void TestDevEmuRouted::jsonRpcThroughTheRouter()
{
    QTcpSocket socket;
    QByteArray received;
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress(QStringLiteral("10.73.6.90")), 2353);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(socket.localAddress().toString(), QString::fromLatin1(NetLab::lanR));
    socket.write(R"({"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", )"
                 R"("inet_netmask", "inet_gateway"], "id": 4858})");
    QTRY_COMPARE(received,
                 QByteArray(R"({"jsonrpc":"2.0","id":4858,"result":{"inet_ipmode":0,"inet_address":"10.73.6.90",)"
                            R"("inet_netmask":"255.255.255.0","inet_gateway":"10.73.6.1"}})"));
    QVERIFY(
        waitForLine(QStringLiteral("^tcp 10\\.73\\.6\\.90 connect from 10\\.72\\.0\\.1:%1$").arg(socket.localPort()))
            .hasMatch());
}

void TestDevEmuRouted::everyDeviceAddressAnswers()
{
    // Each device's own family probe, to every device address, one subnet at
    // a time (a subnet's answers fit in the socket's buffer together).
    struct Family
    {
        int first;
        quint16 port;
        QByteArray probe;
    };
    const QVector<Family> families = {{10, 30718, hex("000100F6")},
                                      {35, 51455, hex("CDF1000000000009F938A8DF")},
                                      {60, 10001, QByteArray("IDENTIFY?")},
                                      {85, 23, hex("FF0402FB")}};
    for (int subnet = 1; subnet <= NetLab::routedSubnets; ++subnet) {
        Listener pc;
        QVERIFY2(pc.open(), qPrintable(pc.socket.errorString()));
        QStringList expected;
        for (const Family &family : families) {
            for (int host = family.first; host < family.first + 25; ++host) {
                const QString device = NetLab::routedAddress(subnet, host);
                QVERIFY(pc.socket.writeDatagram(family.probe, QHostAddress(device), family.port) > 0);
                expected.append(QStringLiteral("%1:%2").arg(device).arg(family.port));
            }
        }
        expected.sort();
        QTRY_COMPARE_WITH_TIMEOUT(pc.datagrams.size(), NetLab::routedHostsPerSubnet, 20000);
        QCOMPARE(pc.senders(), expected);
    }
}

QTEST_GUILESS_MAIN(TestDevEmuRouted)
#include "tst_devemu_routed.moc"
