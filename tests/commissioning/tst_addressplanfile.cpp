/*
 * Tests how an address plan is read from CSV bytes, down to the wording of its errors, and how its
 * labels reach a site. The plan tests feed bytes to AddressPlanFile::read() and compare either its
 * lines, flattened to text by describe(), or its error. Failure has two levels: a bad value marks
 * its own line and leaves plan.ok() true, while a bad header, too many lines or bytes that are no
 * text refuse the whole file. The label test goes on through a saved and reloaded site.
 */
#include "commissioning/AddressPlanFile.h"
#include "commissioning/SiteFile.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include <QTest>

namespace {

// A line as one text: "line mac serial family settings" or "line error".
QString describe(const AddressPlanFile::Line &line)
{
    if (!line.error.isEmpty())
        return QString::number(line.line) + QStringLiteral(" error ") + line.error;
    QString settings = QStringLiteral("dhcp");
    if (!line.automatic)
        settings = QStringLiteral("%1/%2/%3")
                       .arg(QString::number(line.address, 16), QString::number(line.mask, 16),
                            QString::number(line.gateway, 16));
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(line.line)
        .arg(line.mac.isEmpty() ? QStringLiteral("-") : line.mac,
             line.serial.isEmpty() ? QStringLiteral("-") : line.serial)
        .arg(line.family)
        .arg(settings);
}

} // namespace

class tst_AddressPlanFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a test once per row of its _data() slot and finds that slot by name, so
    // lines_data() and lines() have to be renamed together.
    void lines_data();
    void lines();
    void refusedFiles_data();
    void refusedFiles();
    void macSpellings_data();
    void macSpellings();
    void familyNames();
    void windows1252();
    void labelsIntoSite();
};

void tst_AddressPlanFile::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("every column, any order and case")
        << QByteArray("Family;GATEWAY;ip;Mode;Mask;MAC;serial\n"
                      "ostreldevs;10.0.0.1;10.0.0.20;fixed;255.255.0.0;00:1a:2b:3c:4d:5e;\n"
                      "Torvane;;;DHCP;;;T0002\n")
        << QStringList{"2 00-1A-2B-3C-4D-5E - 3 a000014/ffff0000/a000001", "3 - T0002 2 dhcp"};
    QTest::newRow("mask and gateway left out, mode too")
        << QByteArray("serial,ip\nT1,192.168.1.10\n") << QStringList{"2 - T1 -1 c0a8010a/ffffff00/0"};
    // describe() prints neither label nor note, so this row shows only that further columns leave
    // the address columns alone.
    QTest::newRow("other columns kept out, blanks around values")
        << QByteArray("Room,mac,ip,Note\nHall, 001A2B3C4D5E , 10.0.0.5 ,=SUM(A1)\n")
        << QStringList{"2 00-1A-2B-3C-4D-5E - -1 a000005/ffffff00/0"};
    QTest::newRow("values that cannot be read")
        << QByteArray("mac,serial,ip,mask,gateway,mode,family\n"
                      "00-1A-2B-3C-4D,,10.0.0.1,,,,\n"
                      ",,10.0.0.1,,,,\n"
                      ",T1,10.0.0.300,,,,\n"
                      ",T1,10.0.0.1,255.0.255.0,,,\n"
                      ",T1,10.0.0.1,,10.0.0,,\n"
                      ",T1,10.0.0.1,,,static,\n"
                      ",T1,10.0.0.1,,,,Lantern\n"
                      ",T1,,,,,\n"
                      ",T1,,,,fixed,\n")
        << QStringList{"2 error \"00-1A-2B-3C-4D\" is no MAC address.",
                       "3 error neither a MAC address nor a serial number.",
                       "4 error \"10.0.0.300\" is no IP address.",
                       "5 error \"255.0.255.0\" is no subnet mask.",
                       "6 error \"10.0.0\" is no gateway address.",
                       "7 error the mode \"static\" is neither \"fixed\" nor \"dhcp\".",
                       "8 error \"Lantern\" is no device family.",
                       "9 error no IP address (write \"dhcp\" in the mode column for an automatic one).",
                       "10 error no IP address (write \"dhcp\" in the mode column for an automatic one)."};
    QTest::newRow("a formula is a value like any other")
        << QByteArray("serial,ip\n=1+1,=HYPERLINK(\"x\")\n")
        << QStringList{"2 error \"=HYPERLINK(\"x\")\" is no IP address."};
}

