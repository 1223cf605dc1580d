/*
 * Checks how TorvaneWorker turns the payload of one received datagram into signals and log lines.
 * Two data-driven tests take the same path: the bytes of a row are wrapped in a QNetworkDatagram
 * with a made-up sender and passed to processIncomingDatagram, then the signal spies and the
 * captured messages are compared with the row. One test covers replies that start with IDENTIFY:
 * and must announce one device; the other covers confirmations and datagrams that must announce
 * none. Worker and spies live in the calling thread, so results are read as soon as the call
 * returns.
 */
#include "MessageCapture.h"

#include "families/torvane/TorvaneWorker.h"
#include "model/DeviceTypes.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QtTest>

// Feeds datagrams straight to the decoder; no socket is ever opened here.
class TestTorvaneDecoder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void identifyReply_data();
    void identifyReply();
    void otherDatagrams_data();
    void otherDatagrams();

private:
    static QNetworkDatagram datagramFrom(const QByteArray &payload, const QString &sender);
};

void TestTorvaneDecoder::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, which needs the type known to the meta-type
    // system. Registering it before the first spy is made lets identifyReply take the device back
    // out of dataReady.
    qRegisterMetaType<BaseDeviceInfo>("BaseDeviceInfo");
}

// Builds what a socket would have delivered. The sender address matters because the worker takes
// the device's IP address from it and not from the payload; the rows give it as text so that IPv6
// notation can be tested too.
QNetworkDatagram TestTorvaneDecoder::datagramFrom(const QByteArray &payload, const QString &sender)
{
    QNetworkDatagram datagram(payload);
    datagram.setSender(QHostAddress(sender), 10001);
    return datagram;
}

