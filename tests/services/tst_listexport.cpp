/*
 * Checks the text that the device list is exported as, from a single field up to the finished CSV
 * file. field() drops zero characters, replaces other control characters, puts an apostrophe
 * before what a spreadsheet would take for a formula, and quotes where the format needs it.
 * table() joins such fields under a header line, and csvFile() is the CSV table as UTF-8 bytes
 * behind a byte order mark. The cases give the exact expected text, so a change to the format
 * shows here.
 */
#include "services/ListExport.h"
#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include <QTest>

// Each data slot fills the cases for the test whose name it extends; csvFileIsUtf8WithMark has a
// single case and needs none.
class tst_ListExport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void field_data();
    void field();
    void tables_data();
    void tables();
    void csvFileIsUtf8WithMark();
    void familyNames_data();
    void familyNames();
};

void tst_ListExport::field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    // The formats travel through the data table as int, which Qt Test can store without
    // registering the enum; the tests cast them back.
    const int csv = ListExport::Csv;
    const int tab = ListExport::TabSeparated;
    QTest::newRow("plain") << "Stage-Left" << csv << "Stage-Left";
    QTest::newRow("empty") << "" << csv << "";
    QTest::newRow("comma quoted") << "Hall, east" << csv << "\"Hall, east\"";
    QTest::newRow("comma plain in tab") << "Hall, east" << tab << "Hall, east";
    // What needs quotes depends on the format: its own separator does, the other format's does
    // not. Quotes and line ends need them in both.
    QTest::newRow("tab quoted in tab") << "a\tb" << tab << "\"a\tb\"";
    QTest::newRow("quote doubled") << "The \"big\" one" << csv << "\"The \"\"big\"\" one\"";
    QTest::newRow("newline") << "line1\nline2" << csv << "\"line1\nline2\"";
    QTest::newRow("carriage return") << "a\rb" << tab << "\"a\rb\"";
    QTest::newRow("equals") << "=1+2" << csv << "'=1+2";
    QTest::newRow("plus") << "+41 44" << csv << "'+41 44";
    // The guard looks at the first character alone, so a plain negative number gets the apostrophe
    // too.
    QTest::newRow("minus") << "-2" << tab << "'-2";
    QTest::newRow("at") << "@SUM(A1)" << csv << "'@SUM(A1)";
    QTest::newRow("leading tab") << "\t=x" << csv << "'\t=x";
    // The guard comes first and the quoting second, so the apostrophe stands inside the outer
    // quotes, and the quotes of the formula are doubled.
    QTest::newRow("formula with comma") << "=HYPERLINK(\"http://x\",\"y\")" << csv
                                        << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
    QTest::newRow("formula later in text") << "a=b" << csv << "a=b";
    // The zero padding of a fixed field is no text; other control characters
    // would make the file one that no text reader takes.
    QTest::newRow("zero padding") << QString::fromLatin1("Stage-Left\0\0\0", 13) << csv << "Stage-Left";
    // The length is given because a C string would end at the zero. The zero is removed and the
    // text after it kept, so "Ra", zero, "ck" gives "Rack".
    QTest::newRow("zero inside") << QString::fromLatin1("Ra\0ck", 5) << tab << "Rack";
    // Each of the two control characters becomes one replacement character, U+FFFD; the printable
    // rest of the escape sequence stays.
    QTest::newRow("escape and delete") << QString::fromLatin1("A\x1b[1mB\x7f") << csv
                                       << QString::fromUtf8("A\xef\xbf\xbd[1mB\xef\xbf\xbd");
    // The zero must be gone before the first character is examined, or the equals sign behind it
    // would pass unguarded.
    QTest::newRow("formula after padding") << QString::fromLatin1("\0=1+2", 5) << csv << "'=1+2";
    // The last character is U+200F, an invisible direction mark. It is no control character and
    // must survive.
    QTest::newRow("unicode kept") << QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9 \xe2\x80\x8f") << csv
                                  << QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9 \xe2\x80\x8f");
}