void tst_AddressPlanFile::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const AddressPlanFile plan = AddressPlanFile::read(bytes);
    // ok() speaks for the file, not for its lines: it must hold even where every line has an
    // error.
    QVERIFY2(plan.ok(), qPrintable(plan.error.text()));
    QStringList lines;
    for (const AddressPlanFile::Line &line : plan.lines)
        lines.append(describe(line));
    QCOMPARE(lines, expected);
}

void tst_AddressPlanFile::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("no known column")
        << QByteArray("\nName,Address\nx,y\n")
        << "Line 2: the header names no column of a plan (mac, serial, ip, mask, gateway, mode, family): is this an "
           "address plan?";
    // Family is a known column, so this header is not refused like the one above but for what it
    // lacks: "MAC address" and "Serial number" do not pass for mac and serial.
    QTest::newRow("a saved list is no plan")
        << QByteArray("IP address,Name,Serial number,Firmware version,MAC address,Family\r\n")
        << "Line 1: the header names neither a \"mac\" nor a \"serial\" column.";
    QTest::newRow("neither mac nor serial")
        << QByteArray("ip,mask\n") << "Line 1: the header names neither a \"mac\" nor a \"serial\" column.";
    QTest::newRow("no ip") << QByteArray("mac;mode\n") << "Line 1: the header names no \"ip\" column.";
    // The explicit length 8 keeps the closing zero byte, which a QByteArray made from the bare
    // literal would lose. Six characters precede the first control character, hence column 7.
    QTest::newRow("not CSV") << QByteArray("GIF89a\x01\x00", 8)
                             << "Line 1: the control character 0x01 at column 7: not a text file.";
    QTest::newRow("more lines than a plan holds")
        << (QByteArray("serial,ip\n") + QByteArray("T1,10.0.0.1\n").repeated(AddressPlanFile::MaxLines + 1))
        << "Line 10002: a plan holds at most 10,000 lines.";
    // Refused where its limit is passed, without the rows after it read.
    QTest::newRow("far more lines than a plan holds")
        << (QByteArray("serial,ip\n\n") + QByteArray("T1,10.0.0.1\n").repeated(CsvReader::MaxRows * 2))
        << "Line 10003: a plan holds at most 10,000 lines.";
    QTest::newRow("unclosed quote") << QByteArray("mac,ip\n\"00-1A,1\n")
                                    << "Line 2: a quote opened on this line is never closed.";
}

void tst_AddressPlanFile::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const AddressPlanFile plan = AddressPlanFile::read(bytes);
    QVERIFY(!plan.ok());
    QCOMPARE(plan.error.text(), error);
    // A refused plan holds no lines, so a half-read one cannot be used by mistake.
    QVERIFY(plan.lines.isEmpty());
}

void tst_AddressPlanFile::macSpellings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mac");

    const QString mac = QStringLiteral("00-1A-2B-3C-4D-5E");
    QTest::newRow("dashes") << "00-1A-2B-3C-4D-5E" << mac;
    QTest::newRow("colons, lower case") << "00:1a:2b:3c:4d:5e" << mac;
    QTest::newRow("bare digits") << "001A2B3C4D5E" << mac;
    QTest::newRow("dotted groups") << "001a.2b3c.4d5e" << mac;
    QTest::newRow("blanks around") << " 00-1a-2B-3c-4D-5e " << mac;
    QTest::newRow("five pairs") << "00-1A-2B-3C-4D" << QString();
    QTest::newRow("seven pairs") << "00-1A-2B-3C-4D-5E-6F" << QString();
    QTest::newRow("not hexadecimal") << "00-1A-2B-3C-4D-5G" << QString();
    QTest::newRow("blank inside") << "00 1A 2B 3C 4D 5E" << QString();
    // QChar::isDigit() also accepts full-width digits, so a check built on it alone would let this
    // text through.
    QTest::newRow("full-width digits") << QString::fromUtf8("\xEF\xBC\x90\xEF\xBC\x90-1A-2B-3C-4D-5E") << QString();
}

void tst_AddressPlanFile::macSpellings()
{
    QFETCH(QString, text);
    QFETCH(QString, mac);
    QCOMPARE(AddressPlanFile::normalizedMac(text), mac);
}

