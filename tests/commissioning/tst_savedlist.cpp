/*
 * Checks how a saved device list is read back, from bytes through SavedList::parse() and from disk
 * through SavedList::read(). Good input comes from the program's own ListExport output and from
 * lists written by hand; records are flattened to one text line each so that a mismatch shows as
 * readable text. Bad input has to give an error that names the line and leave no records, and the
 * same bytes written to a temporary file have to give the same error. The remaining tests cover
 * the limits: a file refused by its size, a list of exactly MaxRows devices, and a file that
 * cannot be opened.
 */
#include "commissioning/SavedList.h"
#include "services/ListExport.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Records = QList<BaseDeviceInfo>;

// What the program lists: a formula for a name, a quote and a separator, a
// name with spaces at its ends, letters beyond ASCII.
const Records listed{
    deviceRecord(Torvane, "10.71.1.103", "Rack 12", "SN42", "1.07", ""),
    deviceRecord(NewProtocol, "192.168.71.102", "Amp, \"B2\"", "NP0002", "4.10", "00-1A-2B-3C-4D-02"),
    deviceRecord(OstrelDevs, "10.71.1.104", "=SUM(A1,A2)", "0x2A", "2.a", "00-50-C2-00-10-04"),
    deviceRecord(OldProtocol, "10.71.1.101", QString::fromUtf8(" Bühne links "), "OP-000101", "-3.00",
                 "00-80-A3-D1-EA-01"),
    // Zero padded fixed fields, and a control character no text file holds.
    deviceRecord(OldProtocol, "10.71.1.105", QString::fromLatin1("Stage\0\0\0", 8), QString::fromLatin1("OP-5\0\0", 6),
                 "3.00", "00-80-A3-D1-EA-05"),
    deviceRecord(Torvane, "10.71.1.106", QString::fromLatin1("A\x1b[1mB"), "SN6", "1.0", ""),
};

QString fields(const BaseDeviceInfo &record)
{
    return QStringList{QString::number(record.deviceType),
                       record.ipAddress,
                       record.name,
                       record.serialNumber,
                       record.firmwareVersion,
                       record.macAddress}
        .join(QLatin1Char('|'));
}

// What a saved list keeps of a record's texts.
QString saved(const BaseDeviceInfo &record)
{
    // Cleans the joined line rather than each field, so the comparison relies on padding in the
    // middle of the line being dropped just like padding at the end of a field.
    return ListExport::fileText(fields(record));
}

// The notes of COUNT lines left out, from the file's line FIRST on.
QStringList leftOut(int first, int count)
{
    QStringList notes;
    for (int line = first; line < first + count; ++line)
        notes.append(QStringLiteral("Line %1: left out: no MAC address and no serial number.").arg(line));
    return notes;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. The generator
// fills whole 32-bit words: size must be a multiple of 4, or the last bytes stay uninitialized.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}
} // namespace

// Qt Test runs the private slots and pairs them by name: a slot ending in _data fills a table, and
// the slot without that ending runs once for each row. Renaming one of a pair without the other
// breaks the link.
class tst_SavedList final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownExportReadsBack_data();
    void ownExportReadsBack();
    void handMadeLists_data();
    void handMadeLists();
    void badFiles_data();
    void badFiles();
    void fileRefusedBeforeReading();
    void largestListIsRead();
    void missingFile();
};

void tst_SavedList::ownExportReadsBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // All rows share the expected result, the records of "listed", so the column added below must
    // neither change a record nor cause a note.
    QTest::newRow("Save List As") << ListExport::csvFile(listed);
    QTest::newRow("--scan --format csv") << ListExport::table(listed, ListExport::Csv).toUtf8();
    // A list saved while compared holds the marks as a last column.
    QTest::newRow("saved while compared")
        << ListExport::csvFile(listed, {"As saved", "New", "Moved from 10.1.2.3", "Not found", "New", "New"});
}

