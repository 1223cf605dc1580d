// Decoding of the new-protocol reply, fed straight into the worker: no thread
// and no socket.
#include "NewProtocolPackets.h"

#include "families/newprotocol/NewProtocolWorker.h"
#include "model/BaseDeviceInfo.h"
#include "MessageCapture.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Reply = NewProtocolPackets::Reply;

const QString deviceA = QStringLiteral("10.71.1.100");

// Only the address departs from the defaults of Reply, so rows built with this can expect the
// standard name, serial number, firmware and MAC address.
QByteArray withAddress(const QByteArray &address)
{
    Reply fields;
    fields.address = address;
    return NewProtocolPackets::reply(fields);
}

QByteArray withFirmware(const QByteArray &firmware)
{
    Reply fields;
    fields.firmware = firmware;
    return NewProtocolPackets::reply(fields);
}

QByteArray withName(const QByteArray &firstPart, const QByteArray &secondPart)
{
    Reply fields;
    fields.nameFirstPart = firstPart;
    fields.nameSecondPart = secondPart;
    return NewProtocolPackets::reply(fields);
}
} // namespace

// Qt Test runs initTestCase() first, then decodes() and ignored() once per row of their _data()
// partner. A new worker is built for each run, so no row can depend on what an earlier one left
// behind.
class tst_NewProtocolWorker final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void decodes_data();
    void decodes();
    void ignored_data();
    void ignored();
    void foundLineQuotesTheValues();
};

void tst_NewProtocolWorker::initTestCase()
{
    // QSignalSpy keeps the signal's arguments as QVariant, so the type has to be known to the
    // meta-type system before the first spy is made.
    qRegisterMetaType<BaseDeviceInfo>("BaseDeviceInfo");
}

void tst_NewProtocolWorker::decodes_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("expectedIp");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedSerial");
    QTest::addColumn<QString>("expectedFirmware");
    QTest::addColumn<QString>("expectedMac");

    // What the default Reply decodes to. A row spells out its own text only where its payload
    // departs from these values.
    const QString ip = QStringLiteral("10.0.0.5");
    const QString name = QStringLiteral("ABC-12");
    const QString serial = QStringLiteral("SN1");
    const QString firmware = QStringLiteral("3.00");
    const QString mac = QStringLiteral("00-1A-2B-3C-4D-5E");

    QTest::newRow("address 0A 00 00 05, not the sender's")
        << NewProtocolPackets::reply(Reply()) << deviceA << ip << name << serial << firmware << mac;
    // The form of the sender's address has no influence either: the record still carries the
    // address from the payload.
    QTest::newRow("IPv4-mapped sender") << NewProtocolPackets::reply(Reply()) << "::ffff:192.168.71.100" << ip << name
                                        << serial << firmware << mac;
    QTest::newRow("address C0 A8 01 0A") << withAddress(QByteArray::fromHex("C0A8010A")) << deviceA << "192.168.1.10"
                                         << name << serial << firmware << mac;
    // Highest value in all four bytes. Bytes taken as signed numbers would give -1 here instead of
    // 255.
    QTest::newRow("address FF FF FF FF") << withAddress(QByteArray::fromHex("FFFFFFFF")) << deviceA << "255.255.255.255"
                                         << name << serial << firmware << mac;
    // The hyphen is written even when a part is empty, on either side.
    QTest::newRow("empty second name part")
        << withName("ABC", "") << deviceA << ip << "ABC-" << serial << firmware << mac;
    QTest::newRow("empty first name part") << withName("", "12") << deviceA << ip << "-12" << serial << firmware << mac;
    // The second part lies directly before the first in the payload and is read up to a zero byte.
    // "1234" fills its field, so reading goes on through "ABC" and stops at the zero after it.
    QTest::newRow("second name part without zero runs into the first")
        << withName("ABC", "1234") << deviceA << ip << "ABC-1234ABC" << serial << firmware << mac;
    // Name parts are data, not format text. Chained QString::arg() calls would take the %1 and %2
    // inside them for place markers and substitute them.
    QTest::newRow("percent sign in a name part")
        << withName("A%2", "%1") << deviceA << ip << "A%2-%1" << serial << firmware << mac;
    QTest::newRow("UTF-8 name") << withName("K\xC3\xBChl", "7") << deviceA << ip << QStringLiteral("Kühl-7") << serial
                                << firmware << mac;
    // The low byte comes first: D2 04 is 0x04D2 = 1234, shown in hundredths as 12.34.
    QTest::newRow("firmware D2 04") << withFirmware(QByteArray::fromHex("D204")) << deviceA << ip << name << serial
                                    << "12.34" << mac;
    // 0x2C01 = 11265 gives 112.65. Read high byte first, the same bytes would be 300 and give
    // 3.00, so this row pins the byte order.
    QTest::newRow("firmware 01 2C") << withFirmware(QByteArray::fromHex("012C")) << deviceA << ip << name << serial
                                    << "112.65" << mac;
    // The two decimals stay even when the value is zero.
    QTest::newRow("firmware 00 00") << withFirmware(QByteArray::fromHex("0000")) << deviceA << ip << name << serial
                                    << "0.00" << mac;
    // 65535 is the largest value; a signed 16-bit reading would turn it into -1.
    QTest::newRow("firmware FF FF") << withFirmware(QByteArray::fromHex("FFFF")) << deviceA << ip << name << serial
                                    << "655.35" << mac;

    Reply lettersInMac;
    lettersInMac.mac = QByteArray::fromHex("a0b1c2d3e4f5");
    QTest::newRow("MAC in upper case") << NewProtocolPackets::reply(lettersInMac) << deviceA << ip << name << serial
                                       << firmware << "A0-B1-C2-D3-E4-F5";

    // No zero byte from the serial number to the end of the payload: the
    // text ends with the payload (the firmware bytes are part of it).
    QByteArray serialToTheEnd = NewProtocolPackets::reply(Reply());
    // Swaps 64 bytes for 64, so the payload keeps its 204 bytes (140 + 64) and still passes the
    // length check. The firmware bytes become 5A 5A, which is 23130 and therefore 231.30 in the
    // row below.
    serialToTheEnd.replace(140, 64, QByteArray(64, 'Z'));
    QTest::newRow("serial number without zero runs to the end")
        << serialToTheEnd << deviceA << ip << name << QString(64, QLatin1Char('Z')) << "231.30" << mac;
}