// The payload is split at commas, counting from 0: in "IDENTIFY:x,Rack,12,SN42,1.07" field 0 is
// "IDENTIFY:x", fields 1 and 2 form the name, field 3 is the serial number and field 4 the
// firmware. The name is field 1, then a space and a comma, then field 2, which gives "Rack ,12".
// The two line columns hold the complete log text, including the quotes that QDebug puts around a
// QString.
void TestTorvaneDecoder::identifyReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("responseLine");
    QTest::addColumn<QString>("foundLine");

    QTest::newRow("full reply") << QByteArray("IDENTIFY:x,Rack,12,SN42,1.07") << "192.168.71.105"
                                << "192.168.71.105"
                                << "Rack ,12"
                                << "SN42"
                                << "1.07"
                                << R"("Response from 192.168.71.105 : IDENTIFY:x,Rack,12,SN42,1.07")"
                                << R"(Found "Rack ,12" | IP: "192.168.71.105" | SN: "SN42" | FW: "1.07")";
    // Empty fields keep their place, so the serial number is still field 3. The name shrinks to
    // its separator, a space and a comma.
    QTest::newRow("empty name fields") << QByteArray("IDENTIFY:x,,,SN42,1.07") << "10.71.1.100"
                                       << "10.71.1.100"
                                       << " ,"
                                       << "SN42"
                                       << "1.07"
                                       << R"("Response from 10.71.1.100 : IDENTIFY:x,,,SN42,1.07")"
                                       << R"(Found " ," | IP: "10.71.1.100" | SN: "SN42" | FW: "1.07")";
    QTest::newRow("extra fields unread") << QByteArray("IDENTIFY:x,Rack,12,SN42,1.07,extra,,more") << "10.71.1.100"
                                         << "10.71.1.100"
                                         << "Rack ,12"
                                         << "SN42"
                                         << "1.07"
                                         << R"("Response from 10.71.1.100 : IDENTIFY:x,Rack,12,SN42,1.07,extra,,more")"
                                         << R"(Found "Rack ,12" | IP: "10.71.1.100" | SN: "SN42" | FW: "1.07")";
    // Blanks around a field survive. Joining " Rack " and " 12 " with the separator gives " Rack
    // , 12 ", with two blanks before the comma.
    QTest::newRow("fields not trimmed") << QByteArray("IDENTIFY:x, Rack , 12 , SN42 , 1.07 ") << "10.71.1.100"
                                        << "10.71.1.100"
                                        << " Rack  , 12 "
                                        << " SN42 "
                                        << " 1.07 "
                                        << R"("Response from 10.71.1.100 : IDENTIFY:x, Rack , 12 , SN42 , 1.07 ")"
                                        << R"(Found " Rack  , 12 " | IP: "10.71.1.100" | SN: " SN42 " | FW: " 1.07 ")";
    // The length is passed explicitly because QByteArray would otherwise stop at the first zero
    // byte of the literal. What follows that byte must reach neither the fields nor the logged
    // response.
    QTest::newRow("cut at zero byte") << QByteArray("IDENTIFY:x,Rack,12,SN42,1.07\0,junk,\xff\xfe", 36) << "10.71.1.100"
                                      << "10.71.1.100"
                                      << "Rack ,12"
                                      << "SN42"
                                      << "1.07"
                                      << R"("Response from 10.71.1.100 : IDENTIFY:x,Rack,12,SN42,1.07")"
                                      << R"(Found "Rack ,12" | IP: "10.71.1.100" | SN: "SN42" | FW: "1.07")";
    // The literal is split after \0 because "\042" would be read as a single octal escape. The 29
    // bytes are 21 of text, the zero byte and the 7 of "42,1.07". The cut leaves "SN" as the
    // serial number, and the firmware that came after it is lost.
    QTest::newRow("zero byte inside a field") << QByteArray("IDENTIFY:x,Rack,12,SN\0"
                                                            "42,1.07",
                                                            29)
                                              << "10.71.1.100"
                                              << "10.71.1.100"
                                              << "Rack ,12"
                                              << "SN"
                                              << ""
                                              << R"("Response from 10.71.1.100 : IDENTIFY:x,Rack,12,SN")"
                                              << R"(Found "Rack ,12" | IP: "10.71.1.100" | SN: "SN" | FW: "")";
    // Fields a short reply lacks are empty; nothing is read past the reply.
    QTest::newRow("three fields") << QByteArray("IDENTIFY:x,Rack,12") << "10.71.1.100"
                                  << "10.71.1.100"
                                  << "Rack ,12"
                                  << ""
                                  << ""
                                  << R"("Response from 10.71.1.100 : IDENTIFY:x,Rack,12")"
                                  << R"(Found "Rack ,12" | IP: "10.71.1.100" | SN: "" | FW: "")";
    QTest::newRow("four fields") << QByteArray("IDENTIFY:x,Rack,12,SN42") << "10.71.1.100"
                                 << "10.71.1.100"
                                 << "Rack ,12"
                                 << "SN42"
                                 << ""
                                 << R"("Response from 10.71.1.100 : IDENTIFY:x,Rack,12,SN42")"
                                 << R"(Found "Rack ,12" | IP: "10.71.1.100" | SN: "SN42" | FW: "")";
    // The shortest payload accepted as a reply: the keyword with its colon is enough to announce a
    // device, though its name is just the separator and its other texts are empty.
    QTest::newRow("keyword alone") << QByteArray("IDENTIFY:") << "10.71.1.100"
                                   << "10.71.1.100"
                                   << " ,"
                                   << ""
                                   << ""
                                   << R"("Response from 10.71.1.100 : IDENTIFY:")"
                                   << R"(Found " ," | IP: "10.71.1.100" | SN: "" | FW: "")";
    QTest::newRow("utf-8 text") << QByteArray("IDENTIFY:x,Pumpe S\xc3\xbc"
                                              "d,2,SN7,1.0")
                                << "10.71.1.100"
                                << "10.71.1.100" << QStringLiteral("Pumpe S\u00fcd ,2") << "SN7"
                                << "1.0"
                                << QStringLiteral("\"Response from 10.71.1.100 : IDENTIFY:x,Pumpe S\u00fcd,2,SN7,1.0\"")
                                << QStringLiteral(
                                       "Found \"Pumpe S\u00fcd ,2\" | IP: \"10.71.1.100\" | SN: \"SN7\" | FW: \"1.0\"");
    // A socket that serves both IP versions reports IPv4 senders in this mapped form. The worker
    // must reduce it to plain dotted notation, both in the device data and in the log.
    QTest::newRow("v4-mapped sender") << QByteArray("IDENTIFY:x,Rack,12,SN42,1.07") << "::ffff:10.71.2.100"
                                      << "10.71.2.100"
                                      << "Rack ,12"
                                      << "SN42"
                                      << "1.07"
                                      << R"("Response from 10.71.2.100 : IDENTIFY:x,Rack,12,SN42,1.07")"
                                      << R"(Found "Rack ,12" | IP: "10.71.2.100" | SN: "SN42" | FW: "1.07")";
}

