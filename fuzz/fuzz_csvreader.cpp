// Drives the CSV reader (address plans and saved lists a user opens) with
// fuzz input, and reads back what it accepted after writing it out again.
//
// Input: any bytes, taken as a CSV file's contents.
#include "FuzzHarness.h"

#include "services/CsvReader.h"
#include "services/ListExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

using FuzzHarness::check;

namespace {

// What the reader makes of a cell the export wrote: the export's own
// apostrophe comes off, and so does one the cell itself started with.
QString readBack(const QString &cell)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (cell.size() >= 2 && cell.at(0) == QLatin1Char('\'') && formulaStarts.contains(cell.at(1)))
        return cell.mid(1);
    return cell;
}

// Every cell quoted, so that no cell's text can make the separator.
QString quoted(const QString &cell)
{
    const QString field = ListExport::field(cell, ListExport::Csv);
    if (field.startsWith(QLatin1Char('"')))
        return field;
    return QLatin1Char('"') + field + QLatin1Char('"');
}

void checkAccepted(const CsvReader::Table &table, int size)
{
    check(table.error.line == 0, "an accepted file has no error line");
    check(table.separator == QLatin1Char(',') || table.separator == QLatin1Char(';'), "comma or semicolon");
    check(!table.header.isEmpty(), "an accepted file has a header");
    int last = 0;
    int widest = table.header.size();
    for (const CsvReader::Row &row : table.rows) {
        check(row.line > last && row.line >= 2, "rows in file order after the header");
        last = row.line;
        check(!row.cells.isEmpty(), "a row has a cell");
        check(!(row.cells.size() == 1 && row.cells.first().isEmpty()), "blank lines are skipped");
        for (int i = table.header.size(); i < row.cells.size(); ++i)
            check(row.cells.at(i).trimmed().isEmpty(), "no value outside the header's columns");
        widest = qMax(widest, row.cells.size());
    }
    for (const QString &name : table.header) {
        check(name == name.trimmed(), "header names trimmed");
        if (!name.isEmpty())
            check(table.header.at(table.column(name)).compare(name, Qt::CaseInsensitive) == 0, "a column by its name");
    }

    // Written out again with every cell quoted under a header of plain
    // names, the rows read back alike; kept to small inputs, whose lines stay
    // under the limit when written.
    if (size > 8192)
        return;
    QStringList names;
    for (int i = 0; i < widest; ++i)
        names.append(QStringLiteral("c%1").arg(i));
    QString text = names.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const CsvReader::Row &row : table.rows) {
        QStringList cells;
        for (const QString &cell : row.cells)
            cells.append(quoted(cell));
        text += cells.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    const CsvReader::Table again = CsvReader::read(text.toUtf8());
    check(again.ok(), "what was read, written out again, is read");
    check(again.rows.size() == table.rows.size(), "as many rows read back");
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList &cells = table.rows.at(r).cells;
        const QStringList &back = again.rows.at(r).cells;
        check(back.size() == cells.size(), "as many cells read back");
        for (int c = 0; c < cells.size(); ++c)
            check(back.at(c) == readBack(cells.at(c)), "each cell reads back as written");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const CsvReader::Table table = CsvReader::read(bytes);
    if (!table.ok()) {
        check(!table.error.reason.isEmpty(), "a refusal says why");
        check(table.header.isEmpty() && table.rows.isEmpty(), "a refused file yields nothing");
        check(table.error.line >= 0 && table.error.line <= bytes.count('\n') + bytes.count('\r') + 1,
              "the refusal names a line of the file");
        check(!table.error.text().isEmpty(), "the refusal has a text");
        return 0;
    }
    checkAccepted(table, int(size));
    return 0;
}
