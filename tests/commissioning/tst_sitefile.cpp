/*
 * Checks that a site survives being written and read back, and that input which is not a proper
 * site file is refused with a reason. Small builders make JSON bytes and device records; the tests
 * pass them to SiteFile as bytes in memory or as a path on disk, and compare the resulting Site or
 * the error text. Annotations are also tested directly on Site, without a file. Refusals and
 * copied annotations are driven by tables of rows. The test functions share no state: each run
 * builds its own Site, bytes or temporary folder, so a test can be run alone.
 */
#include "commissioning/SiteFile.h"
#include "services/ListExport.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Joins six fields into one text, so a single QCOMPARE covers the whole record and a failure
// prints both records in full. A field added to the record is not compared until it is added here
// too.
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

// A site file with DEVICES as its devices and the rest well formed.
QByteArray siteWith(const QJsonValue &devices, int version = SiteFile::FormatVersion)
{
    // The devices are taken as a QJsonValue, not an array, so that a row can also pass an object
    // in their place. The version can be raised on its own, which leaves it the one thing wrong
    // with the file.
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), QStringLiteral("Skerrow site")},
                                     {QStringLiteral("version"), version},
                                     {QStringLiteral("devices"), devices}})
        .toJson();
}

// Makes an entry with no label or note; rows that need one insert it afterwards. Called with no
// MAC address and no serial number, it gives an entry that is well formed but has no key.
QJsonObject device(const QString &mac, const QString &serial = QString())
{
    return QJsonObject{{QStringLiteral("mac"), mac},
                       {QStringLiteral("serial"), serial},
                       {QStringLiteral("family"), QStringLiteral("Torvane")},
                       {QStringLiteral("lastVisit"), true}};
}

// Every entry gets its own serial number: a count of 3 gives SN0, SN1 and SN2. Were they equal, a
// long list could be refused for its repeats, and the rows on the device limit would no longer
// test the limit.
QJsonArray manyDevices(int count)
{
    QJsonArray devices;
    for (int i = 0; i < count; ++i)
        devices.append(device(QString(), QStringLiteral("SN%1").arg(i)));
    return devices;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The file closes when it goes out of scope, which flushes what is still buffered, so the
    // caller may read the path as soon as this returns. A short write counts as failure through
    // the comparison with the full size.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The site file: what is written reads back as it was, in a text that
// compares line by line between visits; a file that is not a site this
// program wrote is refused with its reason, at a bounded cost.
class tst_SiteFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    // Qt Test pairs a test with the slot of the same name ending in _data and runs the test once
    // per row. Rename one of the two and the other must follow, or QFETCH finds no data.
    void badFiles_data();
    void badFiles();
    void badPaths_data();
    void badPaths();
    void writeReplacesWhole();
    void replacementTakesAnnotation_data();
    void replacementTakesAnnotation();
};

