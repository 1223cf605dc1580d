/*
 * Tests the handover report from the data that goes in to the text that comes out. A report is
 * built either from a CommissioningRun, driven here by a played device family and hand-emitted
 * manager signals, or from a plain list of search records. Summary, columns and cells are checked
 * directly, and the same cells serve as expected values when the HTML is read back. Tests that
 * read written files need outside programs and skip themselves when these are not installed.
 * Records are generated from an index, so a test can rebuild one instead of storing it.
 */
#include "PlayedFamily.h"

#include "commissioning/CommissioningRun.h"
#include "commissioning/HandoverReport.h"
#include "commissioning/HandoverReportHtml.h"
#include "commissioning/HandoverReportPdf.h"
#include "commissioning/ListComparison.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

BaseDeviceInfo device(int i, const QString &name = QString())
{
    BaseDeviceInfo info;
    info.deviceType = i % 2 ? Torvane : OstrelDevs;
    // The leading zeros keep one serial number from being the start of another: SN1 would also be
    // found inside SN10, and the PDF test counts occurrences in the text.
    info.serialNumber = QStringLiteral("SN%1").arg(i, 5, 10, QLatin1Char('0'));
    // The index fills the last three bytes, high byte first: i = 499 (0x1f3) ends in 00-01-F3.
    // toUpper() works on the finished string, since arg() writes hex digits in lower case.
    info.macAddress = QStringLiteral("00-1A-2B-%1-%2-%3")
                          .arg(i >> 16, 2, 16, QLatin1Char('0'))
                          .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                          .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                          .toUpper();
    info.ipAddress = QStringLiteral("10.20.%1.%2").arg(i / 200).arg(i % 200 + 10);
    info.firmwareVersion = QStringLiteral("2.%1").arg(i % 7);
    info.name = name.isEmpty() ? QStringLiteral("Pump %1").arg(i) : name;
    return info;
}

// Names that would alter the page if written as markup: element tags, quotes, an entity that must
// not be decoded, and a cell closed and reopened. Devices 0 to 4 carry them in this order, so
// tests find them by position.
const QStringList hostileNames{QStringLiteral("<script>alert(1)</script>"), QStringLiteral("Tom &amp; Jerry's office"),
                               QStringLiteral("say \"hi\" 'there'"), QStringLiteral("cut</td><td>here"),
                               QStringLiteral("<b>bold</b> & <img src=x onerror=alert(2)>")};

QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// What a PDF reader takes out of the file as text.
QString pdfText(const QString &path, const QStringList &options = {})
{
    QProcess process;
    process.start(tool(QStringLiteral("pdftotext")), QStringList(options) << path << QStringLiteral("-"));
    // A failed start, a run over 60 seconds and a non-zero exit give an empty string. The caller
    // then fails on the text it looks for, so no separate error is passed back.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfInfo(const QString &path)
{
    QProcess process;
    process.start(tool(QStringLiteral("pdfinfo")), {path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

HandoverReport hostileSearchReport(int count)
{
    QList<BaseDeviceInfo> records;
    for (int i = 0; i < count; ++i)
        records.append(device(i, i < hostileNames.size() ? hostileNames.at(i) : QString()));
    HandoverReport report = HandoverReport::fromSearch(records);
    report.siteName = QStringLiteral("Harbour <Pump> House & Co");
    report.hostName = QStringLiteral("commissioning-pc");
    report.networks = QStringList{QStringLiteral("10.20.0.1/16 (eth0)")};
    report.ranges = QStringList{QStringLiteral("10.30.0.0/24: 254 addresses probed, 0 replies")};
    // Only device 1 gets a label, and it holds a closing cell tag, so labels are tested for
    // escaping as well as names.
    report.setLabels([](const BaseDeviceInfo &record) {
        return record.serialNumber == QLatin1String("SN00001") ? QStringLiteral("Panel </td> A") : QString();
    });
    return report;
}

} // namespace

// The handover report read back as its readers see it: the PDF's text as a
// PDF reader extracts it (pdftotext), the HTML through Python's own parser.
class tst_HandoverReport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void batchSummary_data();
    void batchSummary();
    void searchSummaryAgainstTheLastVisit();
    void htmlKeepsDeviceTextAsText();
    void pdfKeepsDeviceTextAsTextOverPages();
    void pageSizeByLocale_data();
    void pageSizeByLocale();
    void untitledSite();
};

void tst_HandoverReport::batchSummary_data()
{
    // One letter a row: V verified, N not found at its new address, F its
    // change failed, R its line refused (no such device), U a family that
    // cannot be changed.
    QTest::addColumn<QString>("fates");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("summary");
    QTest::newRow("all verified") << "VVV" << true << "3 devices, 3 verified at their planned addresses";
    QTest::newRow("verified and not found")
        << "VVVN" << true << "4 devices, 3 verified at their planned addresses, 1 not found";
    // The refused line is no device, so five letters make 4 devices. The U device is among the 4
    // but has no words of its own, which is why 1 + 1 + 1 stays below the total.
    QTest::newRow("one of each") << "VNFRU" << true
                                 << "4 devices, 1 verified at its planned address, 1 not found, 1 failed, "
                                    "1 plan line refused";
    QTest::newRow("not yet verified") << "VVF" << false << "3 devices, 1 failed, 2 changed but not verified";
}

void tst_HandoverReport::batchSummary()
{
    QFETCH(QString, fates);
    QFETCH(bool, verify);
    QFETCH(QString, summary);

    DeviceManager manager;
    auto *family = new PlayedFamily(Torvane);
    manager.AddDevice(family);
    CommissioningRun run(&manager);
    QVector<AddressPlan::Row> rows;
    for (int i = 0; i < fates.size(); ++i) {
        AddressPlan::Row row;
        row.line = i + 2;
        // 2 * i + 1 is odd, so device() gives a Torvane record, the type the played family was
        // created for.
        row.device = device(2 * i + 1);
        row.assignment.automatic = false;
        row.assignment.ipAddress = QStringLiteral("10.50.0.%1").arg(i + 10);
        row.assignment.subnetMask = QStringLiteral("255.255.255.0");
        row.assignment.gateway = QStringLiteral("0.0.0.0");
        if (fates.at(i) == QLatin1Char('R')) {
            row.device = BaseDeviceInfo();
            row.device.macAddress = QStringLiteral("00-99-99-99-99-99");
            row.action = AddressPlan::Action::Refused;
            row.reason = QStringLiteral("No listed device has MAC address 00-99-99-99-99-99.");
        } else if (fates.at(i) == QLatin1Char('U')) {
            row.device.deviceType = OldProtocol;
            row.action = AddressPlan::Action::NotChangeable;
            row.reason = QStringLiteral("Not changeable");
        }
        rows.append(row);
    }
    run.setRows(rows);
    // With an empty starter no real search begins; the replies that verification waits for are
    // emitted by the test further down.
    run.setSearchStarter([] {});
    run.apply();
    // Gives one result for each row that had a change to make, in row order: false for F, true for
    // V and N. Refused and unchangeable rows have no change to end.
    for (int i = 0; i < fates.size(); ++i) {
        if (fates.at(i) == QLatin1Char('R') || fates.at(i) == QLatin1Char('U'))
            continue;
        family->endLast(fates.at(i) != QLatin1Char('F'), QStringLiteral("Confirmed"));
    }
    if (verify) {
        // verify() has to come before the signals, so that the run is waiting for them. Each V
        // device answers from its planned address, N stays silent, and searchEnded closes the
        // search so that the silent ones can be judged not found.
        run.verify();
        for (int i = 0; i < fates.size(); ++i) {
            if (fates.at(i) == QLatin1Char('V')) {
                BaseDeviceInfo moved = rows.at(i).device;
                moved.ipAddress = rows.at(i).assignment.ipAddress;
                Q_EMIT manager.dataReady(moved);
            }
        }
        Q_EMIT manager.searchEnded();
    }

    const HandoverReport report = HandoverReport::fromRun(run);
    QCOMPARE(report.summary(), summary);
    // Each listed device's row: before, after and the verdict with its time.
    const QStringList columns = report.deviceColumns();
    const int before = columns.indexOf(QStringLiteral("Address before"));
    const int after = columns.indexOf(QStringLiteral("New address"));
    const int verification = columns.indexOf(QStringLiteral("Verification"));
    const int at = columns.indexOf(QStringLiteral("Verified at"));
    // indexOf() gives -1 for an absent column, which would be out of range for at() below, so the
    // test stops here first.
    QVERIFY(before >= 0 && after >= 0 && verification >= 0 && at >= 0);
    // Refused lines are not in report.devices, so this counter moves on for listed rows only. With
    // "VNFRU" the last row has i = 4 but is report.devices.at(3).
    int listed = 0;
    for (int i = 0; i < fates.size(); ++i) {
        if (fates.at(i) == QLatin1Char('R'))
            continue;
        const QStringList cells = report.deviceCells(report.devices.at(listed++));
        QCOMPARE(cells.at(before), rows.at(i).device.ipAddress);
        if (fates.at(i) == QLatin1Char('V') && verify) {
            QCOMPARE(cells.at(verification), QStringLiteral("Verified at %1").arg(rows.at(i).assignment.ipAddress));
            // The time is taken while the test runs, so only its form can be checked.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(cells.at(at)).hasMatch(),
                     qPrintable(cells.at(at)));
        }
        // The planned address is shown even when the change failed or the device was not found;
        // only a device that cannot be changed has an empty cell.
        if (fates.at(i) == QLatin1Char('U'))
            QCOMPARE(cells.at(after), QString());
        else
            QCOMPARE(cells.at(after), rows.at(i).assignment.ipAddress);
    }
    QCOMPARE(report.devices.size(), listed);
    QCOMPARE(report.refused.size(), fates.count(QLatin1Char('R')));
}

void tst_HandoverReport::searchSummaryAgainstTheLastVisit()
{
    const QList<BaseDeviceInfo> saved{device(1), device(2), device(3)};
    const ListComparison comparison(saved);
    BaseDeviceInfo moved = device(2);
    moved.ipAddress = QStringLiteral("10.99.0.2");
    // Against saved devices 1, 2 and 3 this search hears 1 unchanged, 2 at another address and 7
    // for the first time, which leaves 3 missing. The summary has no words for the moved and the
    // new device; they show in their own cells.
    const HandoverReport report = HandoverReport::fromSearch({device(1), moved, device(7)}, &comparison);
    // A reply repeated (one per address the PC has on the network) is one
    // device; a device heard from a second address is listed there too.
    BaseDeviceInfo secondAddress = device(7);
    secondAddress.ipAddress = QStringLiteral("10.99.0.7");
    const HandoverReport repeated =
        HandoverReport::fromSearch({device(1), device(1), device(7), secondAddress, device(7)}, &comparison);
    QCOMPARE(repeated.devices.size(), 3);
    QCOMPARE(report.summary(), QStringLiteral("3 devices, 1 as on the last visit, 1 of the last visit not found"));
    QCOMPARE(report.missing.size(), 1);
    QCOMPARE(report.missing.first().record.serialNumber, device(3).serialNumber);
    const QStringList columns = report.deviceColumns();
    QCOMPARE(columns.last(), QStringLiteral("Against the last visit"));
    QStringList marks;
    for (const HandoverReport::Device &entry : report.devices)
        marks.append(report.deviceCells(entry).last());
    QCOMPARE(marks,
             (QStringList{QStringLiteral("As saved"), QStringLiteral("New"),
                          QStringLiteral("Moved from %1").arg(device(2).ipAddress)}));
}

void tst_HandoverReport::htmlKeepsDeviceTextAsText()
{
    const QString python = tool(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const HandoverReport report = hostileSearchReport(40);
    const QString path = dir.filePath(QStringLiteral("report.html"));
    QString error;
    QVERIFY2(HandoverReportHtml::write(report, path, &error), qPrintable(error));

    QProcess parser;
    parser.start(python, {QFINDTESTDATA("html_cells.py"), path});
    QVERIFY(parser.waitForFinished(60000));
    QCOMPARE(parser.exitCode(), 0);
    const QJsonObject read = QJsonDocument::fromJson(parser.readAllStandardOutput()).object();
    // No device's text made an element of its own.
    QStringList tags;
    for (const QJsonValue &tag : read.value(QStringLiteral("tags")).toArray())
        tags.append(tag.toString());
    // These are the report's own tags, each once and in alphabetical order. A name written as
    // markup would add script, b or img. The name with the cell break would add nothing, since td
    // is already listed; the cell comparison below catches it, because one cell would become two.
    QCOMPARE(tags,
             (QStringList{"body", "h1", "h2", "head", "html", "meta", "p", "style", "table", "tbody", "td", "th",
                          "thead", "title", "tr"}));
    const QJsonArray tables = read.value(QStringLiteral("tables")).toArray();
    // The facts, the devices and the signatures.
    QCOMPARE(tables.size(), 3);
    const QJsonArray devices = tables.at(1).toArray();
    // One header row and 40 devices, so device i is in row i + 1.
    QCOMPARE(devices.size(), 41);
    QCOMPARE(devices.at(0).toArray().size(), report.deviceColumns().size());
    for (int i = 0; i < report.devices.size(); ++i) {
        QStringList cells;
        for (const QJsonValue &cell : devices.at(i + 1).toArray())
            cells.append(cell.toString());
        QCOMPARE(cells, report.deviceCells(report.devices.at(i)));
    }
    QStringList names;
    // Column 2 is the name. Comparing with the literal list checks the names against what was put
    // in, where the loop above relies on deviceCells() for its expected values.
    for (int i = 1; i <= hostileNames.size(); ++i)
        names.append(devices.at(i).toArray().at(2).toString());
    QCOMPARE(names, hostileNames);
    QCOMPARE(devices.at(2).toArray().at(1).toString(), QStringLiteral("Panel </td> A"));
    const QJsonArray texts = read.value(QStringLiteral("texts")).toArray();
    QVERIFY(texts.contains(QStringLiteral("Harbour <Pump> House & Co")));
    QVERIFY(texts.contains(QStringLiteral("40 devices")));
}

void tst_HandoverReport::pdfKeepsDeviceTextAsTextOverPages()
{
    if (tool(QStringLiteral("pdftotext")).isEmpty() || tool(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const HandoverReport report = hostileSearchReport(500);
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    // A fixed locale keeps the page size, and with it the page count, from depending on the
    // machine.
    QVERIFY2(HandoverReportPdf::write(report, path, &error, QLocale(QLocale::German, QLocale::Germany)),
             qPrintable(error));

    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdfInfo(path));
    QVERIFY(pages.hasMatch());
    const int pageCount = pages.captured(1).toInt();
    QVERIFY2(pageCount >= 5, qPrintable(pages.captured(0)));

    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("Handover report")));
    QVERIFY(text.contains(QStringLiteral("Harbour <Pump> House & Co")));
    QVERIFY(text.contains(QStringLiteral("500 devices")));
    QVERIFY(text.contains(QStringLiteral("10.20.0.1/16 (eth0)")));
    QVERIFY(text.contains(QStringLiteral("Panel </td> A")));
    for (const QString &name : hostileNames)
        QVERIFY2(text.contains(name), qPrintable(name));
    // Every device, once.
    for (int i = 0; i < 500; ++i)
        QCOMPARE(text.count(device(i).serialNumber), 1);

    // The header row again at the top of each page the table goes on to.
    for (const int page : {2, pageCount - 1}) {
        // Equal -f and -l limit the output to one page, and -layout keeps the cells of a row side
        // by side, so a repeated header row comes out as the first line.
        const QString layout = pdfText(path,
                                       {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                        QStringLiteral("-l"), QString::number(page)});
        const QString firstLine = layout.section(QLatin1Char('\n'), 0, 0);
        // Only the first word of each column title is looked for, because a title that wraps in
        // its cell has its later words on the next line.
        for (const QString &column : report.deviceColumns())
            QVERIFY2(firstLine.contains(column.section(QLatin1Char(' '), 0, 0)),
                     qPrintable(QStringLiteral("page %1: %2").arg(page).arg(firstLine)));
    }
    const QString last = pdfText(path, {QStringLiteral("-f"), QString::number(pageCount)});
    QVERIFY(last.contains(QStringLiteral("Handed over by")));
    QVERIFY(last.contains(QStringLiteral("Accepted by")));
}

void tst_HandoverReport::pageSizeByLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("size");
    // The country decides and not the language: English and Spanish each appear once with letter
    // and once with A4.
    QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates) << "letter";
    QTest::newRow("Canada, French") << QLocale(QLocale::French, QLocale::Canada) << "letter";
    QTest::newRow("Mexico") << QLocale(QLocale::Spanish, QLocale::Mexico) << "letter";
    QTest::newRow("United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "A4";
    QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany) << "A4";
    QTest::newRow("Spain") << QLocale(QLocale::Spanish, QLocale::Spain) << "A4";
}

