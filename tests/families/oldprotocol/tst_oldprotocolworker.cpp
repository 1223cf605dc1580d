// Decoding of the old-protocol replies, fed straight into the worker: no
// thread and no socket (with no search started the worker holds no socket, so
// its information requests go nowhere).
#include "OldProtocolPackets.h"

#include "families/oldprotocol/OldProtocolWorker.h"
#include "model/BaseDeviceInfo.h"
#include "MessageCapture.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString deviceA = QStringLiteral("10.71.1.100");
const QString deviceB = QStringLiteral("10.71.1.101");
// The two addresses differ only in their last byte, so a mix-up between the devices shows there.
const QByteArray macA = QByteArray::fromHex("0080A3D1EA01");
const QByteArray macB = QByteArray::fromHex("0080A3D1EAFE");
const QString macAText = QStringLiteral("00-80-A3-D1-EA-01");
const QString macBText = QStringLiteral("00-80-A3-D1-EA-FE");

// Characters of value 0, not the digit '0'; they stand for the padding that the decoder keeps in
// the texts.
QString zeros(int count)
{
    return QString(count, QChar(0));
}

QNetworkDatagram identification(const QByteArray &mac, const QString &sender)
{
    return OldProtocolPackets::received(OldProtocolPackets::identificationReply(mac), sender);
}

// This reply has no field for a MAC address. One that shows up in its record can only come from an
// earlier identification.
QNetworkDatagram information(const QString &sender)
{
    return OldProtocolPackets::received(
        OldProtocolPackets::informationReply(QByteArray::fromHex("012C"), "SN1", "Rack"), sender);
}

// The first index picks the emission, the second the signal's first argument.
BaseDeviceInfo recordAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<BaseDeviceInfo>();
}
} // namespace

// Tests come in two kinds: those that decode a single reply, and those that feed several datagrams
// to the same worker, because it remembers MAC addresses from one datagram to the next. A new
// worker is built for each row, so nothing is carried over between rows.
class tst_OldProtocolWorker final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void informationReply_data();
    void informationReply();
    void ignored_data();
    void ignored();
    void identificationRecognisedByKind_data();
    void identificationRecognisedByKind();
    void macFromSameSenderEarlier_data();
    void macFromSameSenderEarlier();
    void repeatedInformationRepliesAreRepeatedRecords();
    void foundLineQuotesTheValues();
};

void tst_OldProtocolWorker::initTestCase()
{
    // QSignalSpy keeps the signal's arguments as QVariant, so the type has to be known to the
    // meta-type system before the first spy is made.
    qRegisterMetaType<BaseDeviceInfo>("BaseDeviceInfo");
}

