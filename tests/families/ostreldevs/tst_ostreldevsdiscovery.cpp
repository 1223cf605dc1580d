/*
 * Checks how a discovery reply is accepted and decoded, without network traffic. Reply builds the
 * bytes of a frame from named fields, datagram() wraps them with a sender address, and feed()
 * hands the result to a new worker and returns what it reports. The decode table pairs payloads
 * with the expected outcome, changedByteIsRejected() flips a bit in a good frame, and the last two
 * tests look at the log line and at repeated replies.
 */
#include "families/ostreldevs/OstrelDevsWorker.h"
#include "model/DeviceTypes.h"

#include "MessageCapture.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QtEndian>
#include <QtTest>

namespace {

// The defaults make an accepted reply. A test changes single fields and calls bytes() again, which
// computes byte 0 anew, so a row passes or fails for the changed field and not for a stale sum.
struct Reply
{
    quint8 frameLength = 0x54;
    quint8 type = 2;
    quint8 format = 1;
    quint8 serial = 0x2A;
    QByteArray mac = QByteArray::fromHex("001a2b3c4d5e");
    // Format 1 shows this as its two 16-bit halves in hex, 0x0002 and 0x000A giving "2.a"; formats
    // 0 and 2 show the whole number, 2 * 65536 + 10 = 131082.
    quint32 version = 0x0002000A;
    QByteArray name = "Sensor-7";
    int size = OstrelDevsWorker::ReplySize;
    // Whether byte 0 is set so that the first frameLength bytes add up to 0.
    bool balanced = true;

    QByteArray bytes() const
    {
        QByteArray out(qMax(size, OstrelDevsWorker::ReplySize), '\0');
        out[1] = static_cast<char>(frameLength);
        out[2] = static_cast<char>(type);
        out[3] = static_cast<char>(format);
        out[4] = static_cast<char>(serial);
        out[5] = '\x11';
        out[6] = '\x22';
        out.replace(9, 6, mac);
        qToLittleEndian(version, out.data() + 15);
        // Offset 19 plus 65 name bytes ends exactly at 84, so a full-length name leaves no room
        // for a terminating zero.
        out.replace(19, qMin(name.size(), 65), name.left(65));
        out.resize(OstrelDevsWorker::ReplySize);
        // The length byte is read as signed, as the rows for 0x80 and up expect: 0x54 covers 84
        // bytes, 0xC3 is -61 and covers none, and 100 is capped at the 84 bytes there are.
        const int covered = qMin(static_cast<int>(static_cast<qint8>(frameLength)), int(out.size()));
        quint8 sum = 0;
        for (int i = 1; i < covered; ++i)
            sum = static_cast<quint8>(sum + static_cast<quint8>(out.at(i)));
        // Negating the sum makes the total 0 modulo 256; the other branch makes it 1. With nothing
        // covered, an unbalanced frame therefore starts with 1 instead of 0.
        out[0] = static_cast<char>(balanced ? static_cast<quint8>(-sum) : static_cast<quint8>(1 - sum));
        out.resize(size);
        return out;
    }
};

QNetworkDatagram datagram(const QByteArray &payload, const QString &sender = QStringLiteral("10.71.1.100"))
{
    QNetworkDatagram d(payload, QHostAddress(QStringLiteral("10.71.1.1")), 50000);
    d.setSender(QHostAddress(sender), OstrelDevsWorker::DiscoveryPort);
    return d;
}

} // namespace

// The discovery reply check and decoding, fed with datagrams directly.
class tst_OstrelDevsDiscovery final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void changedByteIsRejected_data();
    void changedByteIsRejected();
    void foundLine();
    void repeatsAreReported();

private:
    QList<BaseDeviceInfo> feed(const QNetworkDatagram &d);
};

// A new worker per call keeps the calls independent. Worker and test share a thread, so dataReady
// runs the lambda directly and found is filled by the time processIncomingDatagram() returns.
QList<BaseDeviceInfo> tst_OstrelDevsDiscovery::feed(const QNetworkDatagram &d)
{
    OstrelDevsWorker worker;
    QList<BaseDeviceInfo> found;
    connect(&worker, &BaseDeviceWorker::dataReady, this, [&found](const BaseDeviceInfo &info) { found << info; });
    BaseDeviceWorker &base = worker;
    base.processIncomingDatagram(d);
    return found;
}

