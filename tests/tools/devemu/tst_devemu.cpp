/*
 * Runs the device emulator as a separate process in the network lab and checks it from the PC
 * side, over UDP, TCP and its printed lines. One emulator serves the whole suite: initTestCase()
 * starts it with the device list above the tests, and its output gathers in m_lines, where
 * waitForLine() and countLines() search. Tests that move or change devices, or that expect a start
 * to fail, run an emulator of their own on the same links. Listener collects UDP replies and sorts
 * them by sender, because a broadcast probe can draw answers from many devices. Device state lasts
 * from one test to the next, so the order of the tests matters.
 */
#include "NetLab.h"

#include <QtTest>

#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {

// The devices the emulator plays for this test. The expected replies below
// are written out from the wire layouts by hand, not produced by any code.
const char deviceList[] = R"(# devA
old        ip=10.71.1.101 serial=SN-OLD-1 name=Rack firmware=12.34 mac=00-80-A3-D1-EA-01
old        ip=10.71.1.111 serial=SN2 name=NoIdent firmware=3.00 mac=00-80-A3-D1-EA-11 mode=noident
new        ip=10.71.1.102 payload_ip=10.0.0.5 name1=ABC name2=12 serial=NP1 firmware=655.35 mac=00-1A-2B-3C-4D-5E
new        ip=10.71.1.112 mode=short
new        ip=10.71.1.120 count=3 repeat=2 burst=100 serial=R{n}
torvane    ip=10.71.1.103 f0=x name1=Rack name2=12 serial=123456789 firmware=1.07
torvane    ip=10.71.1.113 serial=L1 mode=lower
torvane    ip=10.71.1.114 serial=F1 mode=fewfields
torvane    ip=10.71.1.115 serial=Z1 mode=zero
torvane    ip=10.71.1.117 serial=
torvane    ip=10.71.1.118 serial=SN42 name1="Hall 2"
ostreldevs ip=10.71.1.104 serial=0x2A mac=00-1A-2B-3C-4D-5E firmware=2.a fwformat=1 name=%3Cb%3EHall%00Tail inet_ipmode=1 inet_address=10.9.9.9 inet_netmask=255.255.0.0 inet_gateway=10.9.0.1
ostreldevs ip=10.71.1.116 mode=badsum
ostreldevs ip=10.71.1.123 tcp=blankid
ostreldevs ip=10.71.1.124 tcp=badjson
ostreldevs ip=10.71.1.125 tcp=seterror set_error="Bad address"
ostreldevs ip=10.71.1.126 tcp=setfalse
ostreldevs ip=10.71.1.127 tcp=split tcp_split=10 tcp_pause=1500
ostreldevs ip=10.71.1.128 tcp=reset
ostreldevs ip=10.71.1.129 tcp=refuse
ostreldevs ip=10.71.1.130 tcp=silent tcp_on=config.get
ostreldevs ip=10.71.1.121 tcp=close
ostreldevs ip=10.71.1.122 tcp=partial tcp_split=20
ostreldevs ip=10.71.1.131 tcp=repeatkeys tcp_size=100000
# devB
torvane    ip=192.168.71.103 serial=B1
ostreldevs ip=192.168.71.104 serial=0x2B
)";

// The number in "id" comes back in the reply and ties it to its request. The requests have blanks
// after their colons while the expected replies have none, so a reply is not an echo of the
// request's text.
const QByteArray configGet =
    R"({"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", "inet_netmask", "inet_gateway"], "id": 4858})";
const QByteArray configSet =
    R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":0, "inet_address":"10.71.1.150", "inet_netmask":"255.255.255.0", "inet_gateway":"10.71.1.1"}, "id": 8796})";
const QByteArray reboot = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

// SIZE zero bytes with FIELDS written at their offsets.
QByteArray layout(int size, const QList<QPair<int, QByteArray>> &fields)
{
    // A field has to end within SIZE: the replacement is as long as what it replaces, so the
    // length holds, but a field running past the end would make the array longer.
    QByteArray bytes(size, '\0');
    for (const auto &field : fields)
        bytes.replace(field.first, field.second.size(), field.second);
    return bytes;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Collects every datagram that reaches one PC-side socket.
struct Listener
{
    // The handler set up in open() keeps a pointer to this object, so a Listener has to stay where
    // it was made while its socket lives.
    QUdpSocket socket;
    QList<QNetworkDatagram> datagrams;

    bool open(const char *address)
    {
        // Port 0 lets the system choose a free port. Tests read it back with localPort() and look
        // for it in the emulator's lines, which tells their own probes from earlier ones.
        if (!socket.bind(QHostAddress(QString::fromLatin1(address)), 0))
            return false;
        // Reads until the socket is empty, since one readyRead may stand for several datagrams.
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            while (socket.hasPendingDatagrams())
                datagrams.append(socket.receiveDatagram());
        });
        return true;
    }
    QList<QNetworkDatagram> from(const QString &address) const
    {
        QList<QNetworkDatagram> found;
        for (const QNetworkDatagram &datagram : datagrams) {
            if (QHostAddress(datagram.senderAddress().toIPv4Address()).toString() == address)
                found.append(datagram);
        }
        return found;
    }
};

} // namespace

class TestDevEmu final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void replyLayouts_data();
    void replyLayouts();
    void answersOnlyOnItsOwnLink_data();
    void answersOnlyOnItsOwnLink();
    void repeatsAndCountedDevices();
    void torvaneSettings_data();
    void torvaneSettings();
    void jsonRpcExchange();
    void jsonRpcMisbehaviour_data();
    void jsonRpcMisbehaviour();
    void jsonRpcRepeatedKeys();
    void devicesMoveOnChange();
    void control();
    void controlFile();
    void refusesBadStart_data();
    void refusesBadStart();

private:
    QRegularExpressionMatch waitForLine(const QString &pattern);
    int countLines(const QString &pattern) const;

    QTemporaryDir m_dir;
    QProcess m_emulator;
    // Complete output lines since the start, never cleared. A search can therefore hit a line that
    // an earlier test caused, unless the pattern holds something of its own, such as a local port.
    QStringList m_lines;
    // The start of a line whose end has not been read yet.
    QByteArray m_partial;
};