// Follows one site through serialize, parse and a second serialize, then through a new visit. Four
// records go in, chosen so that one is known by its MAC address, one by its serial number, one
// repeats the first and one has no key.
void tst_SiteFile::roundTrip()
{
    Site site;
    site.name = QStringLiteral("Hall 4, \"North\"");
    site.note = QStringLiteral("Gate code 1234\nAsk for Ana");
    site.ranges = QStringList{QStringLiteral("10.73.1.0/24"), QStringLiteral("10.73.2.10-10.73.2.20")};
    const BaseDeviceInfo withMac =
        deviceRecord(OstrelDevs, "10.71.1.130", "Gateway", "0x2A", "2.1", "00-50-C2-00-10-04");
    const BaseDeviceInfo serialOnly = deviceRecord(Torvane, "10.71.1.103", "Rack 12", "SN42", "1.07", "");
    // A repeat in another spelling of the MAC address, and a record no later
    // visit could tell again.
    const BaseDeviceInfo repeat = deviceRecord(OstrelDevs, "10.71.1.131", "Gateway", "0x2A", "2.1", "0050c2001004");
    const BaseDeviceInfo keyless = deviceRecord(NewProtocol, "10.71.1.102", "Amp", "", "4.1", "");
    site.setLastVisit({withMac, serialOnly, repeat, keyless});
    // Two of the four remain: the repeat falls together with the first record and the keyless one
    // is dropped.
    QCOMPARE(site.lastVisit().size(), 2);
    QVERIFY(site.setAnnotation(withMac, {QStringLiteral("GW-1 (roof)"), QStringLiteral("Reboot after\nchanges")}));
    // An annotation is stored under the device's key, so without a key the call must return false
    // instead of losing the text silently.
    QVERIFY(!site.setAnnotation(keyless, {QStringLiteral("lost"), QString()}));
    // A device labelled from a plan, not heard on the last visit.
    const BaseDeviceInfo planned = deviceRecord(NewProtocol, "", "", "", "", "00-1a-2b-3c-4d-99");
    QVERIFY(site.setAnnotation(planned, {QStringLiteral("Spare"), QString()}));

    const QByteArray bytes = SiteFile::serialize(site);
    const SiteFile::Result read = SiteFile::parse(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.site.name, site.name);
    QCOMPARE(read.site.note, site.note);
    QCOMPARE(read.site.ranges, site.ranges);
    QCOMPARE(read.site.lastVisit().size(), 2);
    // Sorted by key: MAC addresses before serial numbers.
    QCOMPARE(fields(read.site.lastVisit().at(0)), fields(withMac));
    QCOMPARE(fields(read.site.lastVisit().at(1)), fields(serialOnly));
    // Looked up with the other spelling of the MAC address, the label set through the first record
    // is still found.
    QCOMPARE(read.site.annotation(repeat).label, QStringLiteral("GW-1 (roof)"));
    QCOMPARE(read.site.annotation(withMac).note, QStringLiteral("Reboot after\nchanges"));
    QCOMPARE(read.site.annotation(planned).label, QStringLiteral("Spare"));
    QVERIFY(read.site.annotation(serialOnly).isEmpty());
    QCOMPARE(read.site.annotations().size(), 2);

    // The same site is the same text, a line per key, indented.
    QCOMPARE(SiteFile::serialize(read.site), bytes);
    QVERIFY(bytes.contains("\n    \"devices\": [\n"));
    const QJsonArray devices = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("devices")).toArray();
    // The list in the file joins both sources: the two devices of the last visit, and the planned
    // one that has an annotation alone.
    QCOMPARE(devices.size(), 3);
    // The planned device was added last but comes first, as 00-1a sorts before 00-50. Its MAC
    // address is written as it was spelt.
    QCOMPARE(devices.at(0).toObject().value(QStringLiteral("mac")).toString(), QStringLiteral("00-1a-2b-3c-4d-99"));
    QVERIFY(!devices.at(0).toObject().value(QStringLiteral("lastVisit")).toBool());

    // A new visit keeps the labels of the devices by key.
    Site next = read.site;
    // The same gateway with a third spelling of its MAC address, another IP address and newer
    // firmware. The visit replaces the earlier one instead of adding to it, so one device is left,
    // and its label is still found by key.
    next.setLastVisit({deviceRecord(OstrelDevs, "10.71.1.140", "Gateway", "0x2A", "2.2", "00:50:C2:00:10:04")});
    QCOMPARE(next.lastVisit().size(), 1);
    QCOMPARE(next.annotation(next.lastVisit().first()).label, QStringLiteral("GW-1 (roof)"));
}