// Rows change r step by step and keep earlier changes until r is reset to Reply(). Rejected rows
// leave the text columns empty, since decode() returns before it reads them.
void tst_OstrelDevsDiscovery::decode_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("mac");

    const QString ip = QStringLiteral("10.71.1.100");
    const QString mac = QStringLiteral("00-1A-2B-3C-4D-5E");
    Reply r;
    QTest::addRow("whole frame summed") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                        << "2.a" << mac;

    r = Reply();
    r.size = 83;
    QTest::addRow("83 bytes") << r.bytes() << ip << false << ""
                              << ""
                              << ""
                              << ""
                              << "";
    // The frame length 84 fits in 85 bytes and the first 84 still add up to 0, so the datagram's
    // size is what gets this one refused.
    r.size = 85;
    QTest::addRow("85 bytes") << r.bytes() << ip << false << ""
                              << ""
                              << ""
                              << ""
                              << "";

    r = Reply();
    r.balanced = false;
    QTest::addRow("bad sum") << r.bytes() << ip << false << ""
                             << ""
                             << ""
                             << ""
                             << "";

    // With length 0 the sum is not checked, as byte 0 is 1 here, and byte 3 is not used either: it
    // holds 1, yet the version comes out in decimal.
    r = Reply();
    r.frameLength = 0;
    r.balanced = false;
    QTest::addRow("L 0, no sum, F 0") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                      << "131082" << mac;
    r.type = 5;
    QTest::addRow("L 0 without type 2") << r.bytes() << ip << false << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "";

    r = Reply();
    r.frameLength = 3;
    r.type = 5;
    QTest::addRow("L 3 without type 2") << r.bytes() << ip << false << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "";
    // Length 3 covers bytes 0 to 2, so 3 + 2 = 5 makes byte 0 0xFB. The format at byte 3 lies
    // outside the frame and the version stays decimal.
    r.type = 2;
    QTest::addRow("L 3 type 2 summed") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                       << "131082" << mac;
    r.balanced = false;
    QTest::addRow("L 3 type 2 bad sum") << r.bytes() << ip << false << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "";

    // At lengths 4 and 5 a type of 9 passes. Byte 3 is inside a frame of 4 but sets the format
    // only in the frame of 5, hence 131082 here and "2.a" in the next row.
    r = Reply();
    r.frameLength = 4;
    r.type = 9;
    QTest::addRow("L 4: type not examined, F 0") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                                 << "131082" << mac;
    r.frameLength = 5;
    QTest::addRow("L 5: F from byte 3") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                        << "2.a" << mac;

    // As signed bytes these are -128, -61 and -1. They skip the sum like length 0 and still need
    // type 2, but unlike length 0 they take the format from byte 3.
    for (const quint8 negative : {quint8(0x80), quint8(0xC3), quint8(0xFF)}) {
        r = Reply();
        r.frameLength = negative;
        r.balanced = false;
        QTest::addRow("L 0x%02X, no sum, F from byte 3", negative)
            << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
            << "2.a" << mac;
        r.type = 0;
        QTest::addRow("L 0x%02X without type 2", negative) << r.bytes() << ip << false << ""
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << "";
    }

    // The frame would run past the datagram: dropped even when the 84 bytes
    // present add up to 0.
    for (const quint8 tooLong : {quint8(85), quint8(100), quint8(127)}) {
        r = Reply();
        r.frameLength = tooLong;
        QTest::addRow("L %d", tooLong) << r.bytes() << ip << false << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "";
    }

    r = Reply();
    r.format = 2;
    QTest::addRow("F 2 is decimal") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                    << "131082" << mac;
    r.format = 1;
    r.version = 0x00ABCDEF;
    QTest::addRow("F 1 lower-case hex") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                        << "ab.cdef" << mac;
    r.version = 0xFFFFFFFF;
    r.format = 0;
    QTest::addRow("largest version") << r.bytes() << ip << true << "Sensor-7" << ip << "0000002A"
                                     << "4294967295" << mac;

    r = Reply();
    r.serial = 0xF0;
    r.mac = QByteArray::fromHex("a0b1c2d3e4f5");
    QTest::addRow("serial and MAC upper-case") << r.bytes() << ip << true << "Sensor-7" << ip << "000000F0"
                                               << "2.a"
                                               << "A0-B1-C2-D3-E4-F5";

    // The Z shows whether the last of the 65 bytes, at offset 83, is kept.
    const QByteArray longName = QByteArray(64, 'n') + 'Z';
    r = Reply();
    r.name = longName;
    QTest::addRow("65-character name") << r.bytes() << ip << true << QString::fromLatin1(longName) << ip << "0000002A"
                                       << "2.a" << mac;
    r.name = QByteArray("abc\0def", 7);
    QTest::addRow("name ends at zero") << r.bytes() << ip << true << "abc" << ip << "0000002A"
                                       << "2.a" << mac;
    r.name = QStringLiteral("Zählwerk Süd").toUtf8();
    QTest::addRow("UTF-8 name") << r.bytes() << ip << true << QStringLiteral("Zählwerk Süd") << ip << "0000002A"
                                << "2.a" << mac;

    r = Reply();
    QTest::addRow("IPv4-mapped sender") << r.bytes() << "::ffff:10.71.1.100" << true << "Sensor-7" << ip << "0000002A"
                                        << "2.a" << mac;
}

