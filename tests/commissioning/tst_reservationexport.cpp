/*
 * Reservations are made from device records, an address plan or the counting form, then written in
 * five formats and read back. One list made from hostileNames() is shared by the format tests:
 * initTestCase() builds it and its labels, and position i means the same device in names,
 * reservations and labels. Each format test parses the output strictly enough that a name breaking
 * out of its field shows up. For dnsmasq, dhcpd and Kea the server's own check follows where it is
 * installed. The smaller tests cover the text rules and which devices are left out.
 */
#include "commissioning/PlanMatcher.h"
#include "commissioning/ReservationExport.h"
#include "commissioning/ReservationText.h"
#include "services/CsvReader.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Names a device could send that would end a field, a string or a statement
// in one format or another, or start a comment, an option or a formula.
QStringList hostileNames()
{
    // The position matters: tests refer to names by index, for instance 2, 9, 10, 12, 13 and 14,
    // and device() derives address, serial number and MAC address from it. A new name belongs at
    // the end.
    return {
        QStringLiteral("x\"; } host evil { hardware ethernet 00:00:00:00:00:01; fixed-address 10.71.1.9; } #"),
        QStringLiteral("a\ndhcp-host=00:00:00:00:00:02,10.71.1.8,evil"),
        QStringLiteral("'; Remove-Item C:\\ -Recurse; '"),
        QStringLiteral("\u2018; Stop-Computer; \u2019"),
        QStringLiteral("-Name evil"),
        QStringLiteral("#comment"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("{\"json\": 1}, ]"),
        QStringLiteral("=HYPERLINK(\"http://x\")"),
        QString::fromLatin1("Stage-Left\0\0\0", 13),
        QStringLiteral("B\u00fchne \u2713 \u65e5\u672c"),
        QStringLiteral("\u202Eevil\u2028next\r\nline\x1b[1m"),
        QStringLiteral(",comma,\"quote\""),
        QString(),
        QStringLiteral("Stage-Left"),
        QStringLiteral("45m"),
        QStringLiteral("$(Get-Date) `n $env:PATH"),
        QString(300, QLatin1Char('x')),
    };
}

BaseDeviceInfo device(int i, const QString &name)
{
    BaseDeviceInfo info;
    info.deviceType = i % 2 == 0 ? Torvane : OstrelDevs;
    info.name = name;
    // Two subnets, so that Kea's entries and dhcpd's declarations are one
    // per subnet.
    info.ipAddress = i % 3 == 0 ? QStringLiteral("10.72.5.%1").arg(20 + i) : QStringLiteral("10.71.1.%1").arg(20 + i);
    // One serial number is hostile as well, since it goes into the descriptions next to the name.
    info.serialNumber = i == 3 ? QStringLiteral("S\"';{}\n") : QStringLiteral("SN%1").arg(i);
    // The number is written in two hexadecimal digits, so device 14 ends in 0E. arg() gives
    // lower-case digits, and toUpper() brings them into the form the reservations use.
    info.macAddress = QStringLiteral("00-50-C2-00-10-%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    return info;
}

ReservationList hostileList()
{
    QList<BaseDeviceInfo> records;
    const QStringList names = hostileNames();
    for (int i = 0; i < names.size(); ++i)
        records.append(device(i, names.at(i)));
    // This network holds the 10.71.1.x devices. Those at 10.72.5.x lie outside it and get the
    // default mask, also a /24, so the whole list has one prefix length.
    LocalNetworks::Network lan;
    lan.address = QHostAddress(QStringLiteral("10.71.1.1"));
    lan.prefixLength = 24;
    return ReservationList::fromRecords(records, {lan});
}

// A DNS label: 1 to 63 letters, digits and dashes, with no dash at either end. One character, up
// to 61 in the middle and one at the end make 63; the optional group admits a single character.
const QRegularExpression labelRule(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));

// What a description may hold: one line, no control or format character.
bool isOneLine(const QString &text)
{
    // Control characters include line feed, tab, escape and U+0085; format characters include the
    // direction override U+202E. U+2028 and U+2029 have categories of their own and would
    // otherwise pass.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

// Turns 00-50-C2-00-10-01 into 00:50:c2:00:10:01, the form that dnsmasq, dhcpd and Kea files are
// expected to use.
QString colonMac(const QString &mac)
{
    return mac.toLower().replace(QLatin1Char('-'), QLatin1Char(':'));
}

// Gives the path, or an empty text when the file could not be written in full. The file is closed
// on return, so a program started afterwards sees all of it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Runs PROGRAM with ARGUMENTS; empty when it exits 0, else what it said.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // With both channels merged, the text returned on failure includes what the program wrote to
    // its error output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // This is also false when the program could not be started, and errorString() then says why.
    if (!process.waitForFinished(60000))
        return QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
    const QString output = QString::fromLocal8Bit(process.readAll());
    // The exit code has no meaning after a crash, so the exit status is checked as well.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 exited %2: %3").arg(program).arg(process.exitCode()).arg(output);
    return QString();
}

QString program(const QString &name)
{
    // With these folders given, the search covers them and not PATH, where an ordinary user's sbin
    // folders are often absent.
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

} // namespace

// Reservations for a site's DHCP server, written in five formats from
// devices whose names try to break each of them: every file reads back with
// exactly the reservations given, and the servers' own checks accept it.
class tst_ReservationExport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hostLabel_data();
    void hostLabel();
    void freeText_data();
    void freeText();
    void labelsAreUnique();
    void fromRecords();
    void fromPlan();
    void fromCountingForm();
    void formatNames();
    void dnsmasq();
    void isc();
    void kea();
    void powerShell();
    void netBox();

private:
    // Filled once and read by the format tests, which do not change it.
    ReservationList m_list;
    // The label at each position belongs to the reservation at the same position.
    QStringList m_labels;
    QTemporaryDir m_dir;
};

