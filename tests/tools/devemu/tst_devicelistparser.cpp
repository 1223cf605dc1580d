/*
 * Feeds short device lists held in memory to DeviceListParser and compares the resulting devices,
 * or the error text, with what is expected. Accepted lists are covered by fixed texts and a table
 * of number forms, refused ones by a table of faulty lines. Each run builds its own parser, so no
 * test depends on another or on their order. A failed parse prints the parser's own error, which
 * names the line at fault.
 */
#include "tools/devemu/DeviceListParser.h"

#include <QtTest>

class TestDeviceListParser final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsAndEscapes();
    void countExpandsOneLineIntoDevices();
    // Qt Test pairs the slots by name: the one ending in _data fills a table, and numberForms()
    // then runs once per row. Renaming only one of them breaks the pair.
    void numberForms_data();
    void numberForms();
    void faultsNameTheirLine_data();
    void faultsNameTheirLine();
};

void TestDeviceListParser::textsAndEscapes()
{
    DeviceListParser parser;
    QVERIFY2(parser.parse(
                 "# a device list\n"
                 "\n"
                 "old ip=10.71.1.101 serial=%00X%25 name=\"A %3Cb%3E#1\"   # comment\n"
                 "  NEW\tip=10.71.1.102 name1=a\"b c\"d payload_ip=10.0.0.5 mac=00:1a:2B:3c:4D:5e mode=short,badsig\n"),
             qPrintable(parser.error()));
    QCOMPARE(parser.devices().size(), 2);

    const DeviceEntry &old = parser.devices().at(0);
    QCOMPARE(old.family, DeviceFamily::Old);
    QCOMPARE(old.line, 3);
    QCOMPARE(old.ip, QHostAddress(QStringLiteral("10.71.1.101")));
    // The length is given because %00 decodes to a NUL, at which a plain C string would end. %25
    // is the percent sign itself.
    QCOMPARE(old.serial, QByteArray("\0X%", 3));
    // Inside quotes a # is text, while the one after the closing quote starts a comment.
    QCOMPARE(old.name, QByteArray("A <b>#1"));
    // Unset keys take the address-derived defaults.
    QCOMPARE(old.mac, QByteArray::fromHex("02000A470165"));
    // Firmware is held in hundredths for this family, so 100 stands for 1.00.
    QCOMPARE(old.firmware, 100u);

    const DeviceEntry &fresh = parser.devices().at(1);
    QCOMPARE(fresh.family, DeviceFamily::New);
    // Quotes may open and close in the middle of a value: they are dropped, and the blank between
    // them is kept.
    QCOMPARE(fresh.name1, QByteArray("ab cd"));
    QCOMPARE(fresh.payloadIp, QHostAddress(QStringLiteral("10.0.0.5")));
    QCOMPARE(fresh.mac, QByteArray::fromHex("001A2B3C4D5E"));
    QCOMPARE(fresh.modes, (QStringList{QStringLiteral("short"), QStringLiteral("badsig")}));
}

void TestDeviceListParser::countExpandsOneLineIntoDevices()
{
    DeviceListParser parser;
    QVERIFY2(parser.parse("torvane ip=10.71.1.110 count=3 serial=T{n} name1=N{n}x repeat=2 burst=50\n"
                          "ostreldevs ip=10.71.1.120 count=2 step=0 mac=00-00-00-00-00-FF\n"),
             qPrintable(parser.error()));
    QCOMPARE(parser.devices().size(), 5);
    for (int i = 0; i < 3; ++i) {
        const DeviceEntry &device = parser.devices().at(i);
        QCOMPARE(device.ip, QHostAddress(0x0A47016Eu + static_cast<quint32>(i)));
        // {n} counts from 1, whereas indexInLine below counts from 0.
        QCOMPARE(device.serial, "T" + QByteArray::number(i + 1));
        QCOMPARE(device.name1, "N" + QByteArray::number(i + 1) + "x");
        QCOMPARE(device.indexInLine, i);
        QCOMPARE(device.repeat, 2);
        QCOMPARE(device.burstMs, 50);
    }
    // step=0 keeps one address; the MAC still differs, carrying into the
    // next byte.
    QCOMPARE(parser.devices().at(3).ip, parser.devices().at(4).ip);
    QCOMPARE(parser.devices().at(3).mac, QByteArray::fromHex("0000000000FF"));
    QCOMPARE(parser.devices().at(4).mac, QByteArray::fromHex("000000000100"));
}

void TestDeviceListParser::numberForms_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<quint32>("firmware");
    QTest::addColumn<int>("serialByte");

    QTest::newRow("old two decimals") << QByteArray("old ip=1.2.3.4 firmware=12.34") << 1234u << 0;
    // A single decimal is tenths, not hundredths: 3.5 gives 350, not 305.
    QTest::newRow("old one decimal") << QByteArray("old ip=1.2.3.4 firmware=3.5") << 350u << 0;
    // 655.35 becomes 65535, the most that 16 bits hold; the faults table has 655.36 refused.
    QTest::newRow("new largest") << QByteArray("new ip=1.2.3.4 firmware=655.35") << 65535u << 0;
    QTest::newRow("new zero") << QByteArray("new ip=1.2.3.4 firmware=0") << 0u << 0;
    // Both halves are read as hexadecimal, 16 bits each: 2 goes high and a goes low, giving
    // 0x0002000A.
    QTest::newRow("ostreldevs halves") << QByteArray("ostreldevs ip=1.2.3.4 firmware=2.a serial=0x2A") << 0x0002000Au
                                       << 0x2A;
    // The same value as 2.a written as one decimal number: 2 * 65536 + 10 = 131082.
    QTest::newRow("ostreldevs decimal") << QByteArray("ostreldevs ip=1.2.3.4 firmware=131082 serial=255") << 131082u
                                        << 255;
    QTest::newRow("ostreldevs hex") << QByteArray("ostreldevs ip=1.2.3.4 firmware=0xFFFFFFFF serial=0") << 0xFFFFFFFFu
                                    << 0;
}

