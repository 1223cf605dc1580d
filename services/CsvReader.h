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
//   UTF-8, else the system's 8-bit code page (a spreadsheet's "CSV" on
//   Windows). Lines end with CR LF, LF or CR.
// - The apostrophe the program's export puts before a cell starting with
//   "=", "+", "-", "@", a tab or a carriage return is taken off again. A cell
//   is only ever text: nothing is evaluated.
// - Refused, with the line and the reason: a NUL byte or another control
//   character (not a text file), UTF-16 text, a line longer than
//   MaxLineBytes, a quote never closed, text after a closing quote, a row
//   with more filled cells than the header has columns, a column named
//   twice, an empty file. readFile() refuses a file larger than MaxFileBytes
//   before reading any of it.
//
// Empty lines are skipped; a row with fewer cells than the header reads the
// missing ones as empty.
class CsvReader
{
public:
    static constexpr int MaxFileBytes = 16 * 1024 * 1024;
    static constexpr int MaxLineBytes = 64 * 1024;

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

        bool ok() const { return error.isEmpty(); }
        // The header column named NAME, compared without case; -1 for none.
        int column(const QString &name) const;
        // ROW's cell in COLUMN; empty for a column the row does not reach or
        // for -1.
        QString cell(const Row &row, int column) const;
    };

    static Table read(const QByteArray &bytes);
    // The file at PATH: a file that cannot be opened, or is larger than
    // MaxFileBytes, is refused before its contents are read.
    static Table readFile(const QString &path);
};