void tst_SavedList::ownExportReadsBack()
{
    QFETCH(QByteArray, bytes);
    const SavedList list = SavedList::parse(bytes);
    QVERIFY2(list.isValid(), qPrintable(list.error()));
    // A failed QCOMPARE returns from the test, so the loop below does not index past the end of a
    // shorter result.
    QCOMPARE(list.records().size(), listed.size());
    for (int i = 0; i < listed.size(); ++i) {
        QCOMPARE(fields(list.records().at(i)), saved(listed.at(i)));
    }
    QVERIFY(list.notes().isEmpty());
    // The expected side of the loop went through fileText() as well, so a change there would alter
    // both sides alike. These two lines pin the outcome itself: zero padding is gone, and the
    // escape character has become U+FFFD.
    QCOMPARE(list.records().at(4).name, QStringLiteral("Stage"));
    QCOMPARE(list.records().at(5).name, QStringLiteral("A\uFFFD[1mB"));
}

void tst_SavedList::handMadeLists_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("notes");

    // Without a Family column the type is -1. Each device needs only one of the two identifiers:
    // the first line has a MAC address and an empty serial number, the second the reverse.
    QTest::newRow("short titles, any order and case")
        << QByteArray("MAC;Ip;serial\r\n00:1a:2b:3c:4d:02;192.168.71.102;\r\n;10.71.1.103;SN42\r\n")
        << QStringList{"-1|192.168.71.102|||| 00:1a:2b:3c:4d:02", "-1|10.71.1.103||SN42||"} << QStringList();
    // The family name is matched whatever its case: "torvane" gives type 2.
    QTest::newRow("unknown columns passed over")
        << QByteArray("Site,IP address,Serial number,Family,Rack\nHall,10.71.1.103,SN42,torvane,3\n")
        << QStringList{"2|10.71.1.103||SN42||"} << QStringList();
    // A row with neither identifier costs only that row and a note, while a file lacking both
    // columns is refused as a whole, as badFiles_data() shows.
    QTest::newRow("device that cannot be told apart")
        << QByteArray("IP address,Name,Serial number,MAC address\n10.71.1.9,Nameless,,\n10.71.1.103,Rack,SN42,\n")
        << QStringList{"-1|10.71.1.103|Rack|SN42||"}
        << QStringList{"Line 2: left out: no MAC address and no serial number."};
    // A header without devices is a valid, empty list, unlike a file of no bytes, which is an
    // error. The literals of the row after this one are split before the "A" because A is a hex
    // digit: "\x93A" would be read as one escape.
    QTest::newRow("header only") << QByteArray("IP address,MAC address\n") << QStringList() << QStringList();
    // What a spreadsheet on a western Windows PC saves as "CSV", read as
    // such on a PC whose locale is UTF-8 too.
    QTest::newRow("Windows-1252") << QByteArray("IP address;Name;Serial number\r\n10.71.1.5;Caf\xE9 \x93"
                                                "A\x94 \x80;SN1\r\n")
                                  << QStringList{QString::fromUtf8("-1|10.71.1.5|Caf\xC3\xA9 \xE2\x80\x9C"
                                                                   "A\xE2\x80\x9D "
                                                                   "\xE2\x82\xAC|SN1||")}
                                  << QStringList{"Not UTF-8: read as Windows-1252."};
    QTest::newRow("as many left out as are named")
        << (QByteArray("IP address,MAC address\n") + QByteArray("10.71.1.9,\n").repeated(SavedList::MaxNotes))
        << QStringList() << leftOut(2, SavedList::MaxNotes);
    // 16 MiB of such lines printed 8.4 million notes: the first few are
    // named, then counted.
    QTest::newRow("more left out than are named")
        << (QByteArray("IP address,MAC address\n10.71.1.2,00-1A-2B-3C-4D-02\n")
            + QByteArray("10.71.1.9,\n").repeated(SavedList::MaxNotes + 3))
        << QStringList{"-1|10.71.1.2||||00-1A-2B-3C-4D-02"}
        << leftOut(3, SavedList::MaxNotes) + QStringList{"... and 3 more lines left out."};
    // The export's guard is taken off; an unguarded formula is only text.
    QTest::newRow("formula cells") << QByteArray(
        "IP address,Name,Serial number\n10.71.1.5,'=HYPERLINK(\"x\"),A\n10.71.1.6,=1+1,B\n")
                                   << QStringList{"-1|10.71.1.5|=HYPERLINK(\"x\")|A||", "-1|10.71.1.6|=1+1|B||"}
                                   << QStringList();
}

