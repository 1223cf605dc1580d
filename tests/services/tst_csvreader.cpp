#include "services/CsvReader.h"
#include "services/ListExport.h"
#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif

namespace {

// A table as one text each row: "line:cell|cell|...".
QStringList describe(const CsvReader::Table &table)
{
    QStringList rows;
    for (const CsvReader::Row &row : table.rows)
        rows.append(QString::number(row.line) + QLatin1Char(':') + row.cells.join(QLatin1Char('|')));
    return rows;
}

} // namespace

class tst_CsvReader final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void read_data();
    void read();
    void refusals_data();
    void refusals();
    void headerIsCaseInsensitive();
    void readsOwnExportBack();
    void fileLargerThanTheLimitIsNotRead();
    void fileThatCannotBeRead();
    void errorText();
};

void tst_CsvReader::initTestCase()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // The 8-bit code page of a Windows PC in western Europe, whatever this
    // machine's locale: the fallback for text that is not UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("Windows-1252"));
#endif
}

void tst_CsvReader::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("comma, LF") << QByteArray("mac,ip\n00-1A-2B-3C-4D-5E,10.0.0.1\n") << "," << QStringList{"mac", "ip"}
                               << QStringList{"2:00-1A-2B-3C-4D-5E|10.0.0.1"};
    QTest::newRow("semicolon, CRLF, no final line end")
        << QByteArray("serial;ip;mask\r\nT1;10.0.0.1;255.255.255.0\r\nT2;10.0.0.2;255.255.0.0") << ";"
        << QStringList{"serial", "ip", "mask"}
        << QStringList{"2:T1|10.0.0.1|255.255.255.0", "3:T2|10.0.0.2|255.255.0.0"};
    QTest::newRow("semicolon outnumbers a comma in a header cell")
        << QByteArray("\"a,b\";ip;mask\nx;y;z\n") << ";" << QStringList{"a,b", "ip", "mask"} << QStringList{"2:x|y|z"};
    QTest::newRow("a comma inside quotes does not count")
        << QByteArray("\"x;y\",ip\n1,2\n") << "," << QStringList{"x;y", "ip"} << QStringList{"2:1|2"};
    QTest::newRow("lone CR line ends") << QByteArray("a,b\r1,2\r3,4\r") << "," << QStringList{"a", "b"}
                                       << QStringList{"2:1|2", "3:3|4"};
    QTest::newRow("quoted separators, quotes and line ends")
        << QByteArray("name,ip\n\"Hall, east\",1\n\"say \"\"hi\"\"\",2\n\"two\nlines\",3\n\"\",4\nafter,5\n") << ","
        << QStringList{"name", "ip"}
        << QStringList{"2:Hall, east|1", "3:say \"hi\"|2", "4:two\nlines|3", "6:|4", "7:after|5"};
    QTest::newRow("a quoted CRLF is one line") << QByteArray("a,b\r\n\"x\r\ny\",1\r\nz,2\r\n") << ","
                                               << QStringList{"a", "b"} << QStringList{"2:x\r\ny|1", "4:z|2"};
    QTest::newRow("blank lines skipped, numbers kept")
        << QByteArray("\n\na,b\n\n1,2\n\n\n3,4\n") << "," << QStringList{"a", "b"} << QStringList{"5:1|2", "8:3|4"};
    QTest::newRow("fewer cells than columns, trailing empty cells")
        << QByteArray("a,b,c\n1\n1,2,3,,\n") << "," << QStringList{"a", "b", "c"} << QStringList{"2:1", "3:1|2|3||"};
    QTest::newRow("header cells trimmed, values kept as written")
        << QByteArray(" MAC , Ip \n 1 , 2 \n") << "," << QStringList{"MAC", "Ip"} << QStringList{"2: 1 | 2 "};
    QTest::newRow("UTF-8 with byte order mark")
        << QByteArray("\xEF\xBB\xBFname,ip\nZ\xC3\xBCrich,1\n") << "," << QStringList{"name", "ip"}
        << QStringList{QString::fromUtf8("2:Z\xC3\xBCrich|1")};
    QTest::newRow("UTF-8 without byte order mark")
        << QByteArray("name;ip\n\xE6\x9D\xB1\xE4\xBA\xAC;1\n") << ";" << QStringList{"name", "ip"}
        << QStringList{QString::fromUtf8("2:\xE6\x9D\xB1\xE4\xBA\xAC|1")};
    QTest::newRow("8-bit code page: not valid UTF-8")
        << QByteArray("name;ip\nZ\xFCrich \x80;1\n") << ";" << QStringList{"name", "ip"}
        << QStringList{QString::fromUtf8("2:Z\xC3\xBCrich \xE2\x82\xAC|1")};
    QTest::newRow("formula guard of the export undone")
        << QByteArray("a,b,c,d,e,f\n'=1+1,'+2,'-3,'@x,\"'\tt\",'plain\n") << ","
        << QStringList{"a", "b", "c", "d", "e", "f"} << QStringList{"2:=1+1|+2|-3|@x|\tt|'plain"};
    QTest::newRow("a formula is only text") << QByteArray("name,ip\n=HYPERLINK(\"x\"),=1+2\n") << ","
                                            << QStringList{"name", "ip"} << QStringList{"2:=HYPERLINK(\"x\")|=1+2"};
    QTest::newRow("a quote inside an unquoted cell is text")
        << QByteArray("a,b\n12\" panel,2\n") << "," << QStringList{"a", "b"} << QStringList{"2:12\" panel|2"};
    QTest::newRow("header only") << QByteArray("mac,ip\r\n") << "," << QStringList{"mac", "ip"} << QStringList{};
    QTest::newRow("tab in a cell") << QByteArray("a,b\nx\ty,1\n") << "," << QStringList{"a", "b"}
                                   << QStringList{"2:x\ty|1"};
}