void TestDevEmu::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dir.isValid());
    QFile list(m_dir.filePath(QStringLiteral("devices.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Written up to the terminating zero. The "%00" in the list is three characters of text that
    // the emulator decodes, so it does not cut the list short.
    list.write(deviceList);
    // Closing flushes the file, so the emulator finds the whole list when it opens it.
    list.close();

    connect(&m_emulator, &QProcess::readyReadStandardOutput, this, [this] {
        // A read may end in the middle of a line or bring several at once. The rest stays in
        // m_partial until its newline comes.
        m_partial += m_emulator.readAllStandardOutput();
        int end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    });
    NetLab::startInDevices(m_emulator, NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")),
                           {list.fileName()});
    QVERIFY2(m_emulator.waitForStarted(), qPrintable(m_emulator.errorString()));
    // Tests start only after "ready", so that no probe is sent while the emulator is still setting
    // up.
    QVERIFY2(waitForLine(QStringLiteral("^ready$")).hasMatch(), m_emulator.readAllStandardError().constData());
}

void TestDevEmu::cleanupTestCase()
{
    // Without a running emulator, after a failed start for instance, there is nothing to stop and
    // the checks below would only add failures.
    if (m_emulator.state() == QProcess::NotRunning)
        return;
    m_emulator.terminate();
    QVERIFY(m_emulator.waitForFinished(10000));
    // SIGTERM, which is signal 15, has to lead to an orderly end: a normal exit with code 0 and a
    // last line naming the signal, rather than death by the signal.
    QCOMPARE(m_emulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_emulator.exitCode(), 0);
    QVERIFY(waitForLine(QStringLiteral("^stopped signal=15$")).hasMatch());
}

// Returns the first line that matches, oldest first, so that callers can read its captures. After
// ten seconds it returns a match without a hit and logs the whole output; callers have to check
// hasMatch(). Patterns are not anchored by themselves, hence the ^ and $ in the callers.
QRegularExpressionMatch TestDevEmu::waitForLine(const QString &pattern)
{
    const QRegularExpression expression(pattern);
    QRegularExpressionMatch found;
    // qWaitFor runs the event loop between tries, and that is what lets the output handler add
    // lines to m_lines meanwhile.
    const bool matched = QTest::qWaitFor(
        [&] {
            for (const QString &line : qAsConst(m_lines)) {
                found = expression.match(line);
                if (found.hasMatch())
                    return true;
            }
            return false;
        },
        10000);
    if (!matched)
        qWarning().noquote() << "no line matches" << pattern << "in:\n" << m_lines.join(QLatin1Char('\n'));
    return found;
}

// Counts what has arrived by now and does not wait. A caller that expects more lines has to repeat
// the call, as QTRY_COMPARE does.
int TestDevEmu::countLines(const QString &pattern) const
{
    const QRegularExpression expression(pattern);
    int count = 0;
    for (const QString &line : m_lines)
        count += expression.match(line).hasMatch() ? 1 : 0;
    return count;
}

// Each row sends REQUEST to PORT as a broadcast and expects REPLY, byte for byte, from DEVICE.
// Offsets and values follow from the device's entry in the list or, where the entry leaves a key
// out, from the emulator's defaults.
void TestDevEmu::replyLayouts_data()
{
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray oldProbe = hex("000100F6");
    const QByteArray newProbe = hex("CDF1000000000009F938A8DF");
    const QByteArray ostrelProbe = hex("FF0402FB");

    // 4 + 20 + 6 = 30 bytes, of which the last six are the MAC address from the list.
    QTest::newRow("old identification") << quint16(30718) << oldProbe << "10.71.1.101"
                                        << hex("000000F7"
                                               "00202002583920000110000062A70D30FF000000"
                                               "0080A3D1EA01");
    // The firmware is sent as hundredths, high byte first: 12.34 becomes 1234, or 04 D2, at offset
    // 28. The serial number starts at 31 and the name at 107.
    QTest::newRow("old information")
        << quint16(30718) << hex("000100E2") << "10.71.1.101"
        << layout(130, {{0, hex("000000D2FF")}, {28, hex("04D2")}, {31, "SN-OLD-1"}, {107, "Rack"}});
    // With mode=noident, the identification probe itself is answered with the information layout.
    // Firmware 3.00 is 300, or 01 2C.
    QTest::newRow("old information without identification")
        << quint16(30718) << oldProbe << "10.71.1.111"
        << layout(130, {{0, hex("000000D2FF")}, {28, hex("012C")}, {31, "SN2"}, {107, "NoIdent"}});
    QTest::newRow("new") << quint16(51455) << newProbe << "10.71.1.102"
                         << layout(204,
                                   {{0, hex("E1980000C0000009")},
                                    {68, hex("0A000005")},
                                    {80, hex("001A2B3C4D5E")},
                                    {120, "12"},
                                    {124, "ABC"},
                                    {140, "NP1"},
                                    {148, hex("FFFF")}});
    QTest::newRow("new short, defaults") << quint16(51455) << newProbe << "10.71.1.112"
                                         << layout(203,
                                                   {{0, hex("E1980000C0000009")},
                                                    {68, hex("0A470170")},
                                                    {80, hex("02000A470170")},
                                                    {120, "112"},
                                                    {124, "new"},
                                                    {140, "S112"},
                                                    {148, hex("6400")}});
    // The fields in order are f0, first name, second name, serial number and firmware, all as text
    // with commas between them.
    QTest::newRow("torvane") << quint16(10001) << QByteArray("IDENTIFY?") << "10.71.1.103"
                             << QByteArray("IDENTIFY:x,Rack,12,123456789,1.07");
    // Only the keyword is in lower case. The other fields show the defaults: f0 is 0, the first
    // name is the family's, the second is the last part of the address, and the firmware is 1.00.
    QTest::newRow("torvane lower case") << quint16(10001) << QByteArray("IDENTIFY?") << "10.71.1.113"
                                        << QByteArray("identify:0,torvane,113,L1,1.00");
    QTest::newRow("torvane four fields") << quint16(10001) << QByteArray("IDENTIFY?") << "10.71.1.114"
                                         << QByteArray("IDENTIFY:0,torvane,114,F1");
    // The length is given because the text holds a zero byte, where a plain conversion would stop:
    // 30 characters, the zero, then 11 more make 42.
    QTest::newRow("torvane zero byte") << quint16(10001) << QByteArray("IDENTIFY?") << "10.71.1.115"
                                       << QByteArray("IDENTIFY:0,torvane,115,Z1,1.00\0,after,zero", 42);
    QTest::newRow("torvane quoted name") << quint16(10001) << QByteArray("IDENTIFY?") << "10.71.1.118"
                                         << QByteArray("IDENTIFY:0,Hall 2,118,SN42,1.00");
    // The first byte makes all 84 bytes add up to a multiple of 256: here the others add up to
    // 0x5A0, and 0x60 brings that to 0x600. Firmware 2.a becomes 0A 00 02 00, the part after the
    // dot first. The name keeps its zero byte and the text behind it, 12 bytes in all.
    QTest::newRow("ostreldevs") << quint16(23) << ostrelProbe << "10.71.1.104"
                                << layout(84,
                                          {{0, hex("605402012A")},
                                           {9, hex("001A2B3C4D5E")},
                                           {15, hex("0A000200")},
                                           {19, QByteArray("<b>Hall\0Tail", 12)}});
    // The other bytes add up to 0x4F2, so 0x0E would be right and 0x0F is one too many. Everything
    // else in the reply is well formed, which leaves the sum as the only reason to reject it.
    QTest::newRow("ostreldevs bad checksum")
        << quint16(23) << ostrelProbe << "10.71.1.116"
        << layout(84, {{0, hex("0F54020174")}, {9, hex("02000A470174")}, {15, hex("00000100")}, {19, "ostrel-116"}});
}

void TestDevEmu::replyLayouts()
{
    QFETCH(quint16, port);
    QFETCH(QByteArray, request);
    QFETCH(QString, device);
    QFETCH(QByteArray, reply);

    Listener pc;
    QVERIFY2(pc.open(NetLab::lanA1), qPrintable(pc.socket.errorString()));
    QCOMPARE(pc.socket.writeDatagram(request, QHostAddress::Broadcast, port), qint64(request.size()));
    // Other devices of the same family hear the broadcast too, so the test waits for the one it
    // asks about and ignores the rest.
    QTRY_VERIFY(!pc.from(device).isEmpty());
    const QNetworkDatagram answer = pc.from(device).first();
    // The answer has to come from the port that was probed, not from some port picked for sending.
    QCOMPARE(answer.senderPort(), int(port));
    // Compared as spaced hex text, so that a mismatch can be read byte by byte.
    QCOMPARE(answer.data().toHex(' '), reply.toHex(' '));
}

// LINK is where the emulator should report the probe, and DEVICES are the addresses that may
// answer: those of the family in that link's part of the list.
void TestDevEmu::answersOnlyOnItsOwnLink_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("devices");

    // All six Torvane devices on devA, including the one with an empty serial number and those
    // with odd reply modes.
    const QStringList torvaneA = {"10.71.1.103", "10.71.1.113", "10.71.1.114",
                                  "10.71.1.115", "10.71.1.117", "10.71.1.118"};
    QTest::newRow("torvane from lanB") << NetLab::lanB << quint16(10001) << QByteArray("IDENTIFY?") << "devB"
                                       << QStringList{"192.168.71.103"};
    // Sent from the PC's second address on the same link: devices answer by link, not by subnet,
    // so the full list is expected.
    QTest::newRow("torvane from lanA, second subnet")
        << NetLab::lanA2 << quint16(10001) << QByteArray("IDENTIFY?") << "devA" << torvaneA;
    QTest::newRow("ostreldevs from lanB")
        << NetLab::lanB << quint16(23) << hex("FF0402FB") << "devB" << QStringList{"192.168.71.104"};
}

void TestDevEmu::answersOnlyOnItsOwnLink()
{
    QFETCH(QString, source);
    QFETCH(quint16, port);
    QFETCH(QByteArray, request);
    QFETCH(QString, link);
    QFETCH(QStringList, devices);

    Listener pc;
    QVERIFY2(pc.open(source.toLatin1().constData()), qPrintable(pc.socket.errorString()));
    QVERIFY(pc.socket.writeDatagram(request, QHostAddress::Broadcast, port) > 0);
    // The source address and port single out this row's probe among the lines of earlier rows. The
    // address is escaped because its dots would otherwise match any character.
    const QString probeLine = QStringLiteral("^probe \\S+ from %1:%2 on %3 devices=(\\d+)$")
                                  .arg(QRegularExpression::escape(source))
                                  .arg(pc.socket.localPort())
                                  .arg(link);
    const QRegularExpressionMatch probe = waitForLine(probeLine);
    QVERIFY(probe.hasMatch());
    // The emulator's own count is checked first; the datagrams that arrive are compared below.
    QCOMPARE(probe.captured(1).toInt(), devices.size());

    // A second round through the same links: whatever the first round sent
    // has arrived once the second round's replies are in.
    QVERIFY(pc.socket.writeDatagram(request, QHostAddress::Broadcast, port) > 0);
    // Two rounds give 2 * 6 = 12 datagrams from devA or 2 * 1 = 2 from devB. A device answering
    // from the wrong link would raise the number.
    QTRY_COMPARE(pc.datagrams.size(), 2 * devices.size());
    QStringList senders;
    for (const QNetworkDatagram &datagram : qAsConst(pc.datagrams))
        senders.append(QHostAddress(datagram.senderAddress().toIPv4Address()).toString());
    senders.sort();
    // Each address is expected twice. Both lists are sorted because replies may arrive in any
    // order.
    QStringList expected = devices + devices;
    expected.sort();
    QCOMPARE(senders, expected);
}

void TestDevEmu::repeatsAndCountedDevices()
{
    Listener pc;
    QVERIFY2(pc.open(NetLab::lanA1), qPrintable(pc.socket.errorString()));
    QVERIFY(pc.socket.writeDatagram(hex("CDF1000000000009F938A8DF"), QHostAddress::Broadcast, 51455) > 0);

    // count=3 repeat=2: three addresses in a row, each answering twice, with
    // its own serial number.
    const QStringList addresses = {"10.71.1.120", "10.71.1.121", "10.71.1.122"};
    // A second probe is not needed: repeat=2 makes each device answer this single one twice.
    for (int i = 0; i < addresses.size(); ++i) {
        QTRY_COMPARE(pc.from(addresses.at(i)).size(), 2);
        // {n} in the list counts from 1, so the three devices carry R1, R2 and R3 at offset 140.
        // The zero byte compared with it shows that the text ends there.
        for (const QNetworkDatagram &datagram : pc.from(addresses.at(i)))
            QCOMPARE(datagram.data().mid(140, 3), "R" + QByteArray::number(i + 1) + '\0');
    }
    const QString replies =
        QStringLiteral("^reply new 10\\.71\\.1\\.12[0-2] to 10\\.71\\.1\\.1:%1 len=204$").arg(pc.socket.localPort());
    // 3 devices * 2 replies = 6 lines. The port in the pattern keeps out replies to probes of
    // other tests.
    QTRY_COMPARE(countLines(replies), 6);
}

// A command reads "INTS:", serial number, check value, mode, port and, for a fixed address, also
// address, netmask and gateway. Mode 1 is automatic and 0 is fixed. An empty CONFIRMATION means
// that the device must stay silent. A "%1" in LINE stands for the sender's port, known only once
// the socket is open.
void TestDevEmu::torvaneSettings_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("confirmation");
    QTest::addColumn<QString>("line");

    QTest::newRow("automatic") << QByteArray("INTS:123456789,53626,1,10001") << "10.71.1.103"
                               << QByteArray("INTO:123456789")
                               << "^ints 123456789 ok 10\\.71\\.1\\.103 ipmode=auto port=10001$";
    QTest::newRow("fixed") << QByteArray("INTS:123456789,53626,0,10001,3232235786,4294967040,3232235777")
                           << "10.71.1.103" << QByteArray("INTO:123456789")
                           << "^ints 123456789 ok 10\\.71\\.1\\.103 ipmode=fixed address=192\\.168\\.1\\.10 "
                              "netmask=255\\.255\\.255\\.0 gateway=192\\.168\\.1\\.1 port=10001$";
    QTest::newRow("another serial number")
        << QByteArray("INTS:SN42,35527,1,10001") << "10.71.1.118" << QByteArray("INTO:SN42")
        << "^ints SN42 ok 10\\.71\\.1\\.118 ipmode=auto port=10001$";
    // An empty serial number is a valid one: it finds the device that has none, its check value is
    // 0, and the confirmation ends at the colon.
    QTest::newRow("empty serial number") << QByteArray("INTS:,0,1,10001") << "10.71.1.117" << QByteArray("INTO:")
                                         << "^ints \"\" ok 10\\.71\\.1\\.117 ipmode=auto port=10001$";
    // One more than the right value. The emulator names both numbers, so the line shows that the
    // check value was the reason for the refusal.
    QTest::newRow("wrong check value") << QByteArray("INTS:123456789,53627,1,10001") << QString() << QByteArray()
                                       << "^ints 123456789 badcrc 10\\.71\\.1\\.103 crc=53627 expected=53626$";
    // The value is right for 123456789 but not for SN42, so a check that ignored the serial number
    // would let it through.
    QTest::newRow("check value of another serial") << QByteArray("INTS:SN42,53626,1,10001") << QString() << QByteArray()
                                                   << "^ints SN42 badcrc 10\\.71\\.1\\.118 crc=53626 expected=35527$";
    QTest::newRow("unknown serial number")
        << QByteArray("INTS:999,0,1,10001") << QString() << QByteArray() << "^ints 999 other from 10\\.71\\.1\\.1:%1$";
    // The mode says fixed but the line ends after the port. The check value is right, so only the
    // missing addresses can be the cause.
    QTest::newRow("fixed without addresses") << QByteArray("INTS:123456789,53626,0,10001") << QString() << QByteArray()
                                             << "^ints 123456789 malformed 10\\.71\\.1\\.103 from 10\\.71\\.1\\.1:%1$";
}