void tst_OldProtocolWorker::informationReply_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expectedFirmware");
    QTest::addColumn<QString>("expectedSerial");
    QTest::addColumn<QString>("expectedName");

    // The high byte comes first: 0x012C = 300, shown in hundredths as 3.00. The padding is part of
    // the expected texts: 3 + 13 characters fill the 16 of the serial number, 4 + 10 the 14 of the
    // name.
    QTest::newRow("firmware 01 2C") << QByteArray::fromHex("012C") << QByteArray("SN1") << QByteArray("Rack") << "3.00"
                                    << QString("SN1" + zeros(13)) << QString("Rack" + zeros(10));
    // 0x04D2 = 1234 gives 12.34. Read low byte first, as in the new protocol, it would be 53764
    // and give 537.64.
    QTest::newRow("firmware 04 D2") << QByteArray::fromHex("04D2") << QByteArray("SN1") << QByteArray("Rack") << "12.34"
                                    << QString("SN1" + zeros(13)) << QString("Rack" + zeros(10));
    QTest::newRow("firmware 00 00") << QByteArray::fromHex("0000") << QByteArray("SN1") << QByteArray("Rack") << "0.00"
                                    << QString("SN1" + zeros(13)) << QString("Rack" + zeros(10));
    // 65535 is the largest value; a signed 16-bit reading would turn it into -1.
    QTest::newRow("firmware FF FF") << QByteArray::fromHex("FFFF") << QByteArray("SN1") << QByteArray("Rack")
                                    << "655.35" << QString("SN1" + zeros(13)) << QString("Rack" + zeros(10));
    // 16 and 14 characters leave no room for a zero byte, so only the field widths can end these
    // texts. 0x0100 = 256 gives 2.56.
    QTest::newRow("texts fill their fields")
        << QByteArray::fromHex("0100") << QByteArray("0123456789ABCDEF") << QByteArray("Boiler room 12") << "2.56"
        << QStringLiteral("0123456789ABCDEF") << QStringLiteral("Boiler room 12");
    // A zero does not end the text, unlike in the new protocol: 2 + 1 + 2 + 11 characters still
    // make 16. The literal is split because "\042" would be read as one octal escape, and the
    // length 5 is given because the constructor would otherwise stop at the zero.
    QTest::newRow("zero inside a text") << QByteArray::fromHex("012C")
                                        << QByteArray("SN\0"
                                                      "42",
                                                      5)
                                        << QByteArray("Rack") << "3.00" << QString("SN" + zeros(1) + "42" + zeros(11))
                                        << QString("Rack" + zeros(10));
    // The field is measured in bytes, not characters. "ü" takes two bytes, so the name takes 9 of
    // the 14 and 5 zeros follow, which gives 13 characters in all.
    QTest::newRow("UTF-8 name") << QByteArray::fromHex("012C") << QByteArray("SN1") << QByteArray("K\xC3\xBChlhaus")
                                << "3.00" << QString("SN1" + zeros(13))
                                << QString(QStringLiteral("Kühlhaus") + zeros(5));
}

void tst_OldProtocolWorker::informationReply()
{
    QFETCH(QByteArray, firmware);
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, name);

    OldProtocolWorker worker;
    QSignalSpy spy(&worker, &BaseDeviceWorker::dataReady);
    worker.processIncomingDatagram(
        OldProtocolPackets::received(OldProtocolPackets::informationReply(firmware, serial, name), deviceA));

    QCOMPARE(spy.count(), 1);
    const BaseDeviceInfo info = recordAt(spy, 0);
    QCOMPARE(info.deviceType, 0);
    // The address is taken from the datagram's sender, whereas the new protocol reads it from the
    // payload.
    QCOMPARE(info.ipAddress, deviceA);
    QTEST(info.firmwareVersion, "expectedFirmware");
    QTEST(info.serialNumber, "expectedSerial");
    QTEST(info.name, "expectedName");
    // This worker has seen no identification. The record is still sent, with the MAC address left
    // empty.
    QCOMPARE(info.macAddress, QString());
}

void tst_OldProtocolWorker::ignored_data()
{
    QTest::addColumn<QByteArray>("payload");

    const QByteArray firmware = QByteArray::fromHex("012C");
    // Only the last of the five signature bytes is wrong, so a comparison that stops after four
    // would accept it.
    QTest::newRow("signature 00 00 00 D2 FE")
        << OldProtocolPackets::informationReply(firmware, "SN1", "Rack", QByteArray::fromHex("000000D2FE"));
    // One byte short and, in the next row, one too many, both with the right signature: the length
    // must be exactly 130.
    QTest::newRow("129 bytes") << OldProtocolPackets::informationReply(firmware, "SN1", "Rack",
                                                                       QByteArray::fromHex("000000D2FF"), 129);
    QTest::newRow("131 bytes") << OldProtocolPackets::informationReply(firmware, "SN1", "Rack",
                                                                       QByteArray::fromHex("000000D2FF"), 131);
    QTest::newRow("empty") << QByteArray();
    // Requests are sent as broadcasts, which can reach the sending PC as well, so its own packets
    // must not be taken for replies.
    QTest::newRow("our own probe") << OldProtocolPackets::probe();
    QTest::newRow("our own information request") << OldProtocolPackets::informationRequest();
    // Wrong in the last byte here and in the first byte in the next row, so the kind has to be
    // compared as a whole. Both carry macA, which would turn up in the follow-up record if they
    // were accepted.
    QTest::newRow("30 bytes of kind 00 00 00 F6")
        << OldProtocolPackets::identificationReply(macA, QByteArray::fromHex("000000F6"));
    QTest::newRow("30 bytes of kind 01 00 00 F7")
        << OldProtocolPackets::identificationReply(macA, QByteArray::fromHex("010000F7"));
    // The right kind at 29 bytes and, below, at 31: an identification must be exactly 30 bytes
    // long.
    QTest::newRow("29 bytes of kind 00 00 00 F7") << OldProtocolPackets::identificationReply(macA).left(29);
    QTest::newRow("31 bytes of kind 00 00 00 F7") << OldProtocolPackets::identificationReply(macA) + '\0';
}