// Each row pairs the bytes with a fragment of the expected error. The fragments spell out limits
// such as 256, 4096 and 20,000, while the input is sized from the constants, so a changed limit
// needs its message changed here as well.
void tst_SiteFile::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // One character past the limit, the smallest length that must be refused. The note below is
    // built the same way against its own, larger limit.
    const QByteArray longText(SiteFile::MaxTextLength + 1, 'x');
    QJsonObject longLabel = device(QStringLiteral("00-1A-2B-3C-4D-01"));
    longLabel.insert(QStringLiteral("label"), QString::fromLatin1(longText));
    QJsonObject longNote = device(QStringLiteral("00-1A-2B-3C-4D-01"));
    longNote.insert(QStringLiteral("note"), QString(SiteFile::MaxNoteLength + 1, QLatin1Char('n')));
    // Each of the next entries is a valid device with one value of the wrong type or an unknown
    // word, so the error can come from that value alone.
    QJsonObject numberLabel = device(QStringLiteral("00-1A-2B-3C-4D-01"));
    numberLabel.insert(QStringLiteral("label"), 7);
    QJsonObject textFlag = device(QStringLiteral("00-1A-2B-3C-4D-01"));
    textFlag.insert(QStringLiteral("lastVisit"), QStringLiteral("yes"));
    QJsonObject badFamily = device(QString(), QStringLiteral("SN1"));
    badFamily.insert(QStringLiteral("family"), QStringLiteral("Toaster"));

    QTest::newRow("empty") << QByteArray() << "not JSON text";
    QTest::newRow("CSV, not JSON") << QByteArray("IP address,MAC address\n10.1.2.3,00-1A\n") << "not JSON text";
    // The first 100 bytes end inside the first device, so the text stops with its object, list and
    // outer object still open.
    QTest::newRow("cut short") << siteWith(manyDevices(3)).left(100) << "not JSON text";
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first of them, after 8 bytes instead of 16.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "not JSON text";
    QTest::newRow("a JSON list") << QByteArray("[{\"format\": \"Skerrow site\"}]") << "not a Skerrow site file.";
    QTest::newRow("another program's JSON")
        << QByteArray("{\"devices\": [], \"version\": 1}") << "not a Skerrow site file.";
    QTest::newRow("--scan --format json")
        << QByteArray("[{\"ipAddress\": \"10.1.2.3\"}]") << "not a Skerrow site file.";
    QTest::newRow("newer version") << siteWith(QJsonArray(), 2) << "newer Skerrow (format version 2";
    QTest::newRow("version as text") << QByteArray("{\"format\": \"Skerrow site\", \"version\": \"1\"}")
                                     << "format version is not a whole number";
    QTest::newRow("version 1.5") << QByteArray("{\"format\": \"Skerrow site\", \"version\": 1.5}")
                                 << "format version is not a whole number";
    QTest::newRow("devices not a list") << siteWith(QJsonObject()) << "\"devices\" is not a list";
    // Devices are counted from 1 in the messages: the first of the two numbers is device 1.
    QTest::newRow("device not an object") << siteWith(QJsonArray{1, 2}) << "device 1 is not an object";
    QTest::newRow("label a number") << siteWith(QJsonArray{numberLabel}) << "device 1: \"label\" is not a text";
    QTest::newRow("lastVisit a text") << siteWith(QJsonArray{textFlag}) << "\"lastVisit\" is not true or false";
    QTest::newRow("unknown family") << siteWith(QJsonArray{badFamily}) << "unknown family \"Toaster\"";
    QTest::newRow("name a list") << QByteArray("{\"format\": \"Skerrow site\", \"version\": 1, \"name\": [\"a\"]}")
                                 << "\"name\" is not a text";
    QTest::newRow("ranges of numbers") << QByteArray("{\"format\": \"Skerrow site\", \"version\": 1, \"ranges\": [10]}")
                                       << "search range is not";
    QTest::newRow("over-long name") << QByteArray("{\"format\": \"Skerrow site\", \"version\": 1, \"name\": \"")
            + longText + "\"}"
                                    << "\"name\" is longer than 256 characters";
    QTest::newRow("over-long label") << siteWith(QJsonArray{longLabel}) << "\"label\" is longer than 256 characters";
    QTest::newRow("over-long note") << siteWith(QJsonArray{longNote}) << "\"note\" is longer than 4096 characters";
    // One entry past the limit, each with a valid key of its own, so the count is the only reason
    // to refuse it.
    QTest::newRow("more devices than a site holds")
        << siteWith(manyDevices(SiteFile::MaxDevices + 1)) << "more than 20,000 devices";
    // A million elements in a few megabytes: refused by their count.
    QTest::newRow("huge array of nothing")
        << "{\"format\": \"Skerrow site\", \"version\": 1, \"devices\": [" + QByteArray("0,").repeated(1000000) + "0]}"
        << "more than 20,000 devices";
    // 100,001 texts against a limit of 1000. The elements are of the right type, unlike the
    // numbers in the earlier ranges row, so the count must be what stops them.
    QTest::newRow("huge ranges") << "{\"format\": \"Skerrow site\", \"version\": 1, \"ranges\": ["
            + QByteArray("\"a\",").repeated(100000) + "\"a\"]}"
                                 << "more than 1000 search ranges";
    QTest::newRow("device without key") << siteWith(QJsonArray{device(QString())})
                                        << "neither a MAC address nor a serial number";
    // The second spelling groups the same twelve digits by dots. Repeats are found by the key, not
    // by comparing the texts, and the message names both positions.
    QTest::newRow("one device twice, MAC spelt two ways")
        << siteWith(QJsonArray{device(QStringLiteral("00-1A-2B-3C-4D-01")), device(QStringLiteral("001a.2b3c.4d01"))})
        << "device 2: it is the same device as device 1";
    QTest::newRow("one device twice, by serial")
        << siteWith(QJsonArray{device(QString(), QStringLiteral("SN1")), device(QString(), QStringLiteral("SN1"))})
        << "device 2: it is the same device as device 1";
    // A JSON parser may quietly keep one of the two values, so a name could be lost unseen; the
    // repeat has to be reported instead.
    QTest::newRow("key repeated in an object")
        << QByteArray("{\"format\": \"Skerrow site\", \"version\": 1, \"name\": \"a\", \"name\": \"b\"}")
        << "repeats a key";
    // The brackets balance, so this is JSON by its grammar. It is the depth of 100 that is
    // refused, with the same message as broken text.
    QTest::newRow("nested too deep") << QByteArray(100, '[') + QByteArray(100, ']') << "not JSON text";
}