void tst_ReservationExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_list = hostileList();
    // Equal sizes mean that no device was merged or left out, which the lookups by index in the
    // format tests depend on.
    QCOMPARE(m_list.reservations.size(), hostileNames().size());
    m_labels = ReservationExport::labels(m_list);
}

void tst_ReservationExport::hostLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");

    QTest::newRow("plain") << "Stage-Left"
                           << "Stage-Left";
    // The length of 13 is given because the text would otherwise end at its first zero character:
    // ten letters and three zeros, which the label drops.
    QTest::newRow("zero padding") << QString::fromLatin1("Stage-Left\0\0\0", 13) << "Stage-Left";
    // The blank and the comma next to each other become one dash, not two.
    QTest::newRow("blank and comma") << "Rack ,12"
                                     << "Rack-12";
    QTest::newRow("leading and trailing dash") << "--Amp B2--"
                                               << "Amp-B2";
    // The closing brace and the quote after it again give a single dash, and no character with a
    // meaning in a configuration file is left.
    QTest::newRow("statement") << "a;b{c}\"d'e\\f#g"
                               << "a-b-c-d-e-f-g";
    // The accented letters keep their base letter instead of turning into dashes.
    QTest::newRow("accents") << "B\u00fchne \u00c9tage"
                             << "Buhne-Etage";
    QTest::newRow("full-width") << "\uff21\uff12"
                                << "A2";
    // Nothing usable remains, and the result is empty rather than an invented name. The labels of
    // a list fall back to the MAC address in that case.
    QTest::newRow("no latin letters") << "\u65e5\u672c \u2713"
                                      << "";
    QTest::newRow("line ends") << "a\r\nb\tc"
                               << "a-b-c";
    // 63 characters is the limit and passes uncut.
    QTest::newRow("longest") << QString(63, QLatin1Char('a')) << QString(63, QLatin1Char('a'));
    // The blank becomes a dash, making 65 characters. Cut to 63, the text would end in that dash,
    // so it goes too and 62 remain.
    QTest::newRow("too long") << QString(62, QLatin1Char('a')) + QStringLiteral(" bc") << QString(62, QLatin1Char('a'));
    // In a dhcp-host line dnsmasq would take "45m" for a lease time, so such a name gets a prefix
    // that makes it a plain host name.
    QTest::newRow("lease time") << "45m"
                                << "host-45m";
    // A bare number would likewise be read as a lease time, in seconds.
    QTest::newRow("digits") << "12"
                            << "host-12";
    // "ignore" is a keyword of dnsmasq's dhcp-host lines, and the label is tested against it
    // without regard to case.
    QTest::newRow("keyword") << "Ignore"
                             << "host-Ignore";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_ReservationExport::hostLabel()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    const QString made = ReservationText::hostLabel(text);
    QCOMPARE(made, label);
    // An empty label is a permitted result but does not fit the rule, so it is left out of this
    // check.
    if (!made.isEmpty())
        QVERIFY2(labelRule.match(made).hasMatch(), qPrintable(made));
}