void tst_AddressPlanFile::familyNames()
{
    // Case does not matter, and "Old protocol" may be written with its blank. The number is no
    // name, though: "2" gives -1 although Torvane is 2.
    QCOMPARE(AddressPlanFile::familyFromName(QStringLiteral("OstrelDevs")), int(OstrelDevs));
    QCOMPARE(AddressPlanFile::familyFromName(QStringLiteral("torvane")), int(Torvane));
    QCOMPARE(AddressPlanFile::familyFromName(QStringLiteral("Old protocol")), int(OldProtocol));
    QCOMPARE(AddressPlanFile::familyFromName(QStringLiteral("newprotocol")), int(NewProtocol));
    QCOMPARE(AddressPlanFile::familyFromName(QStringLiteral("2")), -1);
    QCOMPARE(AddressPlanFile::familyFromName(QString()), -1);
}

// The byte 0xC9 followed by a dash is not valid UTF-8, which forces the fallback. The literal is
// split after \x93 because the C of the next word is a hexadecimal digit and would become part of
// the escape.
void tst_AddressPlanFile::windows1252()
{
    // A spreadsheet's "CSV" on a western Windows PC: the plan is read, and
    // says how.
    const AddressPlanFile plan = AddressPlanFile::read("serial;ip;Notes\r\nT\xC9-1;10.0.0.5;\x93"
                                                       "Caf\xE9\x94\r\n");
    QVERIFY2(plan.ok(), qPrintable(plan.error.text()));
    QCOMPARE(plan.note, QStringLiteral("Not UTF-8: read as Windows-1252."));
    QCOMPARE(plan.lines.size(), 1);
    QCOMPARE(plan.lines.first().serial, QString::fromUtf8("T\xC3\x89-1"));
    QVERIFY2(plan.lines.first().error.isEmpty(), qPrintable(plan.lines.first().error));

    QCOMPARE(AddressPlanFile::read("serial;ip\r\nT1;10.0.0.5\r\n").note, QString());
}

void tst_AddressPlanFile::labelsIntoSite()
{
    // By MAC address, by serial number and family, by a serial number one
    // listed device has; a serial number two families share is nobody's.
    const AddressPlanFile plan = AddressPlanFile::read("mac,serial,family,ip,label,note\r\n"
                                                       "00:50:c2:00:10:04,,,10.0.0.4,GW roof,Key at desk\r\n"
                                                       ",SN42,torvane,10.0.0.5,Rack A,\r\n"
                                                       ",NP1,,10.0.0.6,Amp 1,\r\n"
                                                       ",X9,,10.0.0.7,Twice,\r\n"
                                                       ",SN43,torvane,10.0.0.8,,\r\n");
    QVERIFY(plan.ok());
    QCOMPARE(plan.lines.size(), 5);
    QCOMPARE(plan.lines.at(0).note, QStringLiteral("Key at desk"));
    // The address columns read as before.
    QVERIFY2(plan.lines.at(1).error.isEmpty(), qPrintable(plan.lines.at(1).error));

    // NP1 belongs to one listed device, X9 to two of different families. The devices for "GW roof"
    // and "Rack A" are not listed: a MAC address, or a serial number with its family, is enough
    // without that.
    const QList<BaseDeviceInfo> listed{deviceRecord(NewProtocol, "10.1.0.6", "Amp", "NP1"),
                                       deviceRecord(Torvane, "10.1.0.7", "A", "X9"),
                                       deviceRecord(OldProtocol, "10.1.0.8", "B", "X9")};
    Site site;
    // Three of five lines: X9 is ambiguous, and the SN43 line has neither label nor note.
    QCOMPARE(plan.applyLabels(&site, listed), 3);
    // The plan has this MAC address with colons and in lower case, and another IP address, so the
    // match rests on the normalized MAC address.
    const BaseDeviceInfo gateway = deviceRecord(OstrelDevs, "10.71.1.104", "Hall", "0x2A", "2.a", "00-50-C2-00-10-04");
    QCOMPARE(site.annotation(gateway).label, QStringLiteral("GW roof"));
    QCOMPARE(site.annotation(deviceRecord(Torvane, "", "", "SN42")).label, QStringLiteral("Rack A"));
    QCOMPARE(site.annotation(listed.at(0)).label, QStringLiteral("Amp 1"));
    QVERIFY(site.annotation(listed.at(1)).isEmpty());

    // Kept in the site's file, and shown for the device when it answers.
    const SiteFile::Result saved = SiteFile::parse(SiteFile::serialize(site));
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(saved.site.annotation(gateway).note, QStringLiteral("Key at desk"));
    QCOMPARE(saved.site.annotation(deviceRecord(Torvane, "10.71.1.103", "Rack", "SN42")).label,
             QStringLiteral("Rack A"));
}

QTEST_GUILESS_MAIN(tst_AddressPlanFile)
#include "tst_addressplanfile.moc"