void tst_OldProtocolWorker::ignored()
{
    QFETCH(QByteArray, payload);

    OldProtocolWorker worker;
    QSignalSpy spy(&worker, &BaseDeviceWorker::dataReady);
    worker.processIncomingDatagram(OldProtocolPackets::received(payload, deviceA));
    QCOMPARE(spy.count(), 0);

    // A dropped datagram leaves no trace: the next reply of that sender
    // carries no MAC address.
    worker.processIncomingDatagram(information(deviceA));
    // Also shows that the worker goes on decoding after a datagram it dropped.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(recordAt(spy, 0).macAddress, QString());
}

void tst_OldProtocolWorker::identificationRecognisedByKind_data()
{
    QTest::addColumn<QByteArray>("identification");
    QTest::addColumn<QString>("expectedMac");

    QTest::newRow("reference reply") << OldProtocolPackets::identificationReply(macA) << macAText;
    // The 20 bytes of device details are set to all FF here and all zero below. They vary between
    // devices and must not decide whether a reply is recognised.
    QTest::newRow("other device details") << OldProtocolPackets::identificationReply(
        QByteArray::fromHex("0A1B2C3D4E5F"), QByteArray::fromHex("000000F7"), QByteArray(20, '\xFF'))
                                          << QStringLiteral("0A-1B-2C-3D-4E-5F");
    // Hex input in lower case makes no difference to the bytes; the expected text is in upper
    // case.
    QTest::newRow("details all zero") << OldProtocolPackets::identificationReply(
        QByteArray::fromHex("fedcba987654"), QByteArray::fromHex("000000F7"), QByteArray(20, '\0'))
                                      << QStringLiteral("FE-DC-BA-98-76-54");
}

void tst_OldProtocolWorker::identificationRecognisedByKind()
{
    QFETCH(QByteArray, identification);

    OldProtocolWorker worker;
    QSignalSpy spy(&worker, &BaseDeviceWorker::dataReady);
    worker.processIncomingDatagram(OldProtocolPackets::received(identification, deviceA));
    // An identification alone gives no record. It only stores the MAC address until an information
    // reply of the same sender arrives.
    QCOMPARE(spy.count(), 0);

    worker.processIncomingDatagram(information(deviceA));
    QCOMPARE(spy.count(), 1);
    QTEST(recordAt(spy, 0).macAddress, "expectedMac");
}