void tst_ReservationExport::freeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("free");

    QTest::newRow("plain") << "Rack 12, left"
                           << "Rack 12, left";
    QTest::newRow("zero padding") << QString::fromLatin1("Stage-Left\0\0\0", 13) << "Stage-Left";
    // The carriage return and line feed together give one blank; U+2028 and U+0085 end a line too
    // and give one each.
    QTest::newRow("line ends") << "a\r\nb\u2028c\u0085d"
                               << "a b c d";
    // The direction override at the start vanishes and the escape character becomes a blank. What
    // is left of the sequence, "[1m", is ordinary text and stays.
    QTest::newRow("bidi and escape") << "\u202Eevil\x1b[1m"
                                     << "evil [1m";
    // Just the start is affected: the leading sign and the blank after it go, and the words stay.
    QTest::newRow("comment") << "# not a comment"
                             << "not a comment";
    QTest::newRow("option") << "-Name x"
                            << "Name x";
    // A spreadsheet would take a leading equals sign for a formula.
    QTest::newRow("formula") << "=1+2"
                             << "1+2";
    // Quotes remain in the text, so each format has to escape them in its own way when it writes
    // them.
    QTest::newRow("quotes kept") << "say \"hi\" 'there'"
                                 << "say \"hi\" 'there'";
    QTest::newRow("accents kept") << "B\u00fchne"
                                  << "B\u00fchne";
    QTest::newRow("cut") << QString(250, QLatin1Char('x')) << QString(ReservationText::MaxFreeText, QLatin1Char('x'));
    // The emoji takes two UTF-16 units, one more than the room left. Cutting at the limit would
    // leave half of it, so both halves are dropped and the text ends one short of the limit.
    QTest::newRow("cut between halves") << QString(ReservationText::MaxFreeText - 1, QLatin1Char('x'))
            + QStringLiteral("\U0001F600")
                                        << QString(ReservationText::MaxFreeText - 1, QLatin1Char('x'));
}

void tst_ReservationExport::freeText()
{
    QFETCH(QString, text);
    QFETCH(QString, free);
    QCOMPARE(ReservationText::freeText(text), free);
}

void tst_ReservationExport::labelsAreUnique()
{
    QSet<QString> seen;
    for (const QString &label : m_labels) {
        QVERIFY2(labelRule.match(label).hasMatch(), qPrintable(label));
        // Host names are compared without regard to case, so labels that differ only in case would
        // be the same name to a server.
        QVERIFY2(!seen.contains(label.toLower()), qPrintable(label));
        seen.insert(label.toLower());
    }
    // The second "Stage-Left" keeps its name with the MAC address's end;
    // a name with nothing usable is the MAC address's.
    QCOMPARE(m_labels.at(9), QStringLiteral("Stage-Left"));
    // Device 14 has the MAC address 00-50-C2-00-10-0E, and its last three bytes are added in lower
    // case. Device 9, earlier in the list, keeps the plain name.
    QCOMPARE(m_labels.at(14), QStringLiteral("Stage-Left-00100e"));
    // Device 13 has an empty name, so its whole MAC address is used, ending in 0d for 13.
    QCOMPARE(m_labels.at(13), QStringLiteral("device-0050c200100d"));
}