void TestDeviceListParser::numberForms()
{
    QFETCH(QByteArray, line);
    QFETCH(quint32, firmware);
    QFETCH(int, serialByte);

    DeviceListParser parser;
    QVERIFY2(parser.parse(line), qPrintable(parser.error()));
    // A failed QCOMPARE returns from the test, so at(0) below is not reached with an empty list.
    QCOMPARE(parser.devices().size(), 1);
    QCOMPARE(parser.devices().at(0).firmware, firmware);
    // The serialByte column is compared for this family alone; in rows of other families it has no
    // effect.
    if (parser.devices().at(0).family == DeviceFamily::OstrelDevs)
        QCOMPARE(int(parser.devices().at(0).serialByte), serialByte);
}

void TestDeviceListParser::faultsNameTheirLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    const QByteArray good = "torvane ip=10.71.1.103\n# fine\n";
    QTest::newRow("unknown family") << good + "toaster ip=1.2.3.4"
                                    << "line 3: unknown family \"toaster\"";
    QTest::newRow("key of another family") << good + "old ip=1.2.3.4 name1=x"
                                           << "line 3: unknown key \"name1\" for old";
    QTest::newRow("not key=value") << good + "old ip=1.2.3.4 name"
                                   << "line 3: \"name\" is not key=value";
    QTest::newRow("bad escape") << good + "old ip=1.2.3.4 name=%G1"
                                << "line 3: bad %-escape";
    // The text ends after one hex digit, so the escape must be refused without reading past the
    // end.
    QTest::newRow("cut escape") << good + "old ip=1.2.3.4 name=ab%4"
                                << "line 3: bad %-escape";
    QTest::newRow("unterminated quote") << good + "old ip=1.2.3.4 name=\"ab"
                                        << "line 3: unterminated quote";
    QTest::newRow("no address") << good + "old serial=1"
                                << "line 3: ip= is missing";
    QTest::newRow("bad address") << good + "old ip=1.2.3.256"
                                 << "line 3: bad value for ip";
    QTest::newRow("twice") << good + "old ip=1.2.3.4 ip=1.2.3.5"
                           << "line 3: key \"ip\" given twice";
    QTest::newRow("mode of another family") << good + "old ip=1.2.3.4 mode=lower"
                                            << "line 3: bad value for mode";
    // Four bytes against a limit of three: the text is refused, not cut to fit.
    QTest::newRow("text too long") << good + "new ip=1.2.3.4 name2=ABCD"
                                   << "line 3: name2 is longer than 3 bytes";
    QTest::newRow("firmware too large") << good + "old ip=1.2.3.4 firmware=655.36"
                                        << "line 3: bad value for firmware";
    QTest::newRow("serial byte too large") << good + "ostreldevs ip=1.2.3.4 serial=256"
                                           << "line 3: bad value for serial";
    QTest::newRow("zero count") << good + "old ip=1.2.3.4 count=0"
                                << "line 3: bad value for count";
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header. 65508 is one too many.
    QTest::newRow("datagram larger than UDP takes") << good + "torvane ip=1.2.3.4 flood=5 flood_max=65508"
                                                    << "line 3: bad value for flood_max";
    // One unknown item spoils the whole comma-separated value, even after a valid one.
    QTest::newRow("unknown JSON-RPC mode") << good + "ostreldevs ip=1.2.3.4 tcp=drip,explode"
                                           << "line 3: bad value for tcp";
    QTest::newRow("drip without pause") << good + "ostreldevs ip=1.2.3.4 tcp=drip tcp_drip=0"
                                        << "line 3: bad value for tcp_drip";
    QTest::newRow("JSON-RPC key for a UDP family") << good + "new ip=1.2.3.4 tcp_size=10"
                                                   << "line 3: unknown key \"tcp_size\" for new";
    // The devices would take .254, .255 and then an address beyond 32 bits, which must be an error
    // and not wrap round to 0.0.0.0.
    QTest::newRow("count past the last address") << good + "old ip=255.255.255.254 count=3"
                                                 << "line 3: count and step run past";
    QTest::newRow("after a change, neither move nor stay") << good + "torvane ip=1.2.3.4 after_change=jump"
                                                           << "line 3: bad value for after_change";
    QTest::newRow("after a change, for a family without settings") << good + "old ip=1.2.3.4 after_change=move"
                                                                   << "line 3: unknown key \"after_change\" for old";
}

void TestDeviceListParser::faultsNameTheirLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);

    DeviceListParser parser;
    QVERIFY(!parser.parse(text));
    // Only the start is compared, so a row may leave out the tail of a long message, as the count
    // and step row does.
    QVERIFY2(parser.error().startsWith(error), qPrintable(parser.error()));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestDeviceListParser)
#include "tst_devicelistparser.moc"