void tst_SiteFile::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const SiteFile::Result read = SiteFile::parse(bytes);
    QVERIFY(!read.ok());
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
    // A refused file must not hand over half a site. In the rows with a repeated device, device 1
    // was well formed, and still nothing of it may come back.
    QVERIFY(read.site.lastVisit().isEmpty());
    QVERIFY(read.site.annotations().isEmpty());
}

void tst_SiteFile::badPaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
#ifndef Q_OS_WIN
    // Named pipes are made with mkfifo, a POSIX call, so both the row and the code that creates
    // the pipe are left out on Windows.
    QTest::newRow("named pipe") << "fifo"
                                << "named pipe";
#endif
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("larger than a site can be") << "huge"
                                               << "larger than";
    QTest::newRow("missing") << "missing"
                             << "";
}

// Puts something unsuitable at the path, by kind, and reads it. For "missing" no branch applies,
// so nothing exists there.
void tst_SiteFile::badPaths()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("site.json"));
#ifndef Q_OS_WIN
    // Mode 0600 lets the owner read the pipe, so a refusal cannot be put down to missing
    // permission.
    if (kind == QLatin1String("fifo"))
        QVERIFY2(mkfifo(QFile::encodeName(path).constData(), 0600) == 0, strerror(errno));
#endif
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("huge")) {
        // Valid JSON up to the limit and past it: refused by its size alone.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Setting the length gives a file one byte past the limit without building that much
        // content in memory. The file closes at the end of this block, before the read.
        QVERIFY(file.resize(SiteFile::MaxBytes + 1));
    }
    // A pipe no one writes to must not hold the read up.
    const SiteFile::Result read = SiteFile::read(path);
    QVERIFY(!read.ok());
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
}