void tst_CsvReader::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    QFETCH(QStringList, header);
    QFETCH(QStringList, rows);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 takes the 8-bit text of every Unix locale as UTF-8, and offers no
    // way to choose another: the code page is checked by the Qt 5 build, on
    // Linux and on Windows.
    if (QByteArray(QTest::currentDataTag()).startsWith("8-bit code page"))
        QSKIP("no 8-bit code page but UTF-8 on Qt 6 for Unix");
#endif

    const CsvReader::Table table = CsvReader::read(bytes);
    QVERIFY2(table.ok(), qPrintable(table.error.text()));
    QCOMPARE(QString(table.separator), separator);
    QCOMPARE(table.header, header);
    QCOMPARE(describe(table), rows);
    QCOMPARE(table.headerLine, bytes.startsWith("\n\n") ? 3 : 1);
}

void tst_CsvReader::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty") << QByteArray() << 0 << "the file is empty";
    QTest::newRow("only blank lines") << QByteArray("\r\n\n\r\n") << 0 << "the file is empty";
    QTest::newRow("NUL byte") << QByteArray("mac,ip\n1,2\n3,\0004\n", 15) << 3 << "a NUL byte at column 3";
    QTest::newRow("UTF-16 with byte order mark") << QByteArray("\xFF\xFEm\0a\0c\0", 8) << 1 << "UTF-16 text";
    QTest::newRow("UTF-16 without byte order mark") << QByteArray("m\0a\0c\0\n\0", 8) << 1 << "a NUL byte at column 2";
    QTest::newRow("control character") << QByteArray("mac,ip\n\x01\x02\x03\n") << 2
                                       << "the control character 0x01 at column 1: not a text file";
    QTest::newRow("binary: an image's header")
        << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << 2 << "the control character 0x1a";
    QTest::newRow("DEL byte") << QByteArray("a\x7F\n") << 1 << "the control character 0x7f at column 2";
    QTest::newRow("line over the limit") << (QByteArray("mac,ip\n1,2\n") + QByteArray(CsvReader::MaxLineBytes + 1, 'x')
                                             + "\n")
                                         << 3 << "the line is longer than 64 KiB";
    QTest::newRow("line of 1 MB") << (QByteArray("mac,ip\n") + QByteArray(1 << 20, 'y')) << 2
                                  << "the line is longer than 64 KiB";
    QTest::newRow("a line at the limit is read")
        << (QByteArray("a\n") + QByteArray(CsvReader::MaxLineBytes, 'z') + "\n" + QByteArray(70000, 'w')) << 3
        << "the line is longer than 64 KiB";
    QTest::newRow("unterminated quote") << QByteArray("mac,ip\n1,2\n\"3,4\n5,6\n") << 3
                                        << "a quote opened on this line is never closed";
    QTest::newRow("text after a closing quote")
        << QByteArray("mac,ip\n1,2\n\"3\"x,4\n") << 3 << "text after the closing quote of a cell";
    QTest::newRow("text after a quote spanning lines")
        << QByteArray("a,b\n\"x\ny\"z,1\n") << 3 << "text after the closing quote";
    QTest::newRow("more values than columns")
        << QByteArray("mac,ip\n1,2\n1,2,3\n") << 3 << "a value in column 3, but the header names only 2 columns";
    QTest::newRow("a column named twice") << QByteArray("\nmac,IP,Ip\n") << 2 << "the column \"Ip\" is named twice";
}

void tst_CsvReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, reason);

    const CsvReader::Table table = CsvReader::read(bytes);
    QVERIFY(!table.ok());
    QCOMPARE(table.error.line, line);
    QVERIFY2(table.error.reason.startsWith(reason), qPrintable(table.error.reason));
    QVERIFY(table.header.isEmpty());
    QVERIFY(table.rows.isEmpty());
}

