#include "services/CsvReader.h"
#include "services/ListExport.h"
#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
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

// Qt Test finds the private slots through the meta-object, so a test that is not declared here
// does not run. A slot ending in _data is no test: it supplies the rows for the slot whose name it
// extends.
class tst_CsvReader final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void read_data();
    void read();
    void refusals_data();
    void refusals();
    void windows1252_data();
    void windows1252();
    void rowLimitIsTheCaller_data();
    void rowLimitIsTheCaller();
    void headerIsCaseInsensitive();
    void readsOwnExportBack();
    void fileLargerThanTheLimitIsNotRead();
    void fileThatCannotBeRead();
    void onlyARegularFileIsOpened_data();
    void onlyARegularFileIsOpened();
    void namedPipeDoesNotBlock();
    void errorText();
};

// Qt Test calls this once, ahead of the first test function, so the codec is in place before any
// text is decoded.
void tst_CsvReader::initTestCase()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // A PC whose locale is UTF-8, as Linux desktops are: text that is not
    // UTF-8 must not be read by the locale's codec, which would make its
    // letters replacement characters. Qt 6 always takes UTF-8 on Unix.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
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
    // Two semicolons stand against one comma, so the semicolon wins whether or not the quoted
    // comma is counted.
    QTest::newRow("semicolon outnumbers a comma in a header cell")
        << QByteArray("\"a,b\";ip;mask\nx;y;z\n") << ";" << QStringList{"a,b", "ip", "mask"} << QStringList{"2:x|y|z"};
    // The quotes decide here: counting the semicolon inside them would give one of each, a tie,
    // while outside them there is one comma and no semicolon.
    QTest::newRow("a comma inside quotes does not count")
        << QByteArray("\"x;y\",ip\n1,2\n") << "," << QStringList{"x;y", "ip"} << QStringList{"2:1|2"};
    // The CR at the very end closes the third line and adds no empty row after it.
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
    // Empty cells past the header's columns are not kept.
    QTest::newRow("fewer cells than columns, trailing empty cells")
        << QByteArray("a,b,c\n1\n1,2,3,,\n1,,,  ,\n") << "," << QStringList{"a", "b", "c"}
        << QStringList{"2:1", "3:1|2|3", "4:1||"};
    // Trimming the names lets a lookup find " MAC " as "MAC". Values keep their spaces, as the
    // reader cannot tell whether they are meant.
    QTest::newRow("header cells trimmed, values kept as written")
        << QByteArray(" MAC , Ip \n 1 , 2 \n") << "," << QStringList{"MAC", "Ip"} << QStringList{"2: 1 | 2 "};
    // The three bytes of the mark must be dropped, or they would become part of the first column's
    // name, and the header would not equal "name".
    QTest::newRow("UTF-8 with byte order mark")
        << QByteArray("\xEF\xBB\xBFname,ip\nZ\xC3\xBCrich,1\n") << "," << QStringList{"name", "ip"}
        << QStringList{QString::fromUtf8("2:Z\xC3\xBCrich|1")};
    QTest::newRow("UTF-8 without byte order mark")
        << QByteArray("name;ip\n\xE6\x9D\xB1\xE4\xBA\xAC;1\n") << ";" << QStringList{"name", "ip"}
        << QStringList{QString::fromUtf8("2:\xE6\x9D\xB1\xE4\xBA\xAC|1")};
    // An apostrophe is removed where the next character is one that the export guards: equals,
    // plus, minus, at or tab. In "'plain" the next character is a letter, so the apostrophe is
    // part of the text and stays.
    QTest::newRow("formula guard of the export undone")
        << QByteArray("a,b,c,d,e,f\n'=1+1,'+2,'-3,'@x,\"'\tt\",'plain\n") << ","
        << QStringList{"a", "b", "c", "d", "e", "f"} << QStringList{"2:=1+1|+2|-3|@x|\tt|'plain"};
    QTest::newRow("a formula is only text") << QByteArray("name,ip\n=HYPERLINK(\"x\"),=1+2\n") << ","
                                            << QStringList{"name", "ip"} << QStringList{"2:=HYPERLINK(\"x\")|=1+2"};
    QTest::newRow("a quote inside an unquoted cell is text")
        << QByteArray("a,b\n12\" panel,2\n") << "," << QStringList{"a", "b"} << QStringList{"2:12\" panel|2"};
    // No rows is still a valid table; a file without a header is what counts as empty.
    QTest::newRow("header only") << QByteArray("mac,ip\r\n") << "," << QStringList{"mac", "ip"} << QStringList{};
    QTest::newRow("tab in a cell") << QByteArray("a,b\nx\ty,1\n") << "," << QStringList{"a", "b"}
                                   << QStringList{"2:x\ty|1"};
}