void tst_SavedList::handMadeLists()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(QStringList, notes);
    const SavedList list = SavedList::parse(bytes);
    // Notes do not make a list invalid: several rows expect both a valid list and notes.
    QVERIFY2(list.isValid(), qPrintable(list.error()));
    QStringList got;
    for (const BaseDeviceInfo &record : list.records())
        got.append(fields(record));
    // The MAC address is kept as written; the comparison reads any spelling.
    for (QString &line : records)
        line.replace(QLatin1String("| "), QLatin1String("|"));
    QCOMPARE(got, records);
    QCOMPARE(list.notes(), notes);
}

void tst_SavedList::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // The expected texts are fragments, matched with contains(), so a row may give only the start
    // or the end of a message.
    QTest::newRow("empty") << QByteArray() << "The file is empty";
    QTest::newRow("image, not CSV") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                    << "Line 2: the control character 0x1a at column 1: not a text file.";
    QTest::newRow("junk") << randomBytes(64 * 1024, 30) << "not a text file.";
    QTest::newRow("line of 1 MB") << QByteArray("IP address,Name,MAC address\n10.1.2.3,") + QByteArray(1024 * 1024, 'x')
            + ",00-1A-2B-3C-4D-01\n"
                                  << "Line 2: the line is longer than 64 KiB.";
    // The address takes columns 1 to 8, the comma 9 and "Ra" 10 and 11, which puts the NUL at
    // column 12.
    QTest::newRow("NUL bytes") << QByteArray("IP address,Name,MAC address\n10.1.2.3,Ra\0ck,00-1A\n", 46)
                               << "Line 2: a NUL byte at column 12: not a text file.";
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFEI\0P\0", 6) << "Line 1: UTF-16 text";
    QTest::newRow("no known column") << QByteArray("Device,Where\nRack,Hall\n")
                                     << "Line 1: no known column: not a saved device list, whose header names "
                                        "IP address, Name, Serial number, Firmware version, MAC address, Family.";
    QTest::newRow("plain text") << QByteArray("Dear installer,\nplease find the devices attached.\n")
                                << "Line 1: no known column";
    QTest::newRow("no address column") << QByteArray("Name,MAC address\nRack,00-1A-2B-3C-4D-01\n")
                                       << "Line 1: no \"IP address\" column.";
    QTest::newRow("no MAC or serial column")
        << QByteArray("IP address,Name\n10.1.2.3,Rack\n")
        << "Line 1: no \"MAC address\" or \"Serial number\" column: the devices cannot be told apart.";
    QTest::newRow("unknown family") << QByteArray("IP address,Serial number,Family\n10.1.2.3,SN1,Torvane\n"
                                                  "10.1.2.4,SN2,Toaster\n")
                                    << "Line 3: unknown family \"Toaster\".";
    QTest::newRow("row without address") << QByteArray("IP address,Serial number\n10.1.2.3,SN1\n,SN2\n")
                                         << "Line 3: no IP address.";
    // The error names the line where the quote opens, not the end of the file, where the search
    // for its partner stops.
    QTest::newRow("quote never closed") << QByteArray("IP address,Name,Serial number\n10.1.2.3,\"Rack,SN1\n")
                                        << "Line 2: a quote opened on this line is never closed.";
    QTest::newRow("more values than columns")
        << QByteArray("IP address,Serial number\n10.1.2.3,SN1,extra\n") << "Line 2: a value in column 3";
    QTest::newRow("more devices than a list holds")
        << (QByteArray("IP address,Serial number\n") + QByteArray("10.1.2.3,SN1\n").repeated(SavedList::MaxRows + 1))
        << QStringLiteral("Line %1: a saved list holds at most %2 devices.")
               .arg(SavedList::MaxRows + 2)
               .arg(QLocale().toString(SavedList::MaxRows));
    // The file that took a minute and 2.3 GB: 16 MiB of devices without a
    // MAC address, refused at the row past the limit.
    QTest::newRow("16 MiB of one-character lines")
        << (QByteArray("IP address,MAC address\n") + QByteArray("1\n").repeated(8 * 1024 * 1024 - 12))
        << QStringLiteral("Line %1: a saved list holds at most").arg(SavedList::MaxRows + 2);
}