void tst_ListExport::field()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(ListExport::field(text, ListExport::Format(format)), expected);
}

void tst_ListExport::tables_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    // Every line ends in CRLF, the last included. The missing MAC address of the first record
    // leaves two commas in a row, so the columns stay aligned.
    QTest::newRow("csv") << int(ListExport::Csv)
                         << "IP address,Name,Serial number,Firmware version,MAC address,Family\r\n"
                            "10.71.1.103,Rack 12,SN42,1.07,,Torvane\r\n"
                            "10.71.1.104,'=cmd|' /C calc'!A0,42,2.10,00-50-C2-00-10-04,OstrelDevs\r\n"
                            "10.71.1.101,\"Left, \"\"A\"\"\",OP-1,3.00,00-80-A3-D1-EA-01,Old protocol\r\n";
    // The last name is quoted here as well, because of its quotes and not its comma.
    QTest::newRow("tab") << int(ListExport::TabSeparated)
                         << "IP address\tName\tSerial number\tFirmware version\tMAC address\tFamily\r\n"
                            "10.71.1.103\tRack 12\tSN42\t1.07\t\tTorvane\r\n"
                            "10.71.1.104\t'=cmd|' /C calc'!A0\t42\t2.10\t00-50-C2-00-10-04\tOstrelDevs\r\n"
                            "10.71.1.101\t\"Left, \"\"A\"\"\"\tOP-1\t3.00\t00-80-A3-D1-EA-01\tOld protocol\r\n";
}

// The addresses end in 103, 104 and 101, so an export that sorted them would fail.
void tst_ListExport::tables()
{
    QFETCH(int, format);
    QFETCH(QString, expected);
    // In the order given, which is the list's.
    const QList<BaseDeviceInfo> records{
        deviceRecord(Torvane, "10.71.1.103", "Rack 12", "SN42", "1.07", ""),
        deviceRecord(OstrelDevs, "10.71.1.104", "=cmd|' /C calc'!A0", "42", "2.10", "00-50-C2-00-10-04"),
        deviceRecord(OldProtocol, "10.71.1.101", "Left, \"A\"", "OP-1", "3.00", "00-80-A3-D1-EA-01")};
    const QString text = ListExport::table(records, ListExport::Format(format));
    QCOMPARE(text, expected);
    // With no records the header line remains. The expected text is cut at its first CRLF, which
    // is then put back.
    QCOMPARE(ListExport::table({}, ListExport::Format(format)),
             expected.section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral("\r\n"));
}

void tst_ListExport::csvFileIsUtf8WithMark()
{
    const QList<BaseDeviceInfo> records{
        deviceRecord(NewProtocol, "10.71.1.102", QString::fromUtf8("Mix\xc3\xa9"), "NP1", "3.00", "00-1A-2B-3C-4D-01")};
    const QByteArray bytes = ListExport::csvFile(records);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the mark; the rest must be the same text that table() gives.
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), ListExport::table(records, ListExport::Csv));
    QVERIFY(bytes.contains("Mix\xc3\xa9"));
}

void tst_ListExport::familyNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("old") << int(OldProtocol) << "Old protocol";
    QTest::newRow("new") << int(NewProtocol) << "New protocol";
    QTest::newRow("torvane") << int(Torvane) << "Torvane";
    QTest::newRow("ostreldevs") << int(OstrelDevs) << "OstrelDevs";
    // Numbers that stand for no family, here -1 and 4, give an empty name, so the export has an
    // empty field and no invented label.
    QTest::newRow("none") << -1 << "";
    QTest::newRow("unknown") << 4 << "";
}

void tst_ListExport::familyNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(ListExport::familyName(type), name);
}

QTEST_GUILESS_MAIN(tst_ListExport)
#include "tst_listexport.moc"