// Runs the cases that must be accepted. The error text is the failure message, so a case refused
// by mistake shows the reader's own reason.
void tst_CsvReader::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    QFETCH(QStringList, header);
    QFETCH(QStringList, rows);
    const CsvReader::Table table = CsvReader::read(bytes);
    QVERIFY2(table.ok(), qPrintable(table.error.text()));
    // The note reports a fallback to Windows-1252. All the cases of this table are valid UTF-8, so
    // it must stay empty.
    QCOMPARE(table.note, QString());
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
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The escape \000 takes three octal digits, so the 4 after it is a character of its own.
    // Columns count from 1: "3" is 1, the comma is 2 and the zero byte is 3.
    QTest::newRow("NUL byte") << QByteArray("mac,ip\n1,2\n3,\0004\n", 15) << 3 << "a NUL byte at column 3";
    // The byte order mark must be looked at before the zero bytes, so that the user reads that the
    // file is UTF-16 and not merely that it holds a NUL.
    QTest::newRow("UTF-16 with byte order mark") << QByteArray("\xFF\xFEm\0a\0c\0", 8) << 1 << "UTF-16 text";
    // Without a mark the reader does not name UTF-16; the zero half of the first letter, in column
    // 2, is what gets refused.
    QTest::newRow("UTF-16 without byte order mark") << QByteArray("m\0a\0c\0\n\0", 8) << 1 << "a NUL byte at column 2";
    QTest::newRow("control character") << QByteArray("mac,ip\n\x01\x02\x03\n") << 2
                                       << "the control character 0x01 at column 1: not a text file";
    QTest::newRow("binary: an image's header")
        << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << 2 << "the control character 0x1a";
    QTest::newRow("DEL byte") << QByteArray("a\x7F\n") << 1 << "the control character 0x7f at column 2";
    QTest::newRow("line over the limit") << (QByteArray("mac,ip\n1,2\n") + QByteArray(CsvReader::MaxLineBytes + 1, 'x')
                                             + "\n")
                                         << 3 << "the line is longer than 64 KiB";
    // The long line has no line end at all, so the limit must also hold for a last line that
    // simply stops.
    QTest::newRow("line of 1 MB") << (QByteArray("mac,ip\n") + QByteArray(1 << 20, 'y')) << 2
                                  << "the line is longer than 64 KiB";
    QTest::newRow("a line at the limit is read")
        << (QByteArray("a\n") + QByteArray(CsvReader::MaxLineBytes, 'z') + "\n" + QByteArray(70000, 'w')) << 3
        << "the line is longer than 64 KiB";
    // The error names the line where the quote opens. The end of the file, where the reader
    // notices that it is not closed, would not help to find it.
    QTest::newRow("unterminated quote") << QByteArray("mac,ip\n1,2\n\"3,4\n5,6\n") << 3
                                        << "a quote opened on this line is never closed";
    QTest::newRow("text after a closing quote")
        << QByteArray("mac,ip\n1,2\n\"3\"x,4\n") << 3 << "text after the closing quote of a cell";
    QTest::newRow("text after a quote spanning lines")
        << QByteArray("a,b\n\"x\ny\"z,1\n") << 3 << "text after the closing quote";
    QTest::newRow("more values than columns")
        << QByteArray("mac,ip\n1,2\n1,2,3\n") << 3 << "a value in column 3, but the header names only 2 columns";
    // The empty cells in columns 3 and 4 are tolerated; the cell " x" in column 5 is a value and
    // is refused. Dropping all the cells past the header without looking would lose data silently.
    QTest::newRow("a value after empty cells past the header")
        << QByteArray("mac,ip\n1,2,,, x\n") << 2 << "a value in column 5, but the header names only 2 columns";
    // 16 MiB of one-character lines cost 2.3 GB and a minute when every row
    // was kept: the reader stops at the row past its limit.
    QTest::newRow("more rows than the limit")
        << (QByteArray("a\n") + QByteArray("1\n").repeated(CsvReader::MaxRows + 50)) << CsvReader::MaxRows + 2
        << QStringLiteral("more than %1 rows below the header").arg(QLocale().toString(CsvReader::MaxRows));
    // Rows within the limit, but of many one-character cells each: 100 of
    // them in the header, then 100 a row.
    QByteArray wideHeader = "c0";
    // Adds c1 to c99 to the c0 above, which makes 100 columns with different names; a repeated
    // name would be refused before the cells are counted.
    for (int i = 1; i < 100; ++i)
        wideHeader += ",c" + QByteArray::number(i);
    wideHeader += '\n';
    QTest::newRow("more cells than the limit")
        << (wideHeader + (QByteArray("1") + QByteArray(",1").repeated(99) + "\n").repeated(10010)) << 10001
        << QStringLiteral("more than %1 cells").arg(QLocale().toString(CsvReader::MaxCells));
    QTest::newRow("a column named twice") << QByteArray("\nmac,IP,Ip\n") << 2 << "the column \"Ip\" is named twice";
}