void tst_ReservationExport::fromRecords()
{
    QList<BaseDeviceInfo> records;
    // The same MAC address at the same address is one device heard twice. It is merged without a
    // message, and the first name stays.
    records << device(1, QStringLiteral("A")) << device(1, QStringLiteral("A repeated"));
    BaseDeviceInfo noMac = device(2, QStringLiteral("B"));
    noMac.macAddress.clear();
    BaseDeviceInfo sameAddress = device(4, QStringLiteral("C"));
    sameAddress.ipAddress = records.first().ipAddress;
    // The reverse case: a MAC address that is already reserved turns up with a second address.
    BaseDeviceInfo moved = device(1, QStringLiteral("A moved"));
    moved.ipAddress = QStringLiteral("10.71.1.99");
    // This address is outside the network given below, as for a device behind a router.
    BaseDeviceInfo routed = device(5, QStringLiteral("Routed"));
    routed.ipAddress = QStringLiteral("10.73.1.10");
    BaseDeviceInfo colons = device(6, QStringLiteral("Colons"));
    colons.macAddress = QStringLiteral("00:50:c2:00:10:06");
    records << noMac << sameAddress << moved << routed << colons;

    LocalNetworks::Network lan;
    lan.address = QHostAddress(QStringLiteral("10.71.1.1"));
    lan.prefixLength = 16;
    const ReservationList list = ReservationList::fromRecords(records, {lan});
    // Of the seven records three are reserved, three are left out with a reason, and the repeated
    // one appears in neither list.
    QCOMPARE(list.reservations.size(), 3);
    QCOMPARE(list.reservations.at(0).mac, QStringLiteral("00-50-C2-00-10-01"));
    QCOMPARE(DottedQuad::format(list.reservations.at(0).mask), QStringLiteral("255.255.0.0"));
    QCOMPARE(list.reservations.at(0).name, QStringLiteral("A"));
    // Outside the PC's networks: the common /24.
    QCOMPARE(DottedQuad::format(list.reservations.at(1).address), QStringLiteral("10.73.1.10"));
    QCOMPARE(DottedQuad::format(list.reservations.at(1).mask), QStringLiteral("255.255.255.0"));
    QCOMPARE(list.reservations.at(2).mac, QStringLiteral("00-50-C2-00-10-06"));
    QCOMPARE(list.leftOut.size(), 3);
    // The reasons come in the order of the records: no MAC address, address taken, MAC address
    // taken.
    QVERIFY2(list.leftOut.at(0).contains(QLatin1String("no MAC address")), qPrintable(list.leftOut.at(0)));
    QVERIFY2(list.leftOut.at(1).contains(QLatin1String("reserved for 00-50-C2-00-10-01")),
             qPrintable(list.leftOut.at(1)));
    QVERIFY2(list.leftOut.at(2).contains(QLatin1String("reserved for 10.71.1.21")), qPrintable(list.leftOut.at(2)));
}

void tst_ReservationExport::fromPlan()
{
    const QList<BaseDeviceInfo> listed{device(1, QStringLiteral("One")), device(2, QStringLiteral("Two")),
                                       device(4, QStringLiteral("Four"))};
    // Four lines for four outcomes: a fixed address with a mask, an automatic one, a serial number
    // that no listed device has, and a fixed address without a mask.
    const AddressPlanFile plan = AddressPlanFile::read("serial,ip,mask,mode\n"
                                                       "SN1,10.71.1.101,255.255.0.0,fixed\n"
                                                       "SN2,,,dhcp\n"
                                                       "SN9,10.71.1.109,,\n"
                                                       "SN4,10.71.1.104,,\n");
    QVERIFY(plan.ok());
    const QVector<AddressPlan::Row> rows = PlanMatcher::match(plan, listed, {Torvane, OstrelDevs});
    const ReservationList list = ReservationList::fromPlan(rows);
    QCOMPARE(list.reservations.size(), 2);
    QCOMPARE(list.reservations.at(0).mac, QStringLiteral("00-50-C2-00-10-01"));
    QCOMPARE(DottedQuad::format(list.reservations.at(0).address), QStringLiteral("10.71.1.101"));
    QCOMPARE(DottedQuad::format(list.reservations.at(0).mask), QStringLiteral("255.255.0.0"));
    QCOMPARE(list.reservations.at(0).name, QStringLiteral("One"));
    QCOMPARE(DottedQuad::format(list.reservations.at(1).address), QStringLiteral("10.71.1.104"));
    // The automatic line and the refused one are both left out, and their reasons begin with the
    // line number in the plan, so the user can find them there.
    QCOMPARE(list.leftOut.size(), 2);
    QVERIFY2(list.leftOut.at(0).startsWith(QLatin1String("Line 3: no fixed address")), qPrintable(list.leftOut.at(0)));
    QVERIFY2(list.leftOut.at(1).startsWith(QLatin1String("Line 4: ")), qPrintable(list.leftOut.at(1)));
}

