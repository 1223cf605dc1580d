/*
 * Turns a CSV table into the lines of an address plan and carries their labels into a site. read()
 * and readFile() both end in fromTable(), which refuses the whole table when its header or size is
 * wrong, but notes a fault within one line in that line's error and goes on. readSettings() checks
 * the address cells by themselves; whether a device can take the address is not decided here.
 * applyLabels() works on the lines already read.
 */
#include "commissioning/AddressPlanFile.h"

#include "commissioning/Site.h"
#include "commissioning/SiteFile.h"
#include "services/ListExport.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AddressPlanFile", text);
}

// A header with none of these is taken for some other file. "label" and "note" are read too but do
// not count, so a table with only those is not recognized as a plan.
const char *const KnownColumns[] = {"mac", "serial", "ip", "mask", "gateway", "mode", "family"};

AddressPlanFile refused(int line, const QString &reason)
{
    AddressPlanFile plan;
    plan.error.line = line;
    plan.error.reason = reason;
    return plan;
}

bool isMask(quint32 mask)
{
    // The ones of a mask run unbroken from the top bit, so its complement
    // plus one is a power of two.
    return mask != 0 && (~mask & (~mask + 1)) == 0;
}

// Reads the line's address settings into LINE, or says what is wrong.
QString readSettings(const QString &mode, const QString &ip, const QString &mask, const QString &gateway,
                     AddressPlanFile::Line *line)
{
    // An automatic line returns before the other cells are looked at, so a faulty address there is
    // no error. An empty mode means fixed.
    if (mode.compare(QLatin1String("dhcp"), Qt::CaseInsensitive) == 0) {
        line->automatic = true;
        return QString();
    }
    if (!mode.isEmpty() && mode.compare(QLatin1String("fixed"), Qt::CaseInsensitive) != 0)
        return tr("the mode \"%1\" is neither \"fixed\" nor \"dhcp\".").arg(mode);
    if (ip.isEmpty())
        return tr("no IP address (write \"dhcp\" in the mode column for an automatic one).");
    if (!DottedQuad::parse(ip, &line->address))
        return tr("\"%1\" is no IP address.").arg(ip);
    // Stands when the mask cell is empty. A filled cell overwrites it, and isMask() sees the
    // parsed value because parse() runs first.
    line->mask = 0xFFFFFF00u;
    if (!mask.isEmpty() && (!DottedQuad::parse(mask, &line->mask) || !isMask(line->mask)))
        return tr("\"%1\" is no subnet mask.").arg(mask);
    if (!gateway.isEmpty() && !DottedQuad::parse(gateway, &line->gateway))
        return tr("\"%1\" is no gateway address.").arg(gateway);
    return QString();
}

} // namespace

QString AddressPlanFile::normalizedMac(const QString &text)
{
    // Separators are dropped wherever they stand: "00:1a:2b:3c:4d:5e" and "001A.2B3C.4D5E" both
    // give "00-1A-2B-3C-4D-5E". A space inside, any other character, a thirteenth digit or too few
    // digits give an empty result.
    QString digits;
    for (const QChar c : text.trimmed()) {
        if (c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char('.'))
            continue;
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex || digits.size() == 12)
            return QString();
        digits += c.toUpper();
    }
    if (digits.size() != 12)
        return QString();
    QString mac;
    for (int i = 0; i < 12; i += 2) {
        if (i > 0)
            mac += QLatin1Char('-');
        mac += digits.mid(i, 2);
    }
    return mac;
}

int AddressPlanFile::familyFromName(const QString &text)
{
    // Both names lose their spaces and case is ignored. The -1 for an unknown name is also what
    // fromTable() stores for an empty cell, so it checks the text as well.
    const QString wanted = text.simplified().remove(QLatin1Char(' '));
    for (const DeviceTypes type : {OldProtocol, NewProtocol, Torvane, OstrelDevs}) {
        if (ListExport::familyName(type).remove(QLatin1Char(' ')).compare(wanted, Qt::CaseInsensitive) == 0)
            return type;
    }
    return -1;
}