// Runs the cases that must be refused, and checks that a caller gets no part of the file even if
// good rows came before the fault.
void tst_CsvReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, reason);

    const CsvReader::Table table = CsvReader::read(bytes);
    QVERIFY(!table.ok());
    QCOMPARE(table.error.line, line);
    // Compares the beginning only, since many expected reasons in the table stop before the end of
    // the message.
    QVERIFY2(table.error.reason.startsWith(reason), qPrintable(table.error.reason));
    QVERIFY(table.header.isEmpty());
    QVERIFY(table.rows.isEmpty());
}

// Together, the first three cases cover the 32 bytes from 0x80 to 0x9F, where Windows-1252 differs
// from Latin-1: 5 in the first, 22 in the second and 5 unused ones in the third. In the third the
// literal is split before "B", as a hex escape would take that letter as another digit.
void tst_CsvReader::windows1252_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cell");

    // What a spreadsheet on a western Windows PC saves as "CSV".
    QTest::newRow("accents, euro sign, typographic quotes")
        << QByteArray("name;ip\nCaf\xE9 \x80 5 \x93Z\xFCrich\x94 \x96 \x85;1\n")
        << QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x80\x9CZ\xC3\xBCrich\xE2\x80\x9D \xE2\x80\x93 "
                             "\xE2\x80\xA6");
    QTest::newRow("the rest of 0x80-0x9F")
        << QByteArray(
               "name;ip\n\x82\x83\x84\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x95\x97\x98\x99\x9A\x9B\x9C\x9E\x9F;1\n")
        << QString::fromUtf16(u"\u201A\u0192\u201E\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D\u2018\u2019"
                              u"\u2022\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178");
    // Five bytes Windows-1252 leaves unused: shown as such, never as an
    // invisible control character.
    QTest::newRow("unused bytes") << QByteArray("name;ip\nA\x81\x8D\x8F\x90\x9D"
                                                "B;1\n")
                                  << QString::fromUtf16(u"A\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDB");
    // From 0xA0 up, a byte and its code point have the same number, so 0xDF becomes U+00DF.
    QTest::newRow("Latin-1 range") << QByteArray("name;ip\n\xA0\xC0\xDF\xFF;1\n")
                                   << QString::fromUtf16(u"\u00A0\u00C0\u00DF\u00FF");
}

// A file that is not UTF-8 is accepted, not refused: the table is ok() and the note tells the user
// how the bytes were read.
void tst_CsvReader::windows1252()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cell);

    const CsvReader::Table table = CsvReader::read(bytes);
    QVERIFY2(table.ok(), qPrintable(table.error.text()));
    QCOMPARE(table.header, (QStringList{"name", "ip"}));
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(table.rows.first().cells, (QStringList{cell, "1"}));
    QCOMPARE(table.note, QStringLiteral("not UTF-8: read as Windows-1252."));
}

void tst_CsvReader::rowLimitIsTheCaller_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("read");

    QTest::newRow("at the limit") << 10 << true;
    QTest::newRow("one past it") << 11 << false;
}