void tst_SiteFile::writeReplacesWhole()
{
    // The file is replaced by a rename, with no temporary file left beside
    // it. A write that fails on a full disk and leaves the old file is shown
    // by skerrow --update-site in tst_sitecommand.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("site.json"));
    const QByteArray old = siteWith(manyDevices(2));
    // An existing file has to be there first, or the write below would test creation and not
    // replacement.
    QVERIFY(writeFile(path, old));
    Site site;
    site.name = QStringLiteral("Replaced");
    QString error;
    QVERIFY2(SiteFile::write(path, site, &error), qPrintable(error));
    QCOMPARE(SiteFile::read(path).site.name, QStringLiteral("Replaced"));
    // The whole listing is compared, so a further file in it fails the test as much as a missing
    // site.json.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("site.json")});
}

QTEST_GUILESS_MAIN(tst_SiteFile)
void tst_SiteFile::replacementTakesAnnotation_data()
{
    // A column can hold a BaseDeviceInfo only if that type is known to Qt's meta-type system;
    // QFETCH must then name exactly the same type.
    QTest::addColumn<BaseDeviceInfo>("replacement");
    QTest::addColumn<QString>("ownLabel");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("note");
    // The same replacement unit three times, with less to know it by each time: MAC address and
    // serial number, serial number alone, neither.
    const BaseDeviceInfo withMac = deviceRecord(Torvane, "192.168.71.100", "Rack", "B1", "1.07", "00-1A-2B-3C-4D-5E");
    const BaseDeviceInfo serialOnly = deviceRecord(Torvane, "192.168.71.100", "Rack", "B1", "1.07", "");
    const BaseDeviceInfo keyless = deviceRecord(Torvane, "192.168.71.100", "Rack", "", "1.07", "");
    QTest::newRow("by MAC address") << withMac << QString() << true << "Pump room"
                                    << "Fuse F3";
    QTest::newRow("by serial number") << serialOnly << QString() << true << "Pump room"
                                      << "Fuse F3";
    QTest::newRow("no key") << keyless << QString() << false << ""
                            << "";
    // A label of its own blocks the copy as a whole: the label stays "Spare", and the missing
    // unit's note is not filled in beside it.
    QTest::newRow("labelled already") << withMac << "Spare" << false << "Spare"
                                      << "";
}

void tst_SiteFile::replacementTakesAnnotation()
{
    QFETCH(BaseDeviceInfo, replacement);
    QFETCH(QString, ownLabel);
    Site site;
    const BaseDeviceInfo missing = deviceRecord(Torvane, "10.71.1.103", "Rack", "A1", "1.05", "");
    QVERIFY(site.setAnnotation(missing, {QStringLiteral("Pump room"), QStringLiteral("Fuse F3")}));
    // Must come before the copy, since the copy depends on whether the replacement already has an
    // annotation.
    if (!ownLabel.isEmpty())
        QVERIFY(site.setAnnotation(replacement, {ownLabel, QString()}));
    // QTEST compares with the named column of the current row, so the result, the label and the
    // note each have their own expected value.
    QTEST(site.copyAnnotation(missing, replacement), "copied");
    QTEST(site.annotation(replacement).label, "label");
    QTEST(site.annotation(replacement).note, "note");
    // The missing unit keeps its own.
    QCOMPARE(site.annotation(missing).label, QStringLiteral("Pump room"));
    QCOMPARE(site.annotation(missing).note, QStringLiteral("Fuse F3"));
    // Nothing to copy from a unit without a label or note.
    QVERIFY(!site.copyAnnotation(deviceRecord(Torvane, "10.71.1.9", "", "Z9", "", ""), replacement));
}

#include "tst_sitefile.moc"