void tst_SavedList::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const SavedList list = SavedList::parse(bytes);
    QVERIFY(!list.isValid());
    QVERIFY2(list.error().contains(error), qPrintable(list.error()));
    // Holds also where good rows came before the bad one: a refused list hands out nothing, not a
    // partial result.
    QVERIFY(list.records().isEmpty());

    // The same from a file, as the window and the command line read it.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("list.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closing writes out what QFile still buffers; read() opens the file by name and would
    // otherwise see it incomplete.
    file.close();
    // The largest row is 23 bytes of header plus 2 * (8388608 - 12), or 16777215 bytes, one short
    // of 16 MiB. Since read() must report the row limit for it as parse() does, its own size limit
    // has to let such a file through.
    QCOMPARE(SavedList::read(file.fileName()).error(), list.error());
}

void tst_SavedList::fileRefusedBeforeReading()
{
    // 100 MB of junk: refused by its size, without reading it. A sparse
    // file, so that the test writes nothing of it.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("huge.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(100 * 1024 * 1024));
    file.close();
    const SavedList list = SavedList::read(file.fileName());
    QVERIFY(!list.isValid());
    QVERIFY2(list.error().contains(QStringLiteral("larger than")), qPrintable(list.error()));
}

void tst_SavedList::largestListIsRead()
{
    QByteArray bytes = "IP address,MAC address\r\n";
    // The index is spread over the last three parts of the address and repeated in hex in the MAC
    // address, so no two rows are alike.
    for (int i = 0; i < SavedList::MaxRows; ++i)
        bytes += QStringLiteral("10.%1.%2.%3,00-1A-2B-%4\r\n")
                     .arg(i >> 16)
                     .arg((i >> 8) & 0xFF)
                     .arg(i & 0xFF)
                     .arg(i, 8, 16, QLatin1Char('0'))
                     .toLatin1();
    const SavedList list = SavedList::parse(bytes);
    QVERIFY2(list.isValid(), qPrintable(list.error()));
    QCOMPARE(list.records().size(), SavedList::MaxRows);
    // The last index is 99999 = 1 * 65536 + 134 * 256 + 159, which gives 10.1.134.159. The literal
    // therefore depends on MaxRows being 100000 and must change along with it.
    QCOMPARE(list.records().last().ipAddress, QStringLiteral("10.1.134.159"));
    QVERIFY(list.notes().isEmpty());
}

void tst_SavedList::missingFile()
{
    const SavedList list = SavedList::read(QStringLiteral("/nonexistent/folder/list.csv"));
    QVERIFY(!list.isValid());
    // Only the start is compared, so the rest of the message is free to vary.
    QVERIFY2(list.error().startsWith(QStringLiteral("Cannot open")), qPrintable(list.error()));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below has to
// stay, because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SavedList)
#include "tst_savedlist.moc"