// Passes a limit of 10 as the second argument and reads 10 and then 11 rows, so that an error by
// one in either direction fails.
void tst_CsvReader::rowLimitIsTheCaller()
{
    QFETCH(int, rows);
    QFETCH(bool, read);

    // Blank lines are no rows.
    const QByteArray bytes = "ip\n\n" + QByteArray("10.0.0.1\n\n").repeated(rows);
    const CsvReader::Table table = CsvReader::read(bytes, 10);
    QCOMPARE(table.ok(), read);
    // The flag lets a caller recognise this refusal without comparing the reason's text.
    QCOMPARE(table.tooManyRows, !read);
    if (read) {
        QCOMPARE(table.rows.size(), rows);
    } else {
        QCOMPARE(table.error.line, 23);
        QCOMPARE(table.error.reason,
                 QStringLiteral("more than 10 rows below the header, more than a file may have here."));
    }
}

// Lookup by name ignores case, and an unknown name gives -1. The row has two cells under three
// columns, so "gateway" exists as a column but has no cell here.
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
    // cell() takes the -1 of an unknown column and returns an empty string, so a caller may pass
    // the result of column() on without checking it.
    QCOMPARE(table.cell(row, table.column(QStringLiteral("mask"))), QString());
}

// Ties the reader to ListExport: whatever the export quotes or guards must come back unchanged.
// The name combines a leading equals sign, a comma, quotes, a line feed and a letter outside
// ASCII; the serial number and the firmware version start with other guarded characters.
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

// Tests both sides of the size limit with one file that is resized between the reads, then
// replaces its content with a good list to show that the path itself is readable.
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
    // 100,000,000 bytes divided by 1,048,576 is 95.37, shown with one decimal as 95.4.
    QVERIFY2(table.error.reason.contains(QStringLiteral("95.4 MiB")), qPrintable(table.error.reason));
    QVERIFY2(table.error.reason.contains(QStringLiteral("16 MiB")), qPrintable(table.error.reason));

    // One byte over: the size in bytes, as a rounded one would read as the
    // limit itself.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(CsvReader::MaxFileBytes + 1));
    file.close();
    const CsvReader::Table byteOver = CsvReader::readFile(path);
    QCOMPARE(byteOver.error.line, 0);
    QCOMPARE(byteOver.error.reason,
             QStringLiteral("%1 is %2 bytes, larger than the 16 MiB a file may have here.")
                 .arg(QDir::toNativeSeparators(path), QLocale().toString(CsvReader::MaxFileBytes + 1)));

    // At the limit the file is read, and refused for what it holds.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(CsvReader::MaxFileBytes));
    file.close();
    const CsvReader::Table atLimit = CsvReader::readFile(path);
    QCOMPARE(atLimit.error.line, 1);
    QVERIFY2(atLimit.error.reason.startsWith(QStringLiteral("a NUL byte")), qPrintable(atLimit.error.reason));

    // Truncating removes the zeros left from the previous step; otherwise they would follow the
    // text and the file would be refused again.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write("ip;mac\n10.0.0.1;00-50-C2-00-00-01\n") > 0);
    // Closing writes out the buffered text, which readFile() could otherwise miss when it opens
    // the path itself.
    file.close();
    const CsvReader::Table good = CsvReader::readFile(path);
    QVERIFY2(good.ok(), qPrintable(good.error.text()));
    QCOMPARE(describe(good), QStringList{"2:10.0.0.1|00-50-C2-00-00-01"});
}

// A path with nothing behind it and a folder get different reasons. The first is compared by its
// beginning alone, so the test does not depend on how the message goes on.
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

// The kind chooses what the test creates. A kind it does not know, such as "/dev/null" or "NUL",
// is used as the path itself. The reason is the part of the message that follows the path.
void tst_CsvReader::onlyARegularFileIsOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder") << "folder"
                            << "is a folder, not a file.";
#ifdef Q_OS_WIN
    QTest::newRow("named pipe") << "pipe"
                                << "is a named pipe, not a file.";
    QTest::newRow("device") << "NUL"
                            << "is a device, not a file.";
#else
    QTest::newRow("named pipe") << "pipe"
                                << "is a named pipe, not a file.";
    QTest::newRow("socket") << "socket"
                            << "is a socket, not a file.";
    QTest::newRow("device") << "/dev/null"
                            << "is a device, not a file.";
    // The type is that of the link's target, while the message names the path of the link.
    QTest::newRow("link to a named pipe") << "link"
                                          << "is a named pipe, not a file.";