void TestDevEmu::torvaneSettings()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, device);
    QFETCH(QByteArray, confirmation);
    QFETCH(QString, line);

    Listener pc;
    QVERIFY2(pc.open(NetLab::lanA1), qPrintable(pc.socket.errorString()));
    // Settings go to port 10000, and the confirmation comes from there too. The 10001 inside the
    // command is one of the values being set.
    QVERIFY(pc.socket.writeDatagram(command, QHostAddress::Broadcast, 10000) > 0);
    // The port is filled in only where the line has a place for it, as QString::arg warns about a
    // text without one. Waiting for the line also proves that the command has been handled.
    QVERIFY(waitForLine(line.contains(QLatin1String("%1")) ? line.arg(pc.socket.localPort()) : line).hasMatch());
    if (!confirmation.isEmpty()) {
        QTRY_COMPARE(pc.datagrams.size(), 1);
        QCOMPARE(QHostAddress(pc.datagrams.first().senderAddress().toIPv4Address()).toString(), device);
        QCOMPARE(pc.datagrams.first().senderPort(), 10000);
        QCOMPARE(pc.datagrams.first().data(), confirmation);
        return;
    }
    // Nothing may come back: a good command sent after it is answered, and
    // its confirmation must be the only datagram.
    QVERIFY(pc.socket.writeDatagram("INTS:123456789,53626,1,10001", QHostAddress::Broadcast, 10000) > 0);
    // Had the refused command been answered as well, two datagrams would be here instead of one.
    QTRY_VERIFY(!pc.datagrams.isEmpty());
    QTRY_COMPARE(pc.datagrams.last().data(), QByteArray("INTO:123456789"));
    QCOMPARE(pc.datagrams.size(), 1);
}