void tst_HandoverReport::pageSizeByLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, size);
    if (tool(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY2(HandoverReportPdf::write(hostileSearchReport(3), path, &error, locale), qPrintable(error));
    const QRegularExpressionMatch page =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(pdfInfo(path));
    QVERIFY(page.hasMatch());
    const double width = page.captured(1).toDouble();
    const double height = page.captured(2).toDouble();
    // Landscape: the long side across.
    QVERIFY(width > height);
    // Sizes are in points, 72 to the inch: letter is 11 x 8.5 inches, so 792 x 612, and A4 is 297
    // x 210 mm, about 841.9 x 595.3. A tolerance of one point allows for rounding and still tells
    // the two apart.
    if (size == QLatin1String("letter")) {
        QVERIFY2(qAbs(width - 792) < 1 && qAbs(height - 612) < 1, qPrintable(page.captured(0)));
    } else {
        QVERIFY2(qAbs(width - 841.9) < 1 && qAbs(height - 595.3) < 1, qPrintable(page.captured(0)));
    }
}

void tst_HandoverReport::untitledSite()
{
    HandoverReport report = HandoverReport::fromSearch({});
    QCOMPARE(report.title(), QStringLiteral("Untitled site"));
    QCOMPARE(report.summary(), QStringLiteral("0 devices"));
    report.siteName = QStringLiteral("  ");
    QCOMPARE(report.title(), QStringLiteral("Untitled site"));
    // A name's control and direction characters cannot reorder the page.
    report.siteName = QStringLiteral("North\u202Egnip\u0007 yard");
    // U+202E would turn the text after it right to left, and U+0007 is the bell control. Each
    // becomes one U+FFFD instead of being dropped, so the title keeps its length.
    QCOMPARE(report.title(), QStringLiteral("North\uFFFDgnip\uFFFD yard"));
    QTextDocument document;
    // build() fills a document without writing a file, so this check needs no PDF tools.
    HandoverReportPdf::build(report, &document);
    QVERIFY(document.toPlainText().contains(QStringLiteral("No device answered the search.")));
}

QTEST_MAIN(tst_HandoverReport)
#include "tst_handoverreport.moc"