#endif
}

void tst_CsvReader::onlyARegularFileIsOpened()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(kind);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
#ifndef Q_OS_WIN
    else if (kind == QLatin1String("pipe") || kind == QLatin1String("link")) {
        // For the kind "pipe" this equals path; for "link" it is a second name, and path becomes
        // the link that points to it.
        const QString pipe = dir.filePath(QStringLiteral("pipe"));
        QVERIFY2(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0, strerror(errno));
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(pipe, path));
    } else if (kind == QLatin1String("socket")) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY2(fd >= 0, strerror(errno));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Strictly smaller leaves at least one byte of the zero-filled address after the name,
        // which ends it. A long temporary path fails here instead of overrunning the array in the
        // copy below.
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Binding creates the socket's entry in the folder, and the entry remains after the
        // descriptor is closed, so the reader still finds it.
        const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        // Saved first, because close() may change errno. The check comes after close(), since a
        // failing QVERIFY2 returns from the function and would leave the descriptor open.
        const int error = errno;
        close(fd);
        QVERIFY2(bound, strerror(error));
    } else {
        path = kind;
    }
#else
    // A pipe of the system's own namespace, with no client: opening it must
    // not wait for one.
    HANDLE pipe = INVALID_HANDLE_VALUE;
    if (kind == QLatin1String("pipe")) {
        // The process number keeps two runs of the test at the same time from using one pipe name.
        path = QStringLiteral("\\\\.\\pipe\\skerrow-test-%1").arg(GetCurrentProcessId());
        pipe = CreateNamedPipeW(reinterpret_cast<const wchar_t *>(path.utf16()), PIPE_ACCESS_DUPLEX,
                                PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        QVERIFY(pipe != INVALID_HANDLE_VALUE);
    } else if (kind != QLatin1String("folder")) {
        path = kind;
    }
    // Closes the pipe on every way out, a failed check included. The lambda copies the handle, so
    // the guard has to come after the pipe is created; the pipe must also stay open until
    // readFile() has returned.
    const auto closePipe = qScopeGuard([pipe] {
        if (pipe != INVALID_HANDLE_VALUE)
            CloseHandle(pipe);
    });
#endif
    const CsvReader::Table table = CsvReader::readFile(path);
    QVERIFY(!table.ok());
    QCOMPARE(table.error.line, 0);
    QCOMPARE(table.error.reason, QDir::toNativeSeparators(path) + QLatin1Char(' ') + reason);
}

// Checks that reading a pipe without a writer returns at all, and with the right reason.
void tst_CsvReader::namedPipeDoesNotBlock()
{
#ifdef Q_OS_WIN
    QSKIP("no named pipe in a folder on Windows");
#else
    // A named pipe that no one writes to made open() wait for ever. The read
    // runs on a thread of its own, so that a hang shows as a failure; the
    // deadline only guards against one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("list.csv"));
    QVERIFY2(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0, strerror(errno));
    std::promise<CsvReader::Table> promise;
    std::future<CsvReader::Table> outcome = promise.get_future();
    // The thread uses promise and pipe by reference, so both must outlive it. From here to join()
    // there must be no check that can return early: destroying a thread that has not been joined
    // ends the whole program.
    std::thread reader([&promise, &pipe] { promise.set_value(CsvReader::readFile(pipe)); });
    const bool returned = outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!returned) {
        // Opened for writing, the pipe lets the blocked reader go.
        const int writer = open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    // Joined before the result is checked, for a failing QVERIFY2 returns at once. The value in
    // returned was taken before the pipe was released, so a reader freed that way still counts as
    // blocked.
    reader.join();
    QVERIFY2(returned, "reading a named pipe blocked");
    const CsvReader::Table table = outcome.get();
    QVERIFY(!table.ok());
    QVERIFY2(table.error.reason.endsWith(QStringLiteral("is a named pipe, not a file.")),
             qPrintable(table.error.reason));
#endif
}

void tst_CsvReader::errorText()
{
    QCOMPARE(CsvReader::read("a\n\"b\n").error.text(),
             QStringLiteral("Line 2: a quote opened on this line is never closed."));
    QCOMPARE(CsvReader::read("").error.text(),
             QStringLiteral("The file is empty: a header line must name the columns."));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CsvReader)
#include "tst_csvreader.moc"