// One device taken through the order a client uses: read the configuration, change it, reboot,
// connect again and read back the change.
void TestDevEmu::jsonRpcExchange()
{
    QTcpSocket socket;
    QByteArray received;
    // TCP may deliver a reply in several reads, so they are joined, and the comparisons below wait
    // until the whole text is there.
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress(QStringLiteral("10.71.1.104")), 2353);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // The address config.get reports differs from the discovery address.
    socket.write(configGet);
    QTRY_COMPARE(received,
                 QByteArray(R"({"jsonrpc":"2.0","id":4858,"result":{"inet_ipmode":1,"inet_address":"10.9.9.9",)"
                            R"("inet_netmask":"255.255.0.0","inet_gateway":"10.9.0.1"}})"));
    // Emptied before the next request, because the comparisons look at everything received since.
    received.clear();
    socket.write(configSet);
    QTRY_COMPARE(received, QByteArray(R"({"jsonrpc":"2.0","id":8796,"result":true})"));
    QVERIFY(waitForLine(QStringLiteral("^config\\.set 10\\.71\\.1\\.104 ipmode=0 address=10\\.71\\.1\\.150 "
                                       "netmask=255\\.255\\.255\\.0 gateway=10\\.71\\.1\\.1$"))
                .hasMatch());
    received.clear();
    socket.write(reboot);
    QTRY_COMPARE(received, QByteArray(R"({"jsonrpc":"2.0","id":1257,"result":true})"));
    // The answer to the reboot comes first and the device closes the connection after it. The
    // socket also has to be unconnected before it can be used for a new connection below.
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(waitForLine(QStringLiteral("^reboot 10\\.71\\.1\\.104$")).hasMatch());

    // The device keeps what config.set gave it; a request in two pieces is
    // answered once it is complete.
    received.clear();
    socket.connectToHost(QHostAddress(QStringLiteral("10.71.1.104")), 2353);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(configGet.left(40));
    // Sends the first 40 bytes before the rest is queued, as both pieces could otherwise leave
    // together.
    QVERIFY(socket.waitForBytesWritten());
    socket.write(configGet.mid(40));
    QTRY_COMPARE(received,
                 QByteArray(R"({"jsonrpc":"2.0","id":4858,"result":{"inet_ipmode":0,"inet_address":"10.71.1.150",)"
                            R"("inet_netmask":"255.255.255.0","inet_gateway":"10.71.1.1"}})"));
}