void tst_OstrelDevsDiscovery::decode()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, sender);
    QFETCH(bool, accepted);

    const QList<BaseDeviceInfo> found = feed(datagram(payload, sender));
    QCOMPARE(found.size(), accepted ? 1 : 0);
    if (!accepted)
        return;
    const BaseDeviceInfo &info = found.first();
    QCOMPARE(info.deviceType, int(OstrelDevs));
    QTEST(info.name, "name");
    QTEST(info.ipAddress, "ip");
    QTEST(info.serialNumber, "serial");
    QTEST(info.firmwareVersion, "firmware");
    QTEST(info.macAddress, "mac");
}

// Byte 1 is left out because it is the frame length: flipping 0x40 turns 84 into 20, which changes
// which bytes are summed, so a refusal would not follow from the sum alone.
void tst_OstrelDevsDiscovery::changedByteIsRejected_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < OstrelDevsWorker::ReplySize; ++i) {
        if (i != 1)
            QTest::addRow("byte %d", i) << i;
    }
}

void tst_OstrelDevsDiscovery::changedByteIsRejected()
{
    QFETCH(int, index);
    QByteArray payload = Reply().bytes();
    QCOMPARE(feed(datagram(payload)).size(), 1);
    // Flipping one bit moves the sum by 64 up or down, so it can't stay 0 modulo 256.
    payload[index] = static_cast<char>(payload.at(index) ^ 0x40);
    QCOMPARE(feed(datagram(payload)).size(), 0);
}

void tst_OstrelDevsDiscovery::foundLine()
{
    MessageCapture capture;
    QCOMPARE(feed(datagram(Reply().bytes())).size(), 1);
    QCOMPARE(capture.messages(),
             QStringList{QStringLiteral(R"(Found "Sensor-7" | IP: "10.71.1.100" | SN: "0000002A" | FW: "2.a")")});

    capture.clear();
    QByteArray bad = Reply().bytes();
    bad[0] = static_cast<char>(bad.at(0) + 1);
    QCOMPARE(feed(datagram(bad)).size(), 0);
    QVERIFY(capture.messages().isEmpty());
}

// Uses one worker for both datagrams, where feed() would make two, so a worker that remembered the
// devices it has seen would count 1.
void tst_OstrelDevsDiscovery::repeatsAreReported()
{
    OstrelDevsWorker worker;
    int count = 0;
    connect(&worker, &BaseDeviceWorker::dataReady, this, [&count] { ++count; });
    BaseDeviceWorker &base = worker;
    base.processIncomingDatagram(datagram(Reply().bytes()));
    base.processIncomingDatagram(datagram(Reply().bytes()));
    QCOMPARE(count, 2);
}

QTEST_GUILESS_MAIN(tst_OstrelDevsDiscovery)
#include "tst_ostreldevsdiscovery.moc"