AddressPlanFile AddressPlanFile::fromTable(const CsvReader::Table &table)
{
    // Tested before ok(), so that too long a table gets the plan's own wording rather than the
    // reader's.
    if (table.tooManyRows)
        return refused(table.error.line, tr("a plan holds at most %1 lines.").arg(QLocale().toString(MaxLines)));
    if (!table.ok())
        return refused(table.error.line, table.error.reason);
    const int headerLine = table.headerLine;
    bool known = false;
    for (const char *name : KnownColumns)
        known = known || table.column(QLatin1String(name)) >= 0;
    QStringList names;
    for (const char *name : KnownColumns)
        names.append(QLatin1String(name));
    if (!known) {
        return refused(headerLine,
                       tr("the header names no column of a plan (%1): is this an address plan?")
                           .arg(names.join(QStringLiteral(", "))));
    }
    const int mac = table.column(QStringLiteral("mac"));
    const int serial = table.column(QStringLiteral("serial"));
    const int ip = table.column(QStringLiteral("ip"));
    if (mac < 0 && serial < 0)
        return refused(headerLine, tr("the header names neither a \"mac\" nor a \"serial\" column."));
    // The column is required even if each line asks for an automatic address.
    if (ip < 0)
        return refused(headerLine, tr("the header names no \"ip\" column."));
    const int mask = table.column(QStringLiteral("mask"));
    const int gateway = table.column(QStringLiteral("gateway"));
    const int mode = table.column(QStringLiteral("mode"));
    const int family = table.column(QStringLiteral("family"));
    const int label = table.column(QStringLiteral("label"));
    const int note = table.column(QStringLiteral("note"));

    // A table read with more rows allowed than a plan has.
    if (table.rows.size() > MaxLines) {
        return refused(table.rows.at(MaxLines).line,
                       tr("a plan holds at most %1 lines.").arg(QLocale().toString(MaxLines)));
    }
    AddressPlanFile plan;
    if (!table.note.isEmpty())
        plan.note = CsvReader::Error{0, table.note}.text();
    for (const CsvReader::Row &row : table.rows) {
        const auto value = [&table, &row](int column) { return table.cell(row, column).trimmed(); };
        Line line;
        line.line = row.line;
        const QString macText = value(mac);
        line.serial = value(serial);
        line.mac = normalizedMac(macText);
        const QString familyText = value(family);
        line.family = familyText.isEmpty() ? -1 : familyFromName(familyText);
        line.label = value(label).left(SiteFile::MaxTextLength);
        line.note = value(note).left(SiteFile::MaxNoteLength);
        // normalizedMac() returns empty for a bad address as for none, so the cell's text decides
        // which it was. Only the first fault found is kept, and the line joins the plan either
        // way.
        if (!macText.isEmpty() && line.mac.isEmpty())
            line.error = tr("\"%1\" is no MAC address.").arg(macText);
        else if (line.mac.isEmpty() && line.serial.isEmpty())
            line.error = tr("neither a MAC address nor a serial number.");
        else if (!familyText.isEmpty() && line.family < 0)
            line.error = tr("\"%1\" is no device family.").arg(familyText);
        else
            line.error = readSettings(value(mode), value(ip), value(mask), value(gateway), &line);
        plan.lines.append(line);
    }
    return plan;
}

int AddressPlanFile::applyLabels(Site *site, const QList<BaseDeviceInfo> &listed) const
{
    int taken = 0;
    for (const Line &line : lines) {
        if (line.label.isEmpty() && line.note.isEmpty())
            continue;
        BaseDeviceInfo device;
        device.macAddress = line.mac;
        device.serialNumber = line.serial;
        device.deviceType = line.family;
        if (line.mac.isEmpty() && line.family < 0) {
            // A serial number means one device only within its family.
            QList<int> families;
            for (const BaseDeviceInfo &record : listed) {
                if (record.serialNumber.trimmed() == line.serial && !families.contains(record.deviceType))
                    families.append(record.deviceType);
            }
            // With no listed device or two families under this number, the line has no clear owner
            // and is skipped. Several records of one family count once.
            if (families.size() != 1)
                continue;
            device.deviceType = families.first();
        }
        // Label and note go in together, so a line with only one of them passes the other as
        // empty. The count covers the lines for which setAnnotation() returned true.
        if (site->setAnnotation(device, Site::Annotation{line.label, line.note}))
            ++taken;
    }
    return taken;
}

AddressPlanFile AddressPlanFile::read(const QByteArray &bytes)
{
    return fromTable(CsvReader::read(bytes, MaxLines));
}

AddressPlanFile AddressPlanFile::readFile(const QString &path)
{
    return fromTable(CsvReader::readFile(path, MaxLines));
}