// Each row asks a device with one fault of its own. SPLITAT is the number of bytes after which a
// read has to end, or -1 where that does not matter.
void TestDevEmu::jsonRpcMisbehaviour_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("splitAt");
    // How the device ends the connection when it does not answer: "reset",
    // "close", or "" when the connection stays open.
    QTest::addColumn<QString>("ending");

    // What a device reports when the list gives it no inet_ values: a fixed address, which is its
    // own, and the netmask and gateway of devA's network.
    const auto get = [](const char *device) {
        return QByteArray(R"({"jsonrpc":"2.0","id":4858,"result":{"inet_ipmode":0,"inet_address":")") + device
            + R"(","inet_netmask":"255.255.255.0","inet_gateway":"10.71.1.1"}})";
    };
    // Still valid JSON with the same id; only a reader that looks for the exact text "id":4858
    // would miss it.
    QTest::newRow("blank in the id") << "10.71.1.123" << configGet
                                     << get("10.71.1.123").replace("\"id\":4858", "\"id\": 4858") << -1 << "";
    // The final brace is cut off, so the text cannot be parsed although the id in it can be read.
    QTest::newRow("invalid JSON with the id")
        << "10.71.1.124" << configGet << get("10.71.1.124").chopped(1) << -1 << "";
    QTest::newRow("config.set error")
        << "10.71.1.125" << configSet
        << QByteArray(R"({"jsonrpc":"2.0","id":8796,"error":{"code":-32000,"message":"Bad address"}})") << -1 << "";
    QTest::newRow("config.set false") << "10.71.1.126" << configSet
                                      << QByteArray(R"({"jsonrpc":"2.0","id":8796,"result":false})") << -1 << "";
    // The device sends 10 bytes, pauses for 1500 ms and sends the rest, which still fits in the
    // five seconds that QTRY_COMPARE allows by default.
    QTest::newRow("two pieces") << "10.71.1.127" << configGet << get("10.71.1.127") << 10 << "";
    // Both requests in one write: the silent config.get leaves only the
    // config.set reply.
    QTest::newRow("silent config.get") << "10.71.1.130" << configGet + configSet
                                       << QByteArray(R"({"jsonrpc":"2.0","id":8796,"result":true})") << -1 << "";
    // The first 20 bytes are all that ever comes. The connection stays open, so the client gets no
    // sign that the reply is over.
    QTest::newRow("part of the reply") << "10.71.1.122" << configGet << get("10.71.1.122").left(20) << -1 << "";
    QTest::newRow("reset") << "10.71.1.128" << configGet << QByteArray() << -1 << "reset";
    QTest::newRow("close") << "10.71.1.121" << configGet << QByteArray() << -1 << "close";
}

void TestDevEmu::jsonRpcMisbehaviour()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, splitAt);
    QFETCH(QString, ending);

    QTcpSocket socket;
    QByteArray received;
    QList<int> boundaries;
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        received += socket.readAll();
        // Notes the total after each read. A reply in two pieces leaves 10 and then its full
        // length, while one that came whole leaves only the length.
        boundaries.append(received.size());
    });
    socket.connectToHost(QHostAddress(device), 2353);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(request);
    // An empty REPLY marks the rows in which the device ends the connection itself. The emulator's
    // line then tells a reset from a close, since the socket is unconnected after either.
    if (reply.isEmpty()) {
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(received.isEmpty());
        QVERIFY(waitForLine(QStringLiteral("^tcp %1 %2$").arg(QRegularExpression::escape(device), ending)).hasMatch());
        return;
    }
    QTRY_COMPARE(received, reply);
    if (splitAt >= 0)
        QVERIFY2(boundaries.contains(splitAt), qPrintable(QStringLiteral("reads ended at %1").arg([&] {
                     // Spells out the totals for the failure message, such as "10,139", so that
                     // one can see where the reads did end.
                     QStringList ends;
                     for (const int end : qAsConst(boundaries))
                         ends.append(QString::number(end));
                     return ends.join(QLatin1Char(','));
                 }())));
    // Nothing more comes, and the connection stays open.
    QTest::qWait(300);
    // For the partial reply this also shows that the remainder is held back for good and not
    // merely late.
    QCOMPARE(received, reply);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

void TestDevEmu::jsonRpcRepeatedKeys()
{
    QTcpSocket socket;
    QByteArray received;
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress(QStringLiteral("10.71.1.131")), 2353);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(configGet);
    // The stream is cut at tcp_size, wherever in a text that falls.
    QTRY_COMPARE(received.size(), 100000);

    // Whole texts, each one key again and again with an object value, just
    // under 32 KiB, and none of them an answer.
    const QByteArray member = R"("a":{"b":1})";
    // "}}{" is the end of one text followed by the start of the next, and adding 2 steps past the
    // two closing braces. If it is not found, -1 + 2 = 1 fails the check below.
    const int firstEnd = received.indexOf("}}{") + 2;
    QVERIFY(firstEnd > 2);
    const QByteArray text = received.left(firstEnd);
    // One more member would not fit: 2730 members of 11 characters, the commas between them and
    // the outer braces make 32761 bytes of the 32768 allowed.
    QVERIFY2(text.size() <= 32 * 1024 && text.size() > 32 * 1024 - 2 * member.size(),
             qPrintable(QString::number(text.size())));
    // Each member takes 12 characters with its comma. The last has no comma but there are two
    // braces, so the size is 12 * members + 1: (32761 - 1) / 12 = 2730.
    const int members = (text.size() - 1) / (member.size() + 1);
    QCOMPARE(text, '{' + (member + ',').repeated(members - 1) + member + '}');
    // For 32761 bytes that is 100000 / 32761 + 1 = 4 copies, cut to 100000, so the stream ends
    // inside the fourth.
    QCOMPARE(received, text.repeated(100000 / text.size() + 1).left(100000));
    QVERIFY(!received.contains("\"id\""));
    const QString started = QStringLiteral("^tcp 10\\.71\\.1\\.131 repeatkeys id=4858 len=100000 text=%1$");
    QVERIFY(waitForLine(started.arg(text.size())).hasMatch());
    QVERIFY(waitForLine(QStringLiteral("^tcp 10\\.71\\.1\\.131 streamed sent=100000 of=100000$")).hasMatch());
}