void tst_NewProtocolWorker::decodes()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, sender);
    // Checks the test's own builder first: a payload of another length would be dropped, and the
    // failure would look like a decoding error.
    QCOMPARE(payload.size(), 204);

    NewProtocolWorker worker;
    QSignalSpy spy(&worker, &BaseDeviceWorker::dataReady);
    // The call decodes and emits dataReady before it returns, so the count can be checked at once
    // without an event loop.
    worker.processIncomingDatagram(NewProtocolPackets::received(payload, sender));

    QCOMPARE(spy.count(), 1);
    const auto info = spy.at(0).at(0).value<BaseDeviceInfo>();
    // 1 marks a new-protocol record; the old-protocol worker reports 0.
    QCOMPARE(info.deviceType, 1);
    QTEST(info.ipAddress, "expectedIp");
    QTEST(info.name, "expectedName");
    QTEST(info.serialNumber, "expectedSerial");
    QTEST(info.firmwareVersion, "expectedFirmware");
    QTEST(info.macAddress, "expectedMac");
}

void tst_NewProtocolWorker::ignored_data()
{
    QTest::addColumn<QByteArray>("payload");

    Reply shortReply;
    shortReply.size = 203;
    Reply longReply;
    longReply.size = 205;
    Reply fifthByteC1;
    // Both altered signatures begin with E1 98 00 00. Comparing only those four bytes would let
    // both through, and comparing seven would still accept the one that ends in 0A.
    fifthByteC1.signature = QByteArray::fromHex("E1980000C1000009");
    Reply lastSignatureByte;
    lastSignatureByte.signature = QByteArray::fromHex("E1980000C000000A");

    QTest::newRow("203 bytes") << NewProtocolPackets::reply(shortReply);
    QTest::newRow("205 bytes") << NewProtocolPackets::reply(longReply);
    QTest::newRow("fifth byte C1") << NewProtocolPackets::reply(fifthByteC1);
    QTest::newRow("eighth byte 0A") << NewProtocolPackets::reply(lastSignatureByte);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("our own probe") << NewProtocolPackets::probe();
    // The right length with a wrong signature: length alone must not be enough.
    QTest::newRow("204 zero bytes") << QByteArray(204, '\0');
}

void tst_NewProtocolWorker::ignored()
{
    QFETCH(QByteArray, payload);

    NewProtocolWorker worker;
    QSignalSpy spy(&worker, &BaseDeviceWorker::dataReady);
    MessageCapture capture;
    worker.processIncomingDatagram(NewProtocolPackets::received(payload, deviceA));
    QCOMPARE(spy.count(), 0);
    // A dropped datagram is also silent: it yields no record and no log line.
    QCOMPARE(capture.messages(), QStringList());
}

void tst_NewProtocolWorker::foundLineQuotesTheValues()
{
    NewProtocolWorker worker;
    MessageCapture capture;
    worker.processIncomingDatagram(NewProtocolPackets::received(NewProtocolPackets::reply(Reply()), deviceA));

    // Texts appear in quotes, as QDebug prints a QString. The IP is the one from the payload, not
    // deviceA. The raw literal keeps the inner quotes free of escapes.
    QCOMPARE(capture.startingWith(QStringLiteral("Found")),
             QStringList{QStringLiteral(R"(Found "ABC-12" | IP: "10.0.0.5" | SN: "SN1" | FW: "3.00")")});
}

QTEST_GUILESS_MAIN(tst_NewProtocolWorker)

#include "tst_newprotocolworker.moc"