void tst_ReservationExport::fromCountingForm()
{
    BaseDeviceInfo noMac = device(2, QStringLiteral("No MAC"));
    noMac.macAddress.clear();
    const QList<BaseDeviceInfo> selected{device(1, QStringLiteral("One")), noMac};
    AddressPlan::Form form;
    form.automatic = false;
    // Counting begins at this address, which the first selected device receives.
    QVERIFY(DottedQuad::parse(QStringLiteral("10.71.1.50"), &form.first));
    QVERIFY(DottedQuad::parse(QStringLiteral("255.255.255.0"), &form.mask));
    const ReservationList list =
        ReservationList::fromPlan(AddressPlan::make(selected, selected, form, {Torvane, OstrelDevs}));
    // The device without a MAC address is left out at this stage, as a reservation needs one to
    // recognise the device by.
    QCOMPARE(list.reservations.size(), 1);
    QCOMPARE(DottedQuad::format(list.reservations.at(0).address), QStringLiteral("10.71.1.50"));
    // A row of the form has no plan line: its device names it.
    QCOMPARE(list.leftOut, QStringList{"10.71.1.22 (Torvane \"No MAC\"): the device has no MAC address."});
}

void tst_ReservationExport::formatNames()
{
    QCOMPARE(ReservationExport::formatNames(), QStringList({"dnsmasq", "isc", "kea", "powershell", "netbox"}));
    // Starts at a value other than the one expected, so the comparison below shows that the call
    // has set it.
    ReservationExport::Format format = ReservationExport::Dnsmasq;
    // The capitals differ from the listed "powershell": case is ignored.
    QVERIFY(ReservationExport::formatFromName(QStringLiteral("PowerShell"), &format));
    QCOMPARE(format, ReservationExport::PowerShell);
    // The ISC format is listed as "isc"; the name of its server program is not accepted.
    QVERIFY(!ReservationExport::formatFromName(QStringLiteral("dhcpd"), &format));
}