void tst_OldProtocolWorker::macFromSameSenderEarlier_data()
{
    QTest::addColumn<QList<QNetworkDatagram>>("datagrams");
    QTest::addColumn<QStringList>("expectedIps");
    QTest::addColumn<QStringList>("expectedMacs");

    QTest::newRow("identification first")
        << QList<QNetworkDatagram>{identification(macA, deviceA), information(deviceA)} << QStringList{deviceA}
        << QStringList{macAText};
    // Three datagrams, two records: the first goes out at once without a MAC address, and the
    // identification neither completes it nor repeats it. Only the next information reply carries
    // the address.
    QTest::newRow("identification after the information")
        << QList<QNetworkDatagram>{information(deviceA), identification(macA, deviceA), information(deviceA)}
        << QStringList{deviceA, deviceA} << QStringList{QString(), macAText};
    // The MAC address belongs to its sender. With no entry for deviceA the field stays empty
    // rather than taking the address seen last.
    QTest::newRow("identification of another device")
        << QList<QNetworkDatagram>{identification(macB, deviceB), information(deviceA)} << QStringList{deviceA}
        << QStringList{QString()};
    // The information replies come in the opposite order to the identifications. Keeping only the
    // latest MAC address would give macB twice, and handing them out in order of arrival would
    // swap the two.
    QTest::newRow("two devices") << QList<QNetworkDatagram>{identification(macA, deviceA),
                                                            identification(macB, deviceB), information(deviceB),
                                                            information(deviceA)}
                                 << QStringList{deviceB, deviceA} << QStringList{macBText, macAText};
    // Both spellings of an address count as one sender: the MAC address stored under the mapped
    // form is found with the plain one and with the mapped one. The records show the plain form in
    // both cases.
    QTest::newRow("IPv4-mapped senders") << QList<QNetworkDatagram>{identification(macA, "::ffff:" + deviceA),
                                                                    information(deviceA),
                                                                    information("::ffff:" + deviceA)}
                                         << QStringList{deviceA, deviceA} << QStringList{macAText, macAText};
}

void tst_OldProtocolWorker::macFromSameSenderEarlier()
{
    QFETCH(QList<QNetworkDatagram>, datagrams);

    OldProtocolWorker worker;
    QSignalSpy spy(&worker, &BaseDeviceWorker::dataReady);
    // One worker takes the whole row in order, since the result depends on what it learnt before.
    for (const QNetworkDatagram &datagram : datagrams)
        worker.processIncomingDatagram(datagram);

    QStringList ips;
    QStringList macs;
    // Collecting the records into lists lets the comparisons below check their number and order
    // too.
    for (int i = 0; i < spy.count(); ++i) {
        ips << recordAt(spy, i).ipAddress;
        macs << recordAt(spy, i).macAddress;
    }
    QTEST(ips, "expectedIps");
    QTEST(macs, "expectedMacs");
}

// The worker does not filter duplicates: two equal replies give two equal records. The remembered
// MAC address is not used up by the first of them.
void tst_OldProtocolWorker::repeatedInformationRepliesAreRepeatedRecords()
{
    OldProtocolWorker worker;
    QSignalSpy spy(&worker, &BaseDeviceWorker::dataReady);
    worker.processIncomingDatagram(identification(macA, deviceA));
    worker.processIncomingDatagram(information(deviceA));
    worker.processIncomingDatagram(information(deviceA));

    QCOMPARE(spy.count(), 2);
    const BaseDeviceInfo first = recordAt(spy, 0);
    const BaseDeviceInfo second = recordAt(spy, 1);
    QCOMPARE(first.deviceType, 0);
    QCOMPARE(second.deviceType, first.deviceType);
    QCOMPARE(second.name, first.name);
    QCOMPARE(second.ipAddress, first.ipAddress);
    QCOMPARE(second.serialNumber, first.serialNumber);
    QCOMPARE(second.firmwareVersion, first.firmwareVersion);
    // Compared with the expected text instead of with the first record, since two empty addresses
    // would also be equal.
    QCOMPARE(second.macAddress, macAText);
    QCOMPARE(first.macAddress, macAText);
}

void tst_OldProtocolWorker::foundLineQuotesTheValues()
{
    OldProtocolWorker worker;
    MessageCapture capture;
    // 14 bytes, filling the name; the serial number keeps its 13 zero bytes.
    worker.processIncomingDatagram(OldProtocolPackets::received(
        OldProtocolPackets::informationReply(QByteArray::fromHex("012C"), "SN1", "Rack \"North\" 1"), deviceA));

    const QString expected = QStringLiteral(R"(Found "Rack \"North\" 1" | IP: "10.71.1.100" | SN: "SN1)")
        + QStringLiteral("\\u0000").repeated(13) + QStringLiteral(R"(" | FW: "3.00")");
    QCOMPARE(capture.startingWith(QStringLiteral("Found")), QStringList{expected});
}

QTEST_GUILESS_MAIN(tst_OldProtocolWorker)

#include "tst_oldprotocolworker.moc"
