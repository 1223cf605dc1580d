/*
 * Turns device records into delimited text, tab-separated or CSV, with a header line and one line
 * per record. Titles and values alike go through field(), which cleans the text, guards it against
 * being run as a formula and quotes it last, so table() can simply join the results. csvFile()
 * wraps the CSV form of table() as bytes. Nothing is kept between calls, and the order of
 * columnTitles() has to match the order in which table() fills a row.
 */
#include "services/ListExport.h"

#include "model/DeviceTypes.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
QChar separatorOf(ListExport::Format format)
{
    return format == ListExport::Csv ? QLatin1Char(',') : QLatin1Char('\t');
}

// RFC 4180 ends CSV lines with CR LF; a pasted table takes the same.
const QLatin1String lineEnd("\r\n");
} // namespace

QString ListExport::withoutPadding(const QString &text)
{
    if (!text.contains(QChar(0)))
        return text;
    return QString(text).remove(QChar(0));
}

QString ListExport::fileText(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : withoutPadding(text)) {
        // Tab, LF and CR stay because field() can quote them. Each other character below 0x20, and
        // 0x7F, is replaced one for one, so the length after NUL removal does not change.
        const bool control =
            (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            || c.unicode() == 0x7F;
        plain.append(control ? QChar(QChar::ReplacementCharacter) : c);
    }
    return plain;
}

QString ListExport::field(const QString &text, Format format)
{
    QString safe = fileText(text);
    // A spreadsheet runs a cell that starts with one of these as a formula
    // (tab and carriage return too, in some of them); a name like
    // "=HYPERLINK(...)" from a device must stay what it says.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // Tested on the cleaned text, so a NUL in front cannot hide the sign: NUL followed by "=1" has
    // become "=1" here and leaves as "'=1".
    if (!safe.isEmpty() && formulaStarts.contains(safe.at(0)))
        safe.prepend(QLatin1Char('\''));

    const QChar separator = separatorOf(format);
    // Only the format's own separator forces quotes: "a,b" is quoted in CSV but stays bare in
    // tab-separated text.
    const bool quote = safe.contains(separator) || safe.contains(QLatin1Char('"')) || safe.contains(QLatin1Char('\n'))
        || safe.contains(QLatin1Char('\r'));
    if (!quote)
        return safe;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too: a"b becomes "a""b".
    safe.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + safe + QLatin1Char('"');
}

QString ListExport::familyName(int deviceType)
{
    switch (deviceType) {
    case OldProtocol:
        return QStringLiteral("Old protocol");
    case NewProtocol:
        return QStringLiteral("New protocol");
    case Torvane:
        return QStringLiteral("Torvane");
    case OstrelDevs:
        return QStringLiteral("OstrelDevs");
    // An unknown type gives an empty cell; the row keeps its width.
    default:
        return QString();
    }
}

QStringList ListExport::columnTitles()
{
    // The list's own column titles, then the family.
    return {QCoreApplication::translate("MainWindow", "IP address"),
            QCoreApplication::translate("MainWindow", "Name"),
            QCoreApplication::translate("MainWindow", "Serial number"),
            QCoreApplication::translate("MainWindow", "Firmware version"),
            QCoreApplication::translate("MainWindow", "MAC address"),
            QCoreApplication::translate("MainWindow", "Family")};
}

QString ListExport::comparedTitle()
{
    return QCoreApplication::translate("ResultModel", "Compared with saved list");
}

QString ListExport::table(const QList<BaseDeviceInfo> &records, Format format, const QStringList &compared,
                          const QList<Column> &more)
{
    const QString separator(separatorOf(format));
    // A list whose size differs from the records' is left out altogether, title included. This
    // also keeps compared.at(i) below within range.
    const bool withCompared = !compared.isEmpty() && compared.size() == records.size();
    QStringList header = columnTitles();
    if (withCompared)
        header.append(comparedTitle());
    for (const Column &column : more)
        header.append(column.title);
    for (QString &title : header)
        title = field(title, format);

    QString text = header.join(separator) + lineEnd;
    for (int i = 0; i < records.size(); ++i) {
        const BaseDeviceInfo &record = records.at(i);
        // Same order as columnTitles(); a change to one needs the same change in the other.
        QStringList fields{field(record.ipAddress, format),    field(record.name, format),
                           field(record.serialNumber, format), field(record.firmwareVersion, format),
                           field(record.macAddress, format),   field(familyName(record.deviceType), format)};
        if (withCompared)
            fields.append(field(compared.at(i), format));
        // value(i) gives an empty text when a column has fewer texts than there are records, so
        // later columns do not shift left.
        for (const Column &column : more)
            fields.append(field(column.texts.value(i), format));
        text += fields.join(separator) + lineEnd;
    }
    return text;
}

QByteArray ListExport::csvFile(const QList<BaseDeviceInfo> &records, const QStringList &compared,
                               const QList<Column> &more)
{
    return QByteArray("\xEF\xBB\xBF") + table(records, Csv, compared, more).toUtf8();
}