// A device that applies the fixed address it takes answers from there next,
// on the link that carries it; one that stays keeps its old address. An
// emulator of its own, on addresses the list above leaves free.
void TestDevEmu::devicesMoveOnChange()
{
    // Started and read like the suite's emulator, but with its lines kept here, so that lines of
    // the other one cannot satisfy the checks below.
    QProcess emulator;
    QStringList lines;
    QByteArray partial;
    connect(&emulator, &QProcess::readyReadStandardOutput, this, [&] {
        partial += emulator.readAllStandardOutput();
        int end;
        while ((end = partial.indexOf('\n')) >= 0) {
            lines.append(QString::fromUtf8(partial.left(end)));
            partial.remove(0, end + 1);
        }
    });
    // Each "-e" carries one device line, which saves writing a list file. S1 has no after_change
    // and is the one expected to stay.
    NetLab::startInDevices(emulator, NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")),
                           {"-e", "torvane ip=192.168.71.110 serial=M1 after_change=move", "-e",
                            "torvane ip=192.168.71.111 serial=S1", "-e",
                            "ostreldevs ip=192.168.71.112 mac=00-1A-2B-3C-4D-70 after_change=move"});
    QVERIFY2(emulator.waitForStarted(), qPrintable(emulator.errorString()));
    QTRY_VERIFY(lines.contains(QStringLiteral("ready")));

    // One socket on each link: the devices start on lanB's side, and those that move have to be
    // heard on lanA's.
    Listener pcA;
    Listener pcB;
    QVERIFY2(pcA.open(NetLab::lanA1), qPrintable(pcA.socket.errorString()));
    QVERIFY2(pcB.open(NetLab::lanB), qPrintable(pcB.socket.errorString()));
    // 10.71.1.105/24, gateway 10.71.1.1, as 32-bit numbers; check values of
    // "M1" and "S1" worked out by hand.
    QVERIFY(
        pcB.socket.writeDatagram("INTS:M1,34693,0,10001,172425577,4294967040,172425473", QHostAddress::Broadcast, 10000)
        > 0);
    QVERIFY(
        pcB.socket.writeDatagram("INTS:S1,33253,0,10001,172425578,4294967040,172425473", QHostAddress::Broadcast, 10000)
        > 0);
    // Both confirm from where they were.
    QTRY_COMPARE(pcB.from(QStringLiteral("192.168.71.110")).size(), 1);
    QTRY_COMPARE(pcB.from(QStringLiteral("192.168.71.111")).size(), 1);
    QCOMPARE(pcB.from(QStringLiteral("192.168.71.110")).first().data(), QByteArray("INTO:M1"));
    QTRY_VERIFY(lines.contains(QStringLiteral("moved 192.168.71.110 to 10.71.1.105")));

    // M1 is on lanA now, S1 still on lanB.
    pcA.datagrams.clear();
    // Drops the confirmations, so that what is counted from here on are answers to the probes
    // below.
    pcB.datagrams.clear();
    QVERIFY(pcA.socket.writeDatagram("IDENTIFY?", QHostAddress::Broadcast, 10001) > 0);
    QVERIFY(pcB.socket.writeDatagram("IDENTIFY?", QHostAddress::Broadcast, 10001) > 0);
    QTRY_COMPARE(pcA.from(QStringLiteral("10.71.1.105")).size(), 1);
    QTRY_COMPARE(pcB.from(QStringLiteral("192.168.71.111")).size(), 1);
    QVERIFY(pcA.from(QStringLiteral("10.71.1.105")).first().data().contains(",M1,"));
    QCOMPARE(pcA.from(QStringLiteral("10.71.1.105")).first().senderPort(), 10001);
    // The old address of M1 has to be silent, and so does the address S1 accepted without applying
    // it. These checks come after both awaited replies are in.
    QVERIFY(pcB.from(QStringLiteral("192.168.71.110")).isEmpty());
    QVERIFY(pcA.from(QStringLiteral("10.71.1.106")).isEmpty());

    // The OstrelDevs device moves on its reboot, JSON-RPC port and all.
    QTcpSocket socket;
    QByteArray received;
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress(QStringLiteral("192.168.71.112")), 2353);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    // The shared request with another address: the one in configSet would lead to 10.71.1.150.
    socket.write(QByteArray(configSet).replace("10.71.1.150", "10.71.1.106"));
    QTRY_COMPARE(received, QByteArray(R"({"jsonrpc":"2.0","id":8796,"result":true})"));
    // config.set alone moves nothing; the new address waits for the reboot.
    QVERIFY(!lines.contains(QStringLiteral("moved 192.168.71.112 to 10.71.1.106")));
    socket.write(reboot);
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(lines.contains(QStringLiteral("moved 192.168.71.112 to 10.71.1.106")));
    received.clear();
    socket.connectToHost(QHostAddress(QStringLiteral("10.71.1.106")), 2353);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(configGet);
    // Answered at the new address, with the configuration that was set at the old one.
    QTRY_VERIFY(received.contains(R"("inet_address":"10.71.1.106")"));
    QVERIFY(pcA.socket.writeDatagram(hex("ff0402fb"), QHostAddress::Broadcast, 23) > 0);
    QTRY_COMPARE(pcA.from(QStringLiteral("10.71.1.106")).size(), 1);
    // The MAC address at offset 9 shows that the same device answers discovery from there.
    QCOMPARE(pcA.from(QStringLiteral("10.71.1.106")).first().data().mid(9, 6), hex("001a2b3c4d70"));

    emulator.terminate();
    QVERIFY(emulator.waitForFinished(10000));
}

