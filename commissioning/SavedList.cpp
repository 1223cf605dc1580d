/*
 * Turns the bytes of a saved CSV list into device records, or into one error that leaves no
 * records behind. read and parse differ only in where the bytes come from; CsvReader splits them
 * into a table and fromTable does the rest. It maps the header to fields first, refuses a table
 * whose columns cannot identify devices, and then turns each row into a record, a note or a
 * failure. Rows without any identity are passed over, while a missing address or an unknown family
 * ends the whole reading.
 */
#include "commissioning/SavedList.h"

#include "services/ListExport.h"
#include "model/DeviceTypes.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QVector>

#include <algorithm>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("SavedList", text);
}

// The values double as positions in ListExport::columnTitles() and in columnOf, so their order
// must stay that of the exported columns; FieldCount is the number of fields, not a column.
enum Field { Address, Name, Serial, Firmware, Mac, Family, FieldCount };

// The titles each column goes by: the list's own, as the export writes
// them, or a short one.
int fieldOf(const QString &title)
{
    const QStringList own = ListExport::columnTitles();
    for (int field = 0; field < FieldCount && field < own.size(); ++field) {
        if (title.compare(own.at(field), Qt::CaseInsensitive) == 0)
            return field;
    }
    static const QHash<QString, int> others{{QStringLiteral("ip address"), Address},
                                            {QStringLiteral("ip"), Address},
                                            {QStringLiteral("address"), Address},
                                            {QStringLiteral("name"), Name},
                                            {QStringLiteral("serial number"), Serial},
                                            {QStringLiteral("serial"), Serial},
                                            {QStringLiteral("firmware version"), Firmware},
                                            {QStringLiteral("firmware"), Firmware},
                                            {QStringLiteral("mac address"), Mac},
                                            {QStringLiteral("mac"), Mac},
                                            {QStringLiteral("family"), Family}};
    // Only the short titles are matched without regard to surrounding blanks: " Serial " gives
    // Serial, an unlisted title gives -1 and its column is ignored.
    return others.value(title.trimmed().toLower(), -1);
}
} // namespace

int SavedList::familyOf(const QString &name)
{
    // Blanks alone count as no name, so a list without a family column yields -1 for its records
    // and still reads.
    const QString key = name.trimmed();
    if (key.isEmpty())
        return -1;
    for (const int family : {OldProtocol, NewProtocol, Torvane, OstrelDevs}) {
        if (key.compare(ListExport::familyName(family), Qt::CaseInsensitive) == 0)
            return family;
    }
    return -2;
}

SavedList SavedList::failed(int line, const QString &reason)
{
    SavedList list;
    list.m_error = CsvReader::Error{line, reason}.text();
    return list;
}

SavedList SavedList::read(const QString &path)
{
    return fromTable(CsvReader::readFile(path, MaxRows));
}

SavedList SavedList::parse(const QByteArray &bytes)
{
    return fromTable(CsvReader::read(bytes, MaxRows));
}

SavedList SavedList::fromTable(const CsvReader::Table &table)
{
    // Asked before ok(), so that too many rows are told as a limit on devices, not in the reader's
    // own words.
    if (table.tooManyRows)
        return failed(table.error.line, tr("a saved list holds at most %1 devices.").arg(QLocale().toString(MaxRows)));
    if (!table.ok()) {
        SavedList list;
        list.m_error = table.error.text();
        return list;
    }
    QVector<int> columnOf(FieldCount, -1);
    for (int column = 0; column < table.header.size(); ++column) {
        const int field = fieldOf(table.header.at(column));
        // When two columns go by the same field, as "ip" and "address" do, the first from the left
        // is used and the later one ignored.
        if (field >= 0 && columnOf.at(field) < 0)
            columnOf[field] = column;
    }
    const QStringList titles = ListExport::columnTitles();
    if (std::all_of(columnOf.cbegin(), columnOf.cend(), [](int column) { return column < 0; }))
        return failed(1,
                      tr("no known column: not a saved device list, whose header names %1.")
                          .arg(titles.join(QLatin1String(", "))));
    if (columnOf.at(Address) < 0)
        return failed(1, tr("no \"%1\" column.").arg(titles.at(Address)));
    if (columnOf.at(Mac) < 0 && columnOf.at(Serial) < 0)
        return failed(
            1,
            tr("no \"%1\" or \"%2\" column: the devices cannot be told apart.").arg(titles.at(Mac), titles.at(Serial)));

    SavedList list;
    if (!table.note.isEmpty())
        list.m_notes.append(CsvReader::Error{0, table.note}.text());
    int leftOut = 0;
    for (const CsvReader::Row &row : table.rows) {
        // A field the header lacks is asked for as column -1, so cell() has to accept that number.
        const auto text = [&table, &row, &columnOf](int field) { return table.cell(row, columnOf.at(field)); };
        const auto value = [&text](int field) { return text(field).trimmed(); };
        // Names and firmware as the devices sent them, spaces and all.
        BaseDeviceInfo record;
        record.ipAddress = value(Address);
        record.name = text(Name);
        record.serialNumber = value(Serial);
        record.firmwareVersion = text(Firmware);
        record.macAddress = value(Mac);
        record.deviceType = familyOf(value(Family));
        // failed() starts from a fresh list, so the records and notes gathered from earlier rows
        // are dropped with it.
        if (record.deviceType == -2)
            return failed(row.line, tr("unknown family \"%1\".").arg(value(Family).left(80)));
        if (record.ipAddress.isEmpty())
            return failed(row.line, tr("no IP address."));
        if (record.macAddress.isEmpty() && record.serialNumber.isEmpty()) {
            // A line each would be millions of lines for a file of blank
            // devices.
            if (++leftOut <= MaxNotes)
                list.m_notes.append(
                    CsvReader::Error{row.line, tr("left out: no MAC address and no serial number.")}.text());
            continue;
        }
        list.m_records.append(record);
    }
    // With 8 lines left out, the first 5 have a note each and this adds one for the other 3.
    if (leftOut > MaxNotes)
        list.m_notes.append(tr("... and %1 more lines left out.").arg(QLocale().toString(leftOut - MaxNotes)));
    return list;
}
