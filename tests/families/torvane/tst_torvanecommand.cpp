/*
 * Table-driven checks pin two functions to exact results: the checksum of a serial number, and the
 * full text of the settings command that carries that checksum. Each _data slot fills a table, and
 * Qt Test then runs the slot of the same name once per row. The rows are linked, since the
 * checksums for "123456789", "SN42" and the empty string reappear as the second field of the
 * expected commands. A change to the checksum therefore breaks both tables.
 */
#include "families/torvane/Crc16.h"
#include "families/torvane/TorvaneCommand.h"
#include "families/torvane/TorvaneConfig.h"

#include <QtTest>

class TestTorvaneCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crc16_data();
    void crc16();
    void settingsCommand_data();
    void settingsCommand();
};

void TestTorvaneCommand::crc16_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("crc");

    // The device checks the terminating zero byte as well, which is why the
    // usual CRC-16/ARC check value 0xBB3D does not appear here.
    QTest::newRow("check string") << QStringLiteral("123456789") << 53626;
    // Even an empty text feeds one zero byte to the CRC. The result is still 0 because the
    // register starts at 0 and a zero byte leaves it there.
    QTest::newRow("empty") << QString() << 0;
    // CRC-16/ARC of "A" alone is 0x30C0; running the zero byte through it gives 0x5030, which is
    // 20528.
    QTest::newRow("one letter") << QStringLiteral("A") << 20528;
    QTest::newRow("serial") << QStringLiteral("SN42") << 35527;
    QTest::newRow("latin-1 is one byte, not utf-8") << QStringLiteral("S\u00fcd-7") << 32453;
    QTest::newRow("outside latin-1 counts as ?") << QStringLiteral("SN\u20ac1") << 47286;
}

void TestTorvaneCommand::crc16()
{
    QFETCH(QString, text);
    QFETCH(int, crc);
    // The cast gives QCOMPARE the same type on both sides, which it needs in order to compile.
    QCOMPARE(int(calculateCRC16(text)), crc);
}

void TestTorvaneCommand::settingsCommand_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("command");

    QTest::newRow("fixed") << false << "123456789"
                           << "192.168.1.10"
                           << "255.255.255.0"
                           << "192.168.1.1"
                           << "INTS:123456789,53626,0,10001,3232235786,4294967040,3232235777";
    QTest::newRow("automatic") << true << "123456789" << QString() << QString() << QString()
                               << "INTS:123456789,53626,1,10001";
    // The addresses are filled in here, yet the command must end after 10001, exactly as in the
    // row above.
    QTest::newRow("automatic ignores addresses") << true << "123456789"
                                                 << "192.168.1.10"
                                                 << "255.255.255.0"
                                                 << "192.168.1.1"
                                                 << "INTS:123456789,53626,1,10001";
    QTest::newRow("empty serial") << true << QString() << QString() << QString() << QString() << "INTS:,0,1,10001";
    QTest::newRow("extremes") << false << "SN42"
                              << "0.0.0.0"
                              << "255.255.255.255"
                              << "1.0.0.0"
                              << "INTS:SN42,35527,0,10001,0,4294967295,16777216";
    // A bad address doesn't stop the command; its field becomes 0 and the field count stays the
    // same. The three cases are an empty part, a part above 255 and plain text.
    QTest::newRow("invalid addresses give 0") << false << "SN42"
                                              << "10..0.1"
                                              << "256.255.255.0"
                                              << "not an address"
                                              << "INTS:SN42,35527,0,10001,0,0,0";
    QTest::newRow("empty editor text gives 0") << false << "SN42"
                                               << "..." << QString() << "1.2.3.4.5"
                                               << "INTS:SN42,35527,0,10001,0,0,0";
    // The address editor lets the user type leading zeros; they are decimal,
    // not octal as in inet_aton.
    QTest::newRow("leading zeros are decimal") << false << "SN42"
                                               << "192.168.001.010"
                                               << "255.255.255.000"
                                               << "010.000.000.001"
                                               << "INTS:SN42,35527,0,10001,3232235786,4294967040,167772161";
    // inet_aton would accept "1.2.3" and the hex part, so these inputs rule out a parser with its
    // rules. A leading space is refused too.
    QTest::newRow("short and hex forms are not addresses") << false << "SN42"
                                                           << "1.2.3"
                                                           << "0x1.2.3.4"
                                                           << " 1.2.3.4"
                                                           << "INTS:SN42,35527,0,10001,0,0,0";
    // "%2" is also a QString::arg placeholder. If the command were built with chained arg calls, a
    // later value could replace it inside the serial.
    QTest::newRow("percent in serial stays literal") << false << "AB%2"
                                                     << "1.2.3.4"
                                                     << "255.0.0.0"
                                                     << "1.2.3.1"
                                                     << "INTS:AB%2,56364,0,10001,16909060,4278190080,16909057";
}

void TestTorvaneCommand::settingsCommand()
{
    QFETCH(bool, automatic);
    QFETCH(QString, serial);
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, command);

    TorvaneConfig config;
    config.automatic = automatic;
    config.serialNumber = serial;
    config.ipAddress = ip;
    config.subnetMask = mask;
    config.gateway = gateway;
    QCOMPARE(buildSettingsCommand(config), command);
}

QTEST_GUILESS_MAIN(TestTorvaneCommand)
#include "tst_torvanecommand.moc"