// Commands on standard input take a device away and bring it back, move it
// and change its texts while it runs; a command that cannot be done is
// refused and changes nothing.
void TestDevEmu::control()
{
    // Addresses the suite's own emulator leaves free: it answers beside this one.
    QProcess emulator;
    // Answers to commands arrive among the other output, such as probe and moved lines.
    QStringList lines;
    QByteArray partial;
    connect(&emulator, &QProcess::readyReadStandardOutput, this, [&] {
        partial += emulator.readAllStandardOutput();
        int end;
        while ((end = partial.indexOf('\n')) >= 0) {
            lines.append(QString::fromUtf8(partial.left(end)));
            partial.remove(0, end + 1);
        }
    });
    NetLab::startInDevices(emulator, NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")),
                           {"--control", "-e", "torvane ip=10.71.1.107 f0=TV name1=Rack name2=12 serial=SN42", "-e",
                            "new ip=192.168.71.105 name1=Amp name2=B2 mac=00-1A-2B-3C-4D-02"});
    QVERIFY2(emulator.waitForStarted(), qPrintable(emulator.errorString()));
    QTRY_VERIFY(lines.contains(QStringLiteral("ready")));
    // Sends one command and returns the answer to it. Only lines added after the write are
    // searched, since answers do not repeat in a way that tells old from new. It has to be used
    // for one command at a time; after ten seconds it returns a text that no comparison expects.
    auto command = [&](const QByteArray &line) {
        const int before = lines.size();
        emulator.write(line + '\n');
        QString answer;
        const bool answered = QTest::qWaitFor(
            [&] {
                for (int i = before; i < lines.size(); ++i) {
                    if (lines.at(i).startsWith(QLatin1String("control "))) {
                        answer = lines.at(i);
                        return true;
                    }
                }
                return false;
            },
            10000);
        return answered ? answer : QStringLiteral("(no answer)");
    };

    Listener pcA;
    Listener pcB;
    QVERIFY2(pcA.open(NetLab::lanA1), qPrintable(pcA.socket.errorString()));
    QVERIFY2(pcB.open(NetLab::lanB), qPrintable(pcB.socket.errorString()));

    // The answer repeats the command percent-encoded, a blank as %20 and a quote as %22, so it
    // remains a single word on the line. devices=1 is the number of devices it applied to.
    QCOMPARE(command("set 10.71.1.107 name1=\"Hall 1\" firmware=2.00"),
             QStringLiteral("control ok devices=1 set%2010.71.1.107%20name1=%22Hall%201%22%20firmware=2.00"));
    QVERIFY(pcA.socket.writeDatagram("IDENTIFY?", QHostAddress::Broadcast, 10001) > 0);
    QTRY_COMPARE(pcA.from(QStringLiteral("10.71.1.107")).size(), 1);
    // Only the two keys of the command changed; f0, the second name and the serial number are as
    // they were.
    QCOMPARE(pcA.from(QStringLiteral("10.71.1.107")).first().data(), QByteArray("IDENTIFY:TV,Hall 1,12,SN42,2.00"));

    // Away, it hears the probe and answers nothing; back, it answers again.
    QVERIFY(command("away 10.71.1.107").startsWith(QLatin1String("control ok devices=1 ")));
    pcA.datagrams.clear();
    QVERIFY(pcA.socket.writeDatagram("IDENTIFY?", QHostAddress::Broadcast, 10001) > 0);
    // The probe is reported with no device to answer it, so the silence is not due to a lost
    // datagram.
    QTRY_VERIFY(lines.contains(
        QStringLiteral("probe torvane from 10.71.1.1:%1 on devA devices=0").arg(pcA.socket.localPort())));
    QVERIFY(command("back 10.71.1.107").startsWith(QLatin1String("control ok devices=1 ")));
    // Checked after the "back" command has gone through, which gives a wrong reply time to arrive.
    // Coming back must not bring a late answer to the earlier probe either.
    QVERIFY(pcA.from(QStringLiteral("10.71.1.107")).isEmpty());
    QVERIFY(pcA.socket.writeDatagram("IDENTIFY?", QHostAddress::Broadcast, 10001) > 0);
    QTRY_COMPARE(pcA.from(QStringLiteral("10.71.1.107")).size(), 1);

    // Moved, a new-protocol device answers from its new address and writes
    // that address into its reply.
    QVERIFY(command("move 192.168.71.105 192.168.71.121").startsWith(QLatin1String("control ok devices=1 ")));
    // Not waited for: the move has to be reported by the time the command is answered.
    QVERIFY(lines.contains(QStringLiteral("moved 192.168.71.105 to 192.168.71.121")));
    QVERIFY(pcB.socket.writeDatagram(hex("cdf1000000000009f938a8df"), QHostAddress::Broadcast, 51455) > 0);
    QTRY_COMPARE(pcB.from(QStringLiteral("192.168.71.121")).size(), 1);
    QVERIFY(pcB.from(QStringLiteral("192.168.71.105")).isEmpty());
    // C0 A8 47 79 is 192.168.71.121. The entry gives no payload_ip, so the address in the reply
    // follows the device.
    QCOMPARE(pcB.from(QStringLiteral("192.168.71.121")).first().data().mid(68, 4), hex("c0a84779"));

    // An unknown command, an address no device has, a missing address, a second name of four
    // characters, a key that cannot be changed while running, a bad percent code behind a valid
    // name, and a target that is no address.
    for (const QByteArray &wrong :
         {QByteArray("frob 10.71.1.107"), QByteArray("away 10.71.1.250"), QByteArray("away"),
          QByteArray("set 192.168.71.121 name2=ABCD"), QByteArray("set 10.71.1.107 serial=X1"),
          QByteArray("set 10.71.1.107 name1=Rack name2=%ZZ"), QByteArray("move 10.71.1.107 somewhere")})
        QVERIFY2(command(wrong).startsWith(QLatin1String("control error ")), wrong.constData());
    // Nothing of a refused command was set, its valid part included.
    pcA.datagrams.clear();
    QVERIFY(pcA.socket.writeDatagram("IDENTIFY?", QHostAddress::Broadcast, 10001) > 0);
    QTRY_COMPARE(pcA.from(QStringLiteral("10.71.1.107")).size(), 1);
    // The name is still "Hall 1": the command with name1=Rack and a bad name2 was refused as a
    // whole.
    QCOMPARE(pcA.from(QStringLiteral("10.71.1.107")).first().data(), QByteArray("IDENTIFY:TV,Hall 1,12,SN42,2.00"));

    emulator.terminate();
    QVERIFY(emulator.waitForFinished(10000));
}