void tst_ReservationExport::dnsmasq()
{
    const QByteArray bytes = ReservationExport::write(m_list, ReservationExport::Dnsmasq);
    // The pattern is anchored at both ends, so an additional field, a quote or a blank that a name
    // brought in makes the line fail.
    static const QRegularExpression host(QStringLiteral("^dhcp-host=([0-9a-f:]{17}),([0-9.]+),([A-Za-z0-9-]{1,63})$"));
    int hosts = 0;
    // A line feed let through from a name would show up here as a line of its own, which must then
    // be a comment or match the pattern.
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("# ")))
            continue;
        const QRegularExpressionMatch match = host.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // Checked before the access below, so that one host too many fails the test instead of
        // reading past the list.
        QVERIFY(hosts < m_list.reservations.size());
        const ReservationList::Reservation &reservation = m_list.reservations.at(hosts);
        QCOMPARE(match.captured(1), colonMac(reservation.mac));
        QCOMPARE(match.captured(2), DottedQuad::format(reservation.address));
        QCOMPARE(match.captured(3), m_labels.at(hosts));
        ++hosts;
    }
    QCOMPARE(hosts, m_list.reservations.size());

    const QString dnsmasq = program(QStringLiteral("dnsmasq"));
    // The file has been read back in full by this point; a skip leaves out just the server's own
    // check.
    if (dnsmasq.isEmpty())
        QSKIP("dnsmasq is not installed (Debian package dnsmasq-base): its own check of the file not run.");
    const QString path = writeFile(m_dir, QStringLiteral("dnsmasq.conf"), bytes);
    QVERIFY(!path.isEmpty());
    // With --test dnsmasq reads the file, reports on its syntax and exits without serving.
    const QString failed = run(dnsmasq, {QStringLiteral("--test"), QStringLiteral("--conf-file=") + path});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void tst_ReservationExport::isc()
{
    const QByteArray bytes = ReservationExport::write(m_list, ReservationExport::Isc);
    const QString text = QString::fromUtf8(bytes);
    // With the multi-line option, ^ and $ match at each line, so a block must fill its five lines
    // exactly. The host name holds just hexadecimal digits after its prefix, while the cleaned
    // device name goes into the option.
    static const QRegularExpression block(QStringLiteral("^host skerrow-([0-9a-f]{12}) \\{\n"
                                                         "  hardware ethernet ([0-9a-f:]{17});\n"
                                                         "  fixed-address ([0-9.]+);\n"
                                                         "  option host-name \"([A-Za-z0-9-]{1,63})\";\n"
                                                         "\\}$"),
                                          QRegularExpression::MultilineOption);
    int hosts = 0;
    for (QRegularExpressionMatchIterator it = block.globalMatch(text); it.hasNext(); ++hosts) {
        const QRegularExpressionMatch match = it.next();
        QVERIFY(hosts < m_list.reservations.size());
        const ReservationList::Reservation &reservation = m_list.reservations.at(hosts);
        QCOMPARE(match.captured(2), colonMac(reservation.mac));
        QCOMPARE(match.captured(3), DottedQuad::format(reservation.address));
        QCOMPARE(match.captured(4), m_labels.at(hosts));
    }
    QCOMPARE(hosts, m_list.reservations.size());
    // Nothing else: every line is a comment or part of a block, and the
    // braces outside comments are the blocks' own.
    int braces = 0;
    // The pattern search passes over text between the blocks without complaint, so a second pass
    // looks at all lines.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("# ")))
            continue;
        QVERIFY2(line.startsWith(QLatin1String("host skerrow-")) || line.startsWith(QLatin1String("  "))
                     || line == QLatin1String("}"),
                 qPrintable(line));
        braces += line.count(QLatin1Char('{')) + line.count(QLatin1Char('}'));
    }
    // One opening and one closing brace for each host; a brace from a name would raise the count.
    QCOMPARE(braces, 2 * hosts);

    const QString dhcpd = program(QStringLiteral("dhcpd"));
    if (dhcpd.isEmpty())
        QSKIP("dhcpd is not installed (Debian package isc-dhcp-server): its own check of the file not run.");
    // dhcpd takes host blocks in a configuration that declares the subnets
    // their addresses are in.
    const QByteArray config = "subnet 10.71.1.0 netmask 255.255.255.0 {\n}\n"
                              "subnet 10.72.5.0 netmask 255.255.255.0 {\n}\n"
                              "include \""
        + m_dir.filePath(QStringLiteral("hosts.conf")).toUtf8() + "\";\n";
    // The file name has to be the one in the include line above, and it must exist before dhcpd
    // reads the configuration.
    QVERIFY(!writeFile(m_dir, QStringLiteral("hosts.conf"), bytes).isEmpty());
    const QString path = writeFile(m_dir, QStringLiteral("dhcpd.conf"), config);
    QVERIFY(!path.isEmpty());
    // -t checks the configuration without serving, -cf names the file, and -4 selects DHCP for
    // IPv4.
    const QString failed =
        run(dhcpd, {QStringLiteral("-4"), QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-cf"), path});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void tst_ReservationExport::kea()
{
    const QByteArray bytes = ReservationExport::write(m_list, ReservationExport::Kea);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // A missing key gives an empty object or array rather than an error, so a wrong structure
    // shows up in the count below.
    const QJsonArray subnets =
        document.object().value(QLatin1String("Dhcp4")).toObject().value(QLatin1String("subnet4")).toArray();
    QCOMPARE(subnets.size(), 2);
    QCOMPARE(subnets.at(0).toObject().value(QLatin1String("subnet")).toString(), QStringLiteral("10.72.5.0/24"));
    QCOMPARE(subnets.at(1).toObject().value(QLatin1String("subnet")).toString(), QStringLiteral("10.71.1.0/24"));
    // The entries are grouped by subnet and no longer in the order of the list, so they are looked
    // up by MAC address.
    QHash<QString, QJsonObject> byMac;
    for (const QJsonValue &subnet : subnets) {
        for (const QJsonValue &entry : subnet.toObject().value(QLatin1String("reservations")).toArray())
            byMac.insert(entry.toObject().value(QLatin1String("hw-address")).toString(), entry.toObject());
    }
    // Two entries with the same MAC address would overwrite each other in the hash and make this
    // count too small.
    QCOMPARE(byMac.size(), m_list.reservations.size());
    for (int i = 0; i < m_list.reservations.size(); ++i) {
        const ReservationList::Reservation &reservation = m_list.reservations.at(i);
        const QJsonObject entry = byMac.value(colonMac(reservation.mac));
        QCOMPARE(entry.value(QLatin1String("ip-address")).toString(), DottedQuad::format(reservation.address));
        QCOMPARE(entry.value(QLatin1String("hostname")).toString(), m_labels.at(i));
        const QString description =
            entry.value(QLatin1String("user-context")).toObject().value(QLatin1String("description")).toString();
        QVERIFY2(isOneLine(description), qPrintable(description));
        // The limit applies to the whole description, with family and serial number, and the name
        // of 300 characters puts it to the test.
        QVERIFY(description.size() <= ReservationText::MaxFreeText);
    }
    // The name reaches the description cleaned, accents and quotes kept.
    QCOMPARE(byMac.value(colonMac(m_list.reservations.at(10).mac))
                 .value(QLatin1String("user-context"))
                 .toObject()
                 .value(QLatin1String("description"))
                 .toString(),
             QStringLiteral("B\u00fchne \u2713 \u65e5\u672c (Torvane SN10)"));

    const QString kea = program(QStringLiteral("kea-dhcp4"));
    if (kea.isEmpty())
        QSKIP("kea-dhcp4 is not installed (Debian package kea-dhcp4-server): its own check of the file not run.");
    const QString path = writeFile(m_dir, QStringLiteral("kea-dhcp4.json"), bytes);
    QVERIFY(!path.isEmpty());
    // With -t Kea checks the configuration file and exits.
    const QString failed = run(kea, {QStringLiteral("-t"), path});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void tst_ReservationExport::powerShell()
{
    const QByteArray bytes = ReservationExport::write(m_list, ReservationExport::PowerShell);
    // Without the byte order mark, Windows PowerShell would read the script in the system's code
    // page and garble the accents.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QVERIFY(text.endsWith(QLatin1String("\r\n")));
    // PowerShell's single-quoted strings: any of these four quotes opens and
    // closes one, two of them in a row stand for one; nothing is expanded
    // inside. Outside them only the cmdlet and its parameter names may stand.
    const QString quotes = QStringLiteral("'\u2018\u2019\u201A\u201B");
    // A complete list: a word outside quotes that is not in it fails the test, which is how a name
    // that has escaped its string would be noticed.
    const QStringList allowed{QStringLiteral("Add-DhcpServerv4Reservation"),
                              QStringLiteral("-ScopeId"),
                              QStringLiteral("-IPAddress"),
                              QStringLiteral("-ClientId"),
                              QStringLiteral("-Name"),
                              QStringLiteral("-Description")};
    // A line end let through from a name would split a command in two and upset the count below.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), m_list.reservations.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        QHash<QString, QString> values;
        QString parameter;
        QStringList words;
        int at = 0;
        // Reads the line as PowerShell would: blanks are skipped, a quote begins a value, and
        // anything else is a bare word up to the next blank. The parameter last read waits in its
        // variable for its value.
        while (at < line.size()) {
            if (line.at(at) == QLatin1Char(' ')) {
                ++at;
            } else if (quotes.contains(line.at(at))) {
                QString value;
                ++at;
                for (;;) {
                    // A string that is not closed by the end of the line fails here.
                    QVERIFY2(at < line.size(), qPrintable(line));
                    if (quotes.contains(line.at(at))) {
                        // Two quotes in a row belong to the value and count as one; a single quote
                        // ends it. The first of the two is kept, so a curly quote comes back as it
                        // was.
                        if (at + 1 < line.size() && quotes.contains(line.at(at + 1))) {
                            value += line.at(at);
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    QVERIFY2(line.at(at) != QLatin1Char('\r') && line.at(at) != QLatin1Char('\n'), qPrintable(line));
                    value += line.at(at++);
                }
                // A value must follow a parameter name; one standing alone would be text that
                // slipped out of its place.
                QVERIFY2(!parameter.isEmpty(), qPrintable(line));
                values.insert(parameter, value);
                parameter.clear();
            } else {
                const int end = line.indexOf(QLatin1Char(' '), at);
                const QString word = line.mid(at, end < 0 ? -1 : end - at);
                QVERIFY2(allowed.contains(word), qPrintable(QStringLiteral("%1 in %2").arg(word, line)));
                // A second word before the first parameter has received its value fails.
                QVERIFY2(parameter.isEmpty(), qPrintable(line));
                // The cmdlet itself does not begin with a dash, so it is recorded as a word but
                // waits for no value.
                if (word.startsWith(QLatin1Char('-')))
                    parameter = word;
                words.append(word);
                at = end < 0 ? line.size() : end;
            }
        }
        QCOMPARE(words.value(0), QStringLiteral("Add-DhcpServerv4Reservation"));
        // A parameter at the end of the line without a value would still be waiting here.
        QVERIFY2(parameter.isEmpty(), qPrintable(line));
        const ReservationList::Reservation &reservation = m_list.reservations.at(i);
        QCOMPARE(values.value(QStringLiteral("-ScopeId")), DottedQuad::format(reservation.address & reservation.mask));
        QCOMPARE(values.value(QStringLiteral("-IPAddress")), DottedQuad::format(reservation.address));
        // The client identifier keeps its dashes and is just put into lower case, unlike the colon
        // form of the other servers.
        QCOMPARE(values.value(QStringLiteral("-ClientId")), reservation.mac.toLower());
        QCOMPARE(values.value(QStringLiteral("-Name")), m_labels.at(i));
        const QString description = values.value(QStringLiteral("-Description"));
        QVERIFY2(isOneLine(description), qPrintable(description));
        QVERIFY2(!description.startsWith(QLatin1Char('-')), qPrintable(description));
    }
    // The script's raw text for device 2: the first quote opens the string, and the name's own two
    // quotes are each doubled, so the command inside remains text.
    QVERIFY(text.contains(QStringLiteral("-Description '''; Remove-Item C:\\ -Recurse; '' (Torvane SN2)'")));
    QVERIFY(text.contains(QStringLiteral("-ScopeId '10.72.5.0'")));
}

void tst_ReservationExport::netBox()
{
    const QByteArray bytes = ReservationExport::write(m_list, ReservationExport::NetBox);
    // Read with a CSV reader and not split at commas, since names contain commas and quotes of
    // their own.
    const CsvReader::Table table = CsvReader::read(bytes);
    QVERIFY2(table.ok(), qPrintable(table.error.text()));
    QCOMPARE(table.header, QStringList({"address", "status", "dns_name", "description"}));
    QCOMPARE(table.rows.size(), m_list.reservations.size());
    for (int i = 0; i < table.rows.size(); ++i) {
        const CsvReader::Row &row = table.rows.at(i);
        const ReservationList::Reservation &reservation = m_list.reservations.at(i);
        // Both subnets have 24-bit masks, so one suffix fits the whole list.
        QCOMPARE(table.cell(row, 0), DottedQuad::format(reservation.address) + QStringLiteral("/24"));
        QCOMPARE(table.cell(row, 1), QStringLiteral("dhcp"));
        QCOMPARE(table.cell(row, 2), m_labels.at(i));
        const QString description = table.cell(row, 3);
        QVERIFY2(isOneLine(description), qPrintable(description));
        // A cell starting with one of these could be taken for a formula or a comment when the
        // file is opened elsewhere.
        QVERIFY2(description.isEmpty() || !QStringLiteral("=+-@#").contains(description.at(0)),
                 qPrintable(description));
    }
    // Name 12 comes back with its commas and quotes unchanged. Its leading comma is not among the
    // characters cut off, because CSV quoting takes care of it.
    QCOMPARE(table.cell(table.rows.at(12), 3), QStringLiteral(",comma,\"quote\" (Torvane SN12)"));
}

QTEST_GUILESS_MAIN(tst_ReservationExport)
#include "tst_reservationexport.moc"