void TestTorvaneDecoder::identifyReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, sender);
    QFETCH(QString, ip);
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(QString, firmware);
    QFETCH(QString, responseLine);
    QFETCH(QString, foundLine);

    TorvaneWorker worker;
    QSignalSpy found(&worker, &BaseDeviceWorker::dataReady);
    QSignalSpy applied(&worker, &BaseDeviceWorker::settingsApplied);
    // Created after the worker, so the comparison below concerns the messages of the decoding call
    // and not those of construction.
    MessageCapture capture;

    worker.processIncomingDatagram(datagramFrom(payload, sender));

    QCOMPARE(found.count(), 1);
    QCOMPARE(applied.count(), 0);
    const auto info = found.at(0).at(0).value<BaseDeviceInfo>();
    QCOMPARE(info.deviceType, int(Torvane));
    QCOMPARE(info.name, name);
    QCOMPARE(info.ipAddress, ip);
    QCOMPARE(info.serialNumber, serial);
    QCOMPARE(info.firmwareVersion, firmware);
    // The reply carries no hardware address, so the decoder has to leave this member empty instead
    // of filling it from another field.
    QVERIFY(info.macAddress.isEmpty());
    // The whole list is compared, so a missing line, an additional one or a changed order fails
    // the test.
    QCOMPARE(capture.messages(), QStringList({responseLine, foundLine}));
}

void TestTorvaneDecoder::otherDatagrams_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("confirmed");
    QTest::addColumn<QStringList>("log");

    // No command was sent here: every confirmation is logged, none is shown
    // (those that answer a command are, see the lab test).
    QTest::newRow("confirmation") << QByteArray("INTO:SN42") << QStringList()
                                  << QStringList{R"(Settings applied successfully for device SN: "SN42")"};
    QTest::newRow("confirmation without serial")
        << QByteArray("INTO:") << QStringList() << QStringList{R"(Settings applied successfully for device SN: "")"};
    // The serial number is everything after "INTO:", blanks and commas included. Unlike the
    // identify reply, a confirmation is not split into fields.
    QTest::newRow("confirmation serial untrimmed")
        << QByteArray("INTO: SN 42 ,x") << QStringList()
        << QStringList{R"(Settings applied successfully for device SN: " SN 42 ,x")"};
    QTest::newRow("confirmation cut at zero byte")
        << QByteArray("INTO:SN42\0\0\0junk", 16) << QStringList()
        << QStringList{R"(Settings applied successfully for device SN: "SN42")"};
    // From here on the rows must leave no trace, not even a log line. Keywords are matched with
    // their case, from the first byte and with the colon, so "IDENTIFY?" and "INTS:" do not pass
    // for "IDENTIFY:" and "INTO:".
    QTest::newRow("lower-case confirmation") << QByteArray("into:SN42") << QStringList() << QStringList();
    QTest::newRow("lower-case identify reply")
        << QByteArray("identify:x,Rack,12,SN42,1.07") << QStringList() << QStringList();
    QTest::newRow("own probe") << QByteArray("IDENTIFY?") << QStringList() << QStringList();
    QTest::newRow("settings command") << QByteArray("INTS:123456789,53626,1,10001") << QStringList() << QStringList();
    QTest::newRow("keyword not at the start")
        << QByteArray(" IDENTIFY:x,Rack,12,SN42,1.07") << QStringList() << QStringList();
    // Cutting at the zero byte comes before the keyword is looked for, so nothing is left to match
    // here.
    QTest::newRow("zero byte before the keyword") << QByteArray("\0INTO:SN42", 10) << QStringList() << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
}

void TestTorvaneDecoder::otherDatagrams()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, confirmed);
    QFETCH(QStringList, log);

    TorvaneWorker worker;
    QSignalSpy found(&worker, &BaseDeviceWorker::dataReady);
    QSignalSpy applied(&worker, &BaseDeviceWorker::settingsApplied);
    MessageCapture capture;

    worker.processIncomingDatagram(datagramFrom(payload, QStringLiteral("10.71.1.100")));

    QCOMPARE(found.count(), 0);
    QStringList serials;
    for (const auto &args : qAsConst(applied))
        serials << args.at(0).toString();
    // Compares the serial numbers carried by settingsApplied, not just how often it was emitted,
    // so a failure shows which confirmation got through.
    QCOMPARE(serials, confirmed);
    QCOMPARE(capture.messages(), log);
}

// The worker can be tested without widgets, so a QCoreApplication is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestTorvaneDecoder)
#include "tst_torvanedecoder.moc"
