#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads a CSV file that a user hands the program (an address plan, a saved
// list): untrusted bytes, written by a spreadsheet, by hand or by the
// program's own export.
//
// - Separator: comma or semicolon, whichever the header line (the first
//   line) holds more of outside quotes; a comma when it holds neither.
// - Quoting as RFC 4180: a quoted cell may hold separators, line ends and
//   doubled quotes; nothing may follow its closing quote but a separator or
//   the line's end.
// - Text: UTF-8 with or without a byte order mark when the bytes are valid
//   UTF-8, else Windows-1252 (a spreadsheet's "CSV" on a western Windows
//   PC), on every platform and whatever the locale; the table's note then
//   says so. Lines end with CR LF, LF or CR.
// - The apostrophe the program's export puts before a cell starting with
//   "=", "+", "-", "@", a tab or a carriage return is taken off again. A cell
//   is only ever text: nothing is evaluated.
// - Refused, with the line and the reason: a NUL byte or another control
//   character (not a text file), UTF-16 text, a line longer than
//   MaxLineBytes, a quote never closed, text after a closing quote, a row
//   with more filled cells than the header has columns, a column named
//   twice, an empty file, more rows than the caller takes (MaxRows unless it
//   says), more than MaxCells cells in all. readFile() reads only a regular
//   file (UserFile) and refuses one larger than MaxFileBytes before reading
//   any of it.
//
// Empty lines are skipped; a row with fewer cells than the header reads the
// missing ones as empty, and the empty cells a row has past the header's
// columns are not kept. So what a file can cost is bounded by its cells, not
// only by its bytes: 16 MiB of one-character cells would otherwise be
// millions of strings.
class CsvReader
{
public:
    static constexpr int MaxFileBytes = 16 * 1024 * 1024;
    static constexpr int MaxLineBytes = 64 * 1024;
    // Twice the devices of the largest list the window is measured with.
    static constexpr int MaxRows = 100000;
    // The header's and the rows' cells together: a full list of MaxRows
    // devices in the export's seven columns fits.
    static constexpr int MaxCells = 1000000;

    struct Error
    {
        // The file's line the reason concerns, from 1; 0 for the whole file.
        int line = 0;
        QString reason;

        bool isEmpty() const { return reason.isEmpty(); }
        // "Line 7: reason", or the reason alone for the whole file.
        QString text() const;
    };

    struct Row
    {
        // The line the row starts at, from 1 (a quoted line end makes a row
        // span several lines).
        int line = 0;
        QStringList cells;
    };

    struct Table
    {
        QChar separator = QLatin1Char(',');
        // The header line's cells, blanks around them removed.
        QStringList header;
        // The header's line: the first that is not blank.
        int headerLine = 0;
        // The lines after the header, in file order.
        QVector<Row> rows;
        // Empty when the whole file was read; otherwise rows and header are
        // empty.
        Error error;
        // Set with ERROR when the file holds more rows than were asked for,
        // for a caller to say so in its own words.
        bool tooManyRows = false;
        // How the text was read, when that is worth a line to the user
        // ("not UTF-8: read as Windows-1252."); empty otherwise.
        QString note;

        bool ok() const { return error.isEmpty(); }
        // The header column named NAME, compared without case; -1 for none.
        int column(const QString &name) const;
        // ROW's cell in COLUMN; empty for a column the row does not reach or
        // for -1.
        QString cell(const Row &row, int column) const;
    };

    // At most MAXROWS rows after the header; the next is refused.
    static Table read(const QByteArray &bytes, int maxRows = MaxRows);
    // The file at PATH: a file that cannot be opened, is not a regular file
    // or is larger than MaxFileBytes, is refused before its contents are
    // read.
    static Table readFile(const QString &path, int maxRows = MaxRows);
};