// The same commands appended to a control file: what it held at the start
// first, then each line once its end is written, in order; a line too long
// to be a command is dropped whole.
void TestDevEmu::controlFile()
{
    const QString path = m_dir.filePath(QStringLiteral("control"));
    // Stays open for the whole test, so that lines are added to the file while the emulator reads
    // it.
    QFile control(path);
    QVERIFY(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(control.write("set 10.71.1.107 name1=Early\n") > 0);
    // QFile keeps small writes in its own buffer; without a flush the emulator would not see them.
    QVERIFY(control.flush());
    auto append = [&control](const QByteArray &bytes) {
        return control.write(bytes) == bytes.size() && control.flush();
    };

    QProcess emulator;
    QStringList lines;
    QByteArray partial;
    connect(&emulator, &QProcess::readyReadStandardOutput, this, [&] {
        partial += emulator.readAllStandardOutput();
        int end;
        while ((end = partial.indexOf('\n')) >= 0) {
            lines.append(QString::fromUtf8(partial.left(end)));
            partial.remove(0, end + 1);
        }
    });
    NetLab::startInDevices(
        emulator, NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")),
        {"--control-file", path, "-e", "torvane ip=10.71.1.107 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.00"});
    QVERIFY2(emulator.waitForStarted(), qPrintable(emulator.errorString()));
    // The answers so far, oldest first. Their positions in this list are what the checks below
    // rely on.
    const auto answers = [&lines] {
        QStringList out;
        for (const QString &line : qAsConst(lines)) {
            if (line.startsWith(QLatin1String("control ")))
                out << line;
        }
        return out;
    };
    QTRY_COMPARE(answers(), QStringList{QStringLiteral("control ok devices=1 set%2010.71.1.107%20name1=Early")});
    // "ready" is the first line of all, so the commands already in the file are answered after it
    // and not before.
    QCOMPARE(lines.indexOf(QStringLiteral("ready")), 0);

    Listener pcA;
    QVERIFY2(pcA.open(NetLab::lanA1), qPrintable(pcA.socket.errorString()));
    // Asks the device for its present texts. A failure comes back as a text in parentheses, so the
    // comparison shows whether the probe or the reply was missing.
    const auto identify = [&pcA] {
        pcA.datagrams.clear();
        if (pcA.socket.writeDatagram("IDENTIFY?", QHostAddress::Broadcast, 10001) <= 0)
            return QByteArray("(not sent)");
        if (!QTest::qWaitFor([&pcA] { return !pcA.from(QStringLiteral("10.71.1.107")).isEmpty(); }, 10000))
            return QByteArray("(no reply)");
        return pcA.from(QStringLiteral("10.71.1.107")).first().data();
    };
    QCOMPARE(identify(), QByteArray("IDENTIFY:TV,Early,12,SN42,1.00"));

    // Two in one write, answered in their order; the device answers again.
    QVERIFY(append("away 10.71.1.107\nback 10.71.1.107\n"));
    // One answer from the start plus two new ones.
    QTRY_COMPARE(answers().size(), 3);
    QVERIFY(answers().at(1).startsWith(QLatin1String("control ok devices=1 away")));
    QVERIFY(answers().at(2).startsWith(QLatin1String("control ok devices=1 back")));

    // Half a line is no command until its end comes.
    QVERIFY(append("set 10.71.1.107 name1=Ha"));
    // Joins the unfinished line and completes it, at more than 5000 characters. The "ll" that
    // follows is then a line of its own, not the rest of a name "Hall".
    QVERIFY(append(QByteArray(5000, 'x') + '\n'));
    QVERIFY(append("ll\n"));
    QVERIFY(append("set 10.71.1.107 name2=7\n"));
    // Three lines ended but only two answers are expected, 3 + 2 = 5: a refusal, then the success
    // of the last command. The line that was dropped gets none.
    QTRY_COMPARE(answers().size(), 5);
    QVERIFY2(answers().at(3).startsWith(QLatin1String("control error ")), qPrintable(answers().at(3)));
    QVERIFY2(answers().at(4).startsWith(QLatin1String("control ok devices=1 set%2010.71.1.107%20name2=7")),
             qPrintable(answers().at(4)));
    // Still "Early": no part of the long line was applied, and the reader was back in step for the
    // command after it.
    QCOMPARE(identify(), QByteArray("IDENTIFY:TV,Early,7,SN42,1.00"));

    emulator.terminate();
    QVERIFY(emulator.waitForFinished(10000));
}

// Exit code 1 stands for a valid list that this host cannot serve, and 2 for a list that is wrong,
// empty or cannot be read.
void TestDevEmu::refusesBadStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("address not here") << QStringList{"-e", "torvane ip=10.71.1.250"} << 1
                                      << "line 1: 10.71.1.250 is not an address of this host";
    // The port is held by the suite's own emulator, so this row depends on that one running.
    QTest::newRow("JSON-RPC port taken") << QStringList{"-e", "ostreldevs ip=10.71.1.104"} << 1
                                         << "cannot listen on TCP 10.71.1.104:2353";
    QTest::newRow("bad line") << QStringList{"-e", "torvane ip=10.71.1.103", "-e", "torvane ip=10.71.1.103 colour=red"}
                              << 2 << "line 1: unknown key \"colour\" for torvane";
    // Only the path and the colon are compared; the reason after them is left open.
    QTest::newRow("no list") << QStringList{"/nonexistent/devices.txt"} << 2 << "/nonexistent/devices.txt:";
    QTest::newRow("no devices") << QStringList{"-e", "# nothing"} << 2 << "no devices given";
}

void TestDevEmu::refusesBadStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QProcess emulator;
    NetLab::startInDevices(emulator, NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")), arguments);
    // These emulators are expected to give up by themselves; one that kept running would fail
    // here.
    QVERIFY(emulator.waitForFinished(10000));
    const QString errors = QString::fromUtf8(emulator.readAllStandardError());
    QCOMPARE(emulator.exitCode(), exitCode);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    // A refused start must not announce itself, since a test waiting for "ready" would take it as
    // running.
    QVERIFY(!emulator.readAllStandardOutput().contains("ready"));
}

// Without a GUI application object, so the test needs no display. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDevEmu)
#include "tst_devemu.moc"