void tst_CsvReader::headerIsCaseInsensitive()
{
    const CsvReader::Table table = CsvReader::read("Serial;IP;Gateway\nT1;10.0.0.1\n");
    QVERIFY2(table.ok(), qPrintable(table.error.text()));
    QCOMPARE(table.column(QStringLiteral("ip")), 1);
    QCOMPARE(table.column(QStringLiteral("SERIAL")), 0);
    QCOMPARE(table.column(QStringLiteral("mask")), -1);
    const CsvReader::Row &row = table.rows.first();
    QCOMPARE(table.cell(row, table.column(QStringLiteral("ip"))), QStringLiteral("10.0.0.1"));
    QCOMPARE(table.cell(row, table.column(QStringLiteral("gateway"))), QString());
    QCOMPARE(table.cell(row, table.column(QStringLiteral("mask"))), QString());
}

void tst_CsvReader::readsOwnExportBack()
{
    BaseDeviceInfo device;
    device.deviceType = OstrelDevs;
    device.ipAddress = QStringLiteral("10.0.0.7");
    device.name = QString::fromUtf8("=cmd|' /C calc'!A0, \"Z\xC3\xBCrich\"\nhall");
    device.serialNumber = QStringLiteral("-42");
    device.firmwareVersion = QStringLiteral("@1.2");
    device.macAddress = QStringLiteral("00-50-C2-00-00-01");
    const CsvReader::Table table = CsvReader::read(ListExport::csvFile({device, device}));
    QVERIFY2(table.ok(), qPrintable(table.error.text()));
    QCOMPARE(table.rows.size(), 2);
    const CsvReader::Row &row = table.rows.at(1);
    QCOMPARE(row.line, 4);
    QCOMPARE(table.cell(row, table.column(QStringLiteral("Name"))), device.name);
    QCOMPARE(table.cell(row, table.column(QStringLiteral("serial number"))), device.serialNumber);
    QCOMPARE(table.cell(row, table.column(QStringLiteral("Firmware version"))), device.firmwareVersion);
    QCOMPARE(table.cell(row, table.column(QStringLiteral("MAC address"))), device.macAddress);
    QCOMPARE(table.cell(row, table.column(QStringLiteral("Family"))), QStringLiteral("OstrelDevs"));
}

void tst_CsvReader::fileLargerThanTheLimitIsNotRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("junk.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 100 MB of zeros without writing them: a sparse file.
    QVERIFY(file.resize(100 * 1000 * 1000));
    file.close();
    const CsvReader::Table table = CsvReader::readFile(path);
    QVERIFY(!table.ok());
    QCOMPARE(table.error.line, 0);
    QVERIFY2(table.error.reason.contains(QStringLiteral("95.4 MiB")), qPrintable(table.error.reason));
    QVERIFY2(table.error.reason.contains(QStringLiteral("16 MiB")), qPrintable(table.error.reason));

    // At the limit the file is read, and refused for what it holds.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(CsvReader::MaxFileBytes));
    file.close();
    const CsvReader::Table atLimit = CsvReader::readFile(path);
    QCOMPARE(atLimit.error.line, 1);
    QVERIFY2(atLimit.error.reason.startsWith(QStringLiteral("a NUL byte")), qPrintable(atLimit.error.reason));

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write("ip;mac\n10.0.0.1;00-50-C2-00-00-01\n") > 0);
    file.close();
    const CsvReader::Table good = CsvReader::readFile(path);
    QVERIFY2(good.ok(), qPrintable(good.error.text()));
    QCOMPARE(describe(good), QStringList{"2:10.0.0.1|00-50-C2-00-00-01"});
}

void tst_CsvReader::fileThatCannotBeRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const CsvReader::Table missing = CsvReader::readFile(dir.filePath(QStringLiteral("none.csv")));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error.reason.startsWith(QStringLiteral("cannot open")), qPrintable(missing.error.reason));
    const CsvReader::Table folder = CsvReader::readFile(dir.path());
    QVERIFY(!folder.ok());
    QVERIFY2(folder.error.reason.endsWith(QStringLiteral("is a folder, not a file.")), qPrintable(folder.error.reason));
}

void tst_CsvReader::errorText()
{
    QCOMPARE(CsvReader::read("a\n\"b\n").error.text(),
             QStringLiteral("Line 2: a quote opened on this line is never closed."));
    QCOMPARE(CsvReader::read("").error.text(),
             QStringLiteral("The file is empty: a header line must name the columns."));
}

QTEST_GUILESS_MAIN(tst_CsvReader)
#include "tst_csvreader.moc"
