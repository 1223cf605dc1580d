#include "services/CsvReader.h"

#include "services/UserFile.h"
#include <QCoreApplication>

#include <QHash>
#include <QLocale>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CsvReader", text);
}

CsvReader::Table refused(int line, const QString &reason)
{
    CsvReader::Table table;
    table.error.line = line;
    table.error.reason = reason;
    return table;
}

// What no text file holds, and what makes a line unreasonable, found on the
// bytes before any decoding, so that a binary file is refused at its first
// telling byte. Line ends are counted as the parser counts them.
CsvReader::Error checkBytes(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const int size = bytes.size();
    int line = 1;
    int lineStart = 0;
    for (int i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == '\n' || byte == '\r') {
            if (byte == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            ++line;
            lineStart = i + 1;
            continue;
        }
        if (i - lineStart >= CsvReader::MaxLineBytes)
            return {line, tr("the line is longer than %1 KiB.").arg(CsvReader::MaxLineBytes / 1024)};
        if (byte == 0)
            return {line, tr("a NUL byte at column %1: not a text file.").arg(i - lineStart + 1)};
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return {line,
                    tr("the control character 0x%1 at column %2: not a text file.")
                        .arg(byte, 2, 16, QLatin1Char('0'))
                        .arg(i - lineStart + 1)};
        }
    }
    return {};
}

// Windows-1252 is Latin-1 but for 0x80-0x9F, where it has letters and
// punctuation (the euro sign, typographic quotes, dashes). Its five unused
// bytes there read as the replacement character: no text is lost silently,
// and no invisible control character enters a cell.
QString fromWindows1252(const QByteArray &bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte >= 0x80 && byte < 0xA0 ? QChar(high[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// UTF-8 when the bytes are valid UTF-8 (a byte order mark says so too), else
// Windows-1252, which is how spreadsheets on a western Windows PC save
// "CSV". Not the locale's code page: a file keeps its letters whichever PC
// reads it, and Qt 6 takes every Unix locale as UTF-8. Decoding and encoding
// again gives the same bytes only for valid UTF-8: anything else decodes to
// replacement characters.
QString decode(const QByteArray &bytes, bool *windows1252)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    *windows1252 = false;
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.constData() + bom.size(), bytes.size() - bom.size());
    const QString utf8 = QString::fromUtf8(bytes);
    if (utf8.toUtf8() == bytes)
        return utf8;
    *windows1252 = true;
    return fromWindows1252(bytes);
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Steps over the line end at *AT (CR LF counts once).
void skipLineEnd(const QString &text, int *at)
{
    if (text.at(*at) == QLatin1Char('\r') && *at + 1 < text.size() && text.at(*at + 1) == QLatin1Char('\n'))
        ++*at;
    ++*at;
}

// Whichever of comma and semicolon the first non-empty line holds more of
// outside quotes.
QChar detectSeparator(const QString &text)
{
    int at = 0;
    while (at < text.size() && isLineEnd(text.at(at)))
        ++at;
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && isLineEnd(c))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
    }
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

// The program's export puts an apostrophe before a text that a spreadsheet
// would take for a formula; reading it back, the text is the one written.
QString undoFormulaGuard(const QString &cell)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (cell.size() >= 2 && cell.at(0) == QLatin1Char('\'') && formulaStarts.contains(cell.at(1)))
        return cell.mid(1);
    return cell;
}

bool isBlank(const CsvReader::Row &row)
{
    return row.cells.size() == 1 && row.cells.first().isEmpty();
}

} // namespace

QString CsvReader::Error::text() const
{
    if (line > 0)
        return tr("Line %1: %2").arg(line).arg(reason);
    if (reason.isEmpty())
        return reason;
    return reason.at(0).toUpper() + reason.mid(1);
}

int CsvReader::Table::column(const QString &name) const
{
    for (int i = 0; i < header.size(); ++i) {
        if (header.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString CsvReader::Table::cell(const Row &row, int column) const
{
    return column >= 0 ? row.cells.value(column) : QString();
}

CsvReader::Table CsvReader::read(const QByteArray &bytes, int maxRows)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return refused(1, tr("UTF-16 text: save the file as CSV in UTF-8 or in Windows-1252."));
    const Error byteError = checkBytes(bytes);
    if (!byteError.isEmpty())
        return refused(byteError.line, byteError.reason);

    bool windows1252 = false;
    const QString text = decode(bytes, &windows1252);
    Table table;
    if (windows1252)
        table.note = tr("not UTF-8: read as Windows-1252.");
    int cells = 0;
    table.separator = detectSeparator(text);
    const QChar quote = QLatin1Char('"');
    const int size = text.size();
    int line = 1;
    int at = 0;
    bool haveHeader = false;
    while (at < size) {
        Row row;
        row.line = line;
        bool rowEnded = false;
        int column = 0;
        while (!rowEnded) {
            QString cell;
            if (at < size && text.at(at) == quote) {
                const int openedAt = line;
                ++at;
                for (;;) {
                    if (at >= size)
                        return refused(openedAt, tr("a quote opened on this line is never closed."));
                    const QChar c = text.at(at);
                    if (c == quote) {
                        if (at + 1 < size && text.at(at + 1) == quote) {
                            cell += quote;
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (isLineEnd(c)) {
                        const int start = at;
                        skipLineEnd(text, &at);
                        cell += text.mid(start, at - start);
                        ++line;
                        continue;
                    }
                    cell += c;
                    ++at;
                }
                if (at < size && text.at(at) != table.separator && !isLineEnd(text.at(at)))
                    return refused(line, tr("text after the closing quote of a cell."));
            } else {
                const int start = at;
                while (at < size && text.at(at) != table.separator && !isLineEnd(text.at(at)))
                    ++at;
                cell = text.mid(start, at - start);
            }
            // Past the header's columns a cell must be empty, and is not
            // kept: a spreadsheet's trailing separators cost nothing.
            if (haveHeader && column >= table.header.size()) {
                if (!cell.trimmed().isEmpty()) {
                    return refused(row.line,
                                   tr("a value in column %1, but the header names only %2 columns.")
                                       .arg(column + 1)
                                       .arg(table.header.size()));
                }
            } else {
                row.cells.append(undoFormulaGuard(cell));
            }
            ++column;
            if (at < size && text.at(at) == table.separator) {
                ++at;
                continue;
            }
            if (at < size) {
                skipLineEnd(text, &at);
                ++line;
            }
            rowEnded = true;
        }
        if (isBlank(row))
            continue;
        cells += row.cells.size();
        if (cells > MaxCells) {
            return refused(row.line,
                           tr("more than %1 cells, more than a file may have here.").arg(QLocale().toString(MaxCells)));
        }
        if (!haveHeader) {
            haveHeader = true;
            table.headerLine = row.line;
            QHash<QString, int> named;
            for (const QString &cell : qAsConst(row.cells)) {
                const QString name = cell.trimmed();
                const QString key = name.toCaseFolded();
                if (!name.isEmpty() && named.contains(key))
                    return refused(row.line, tr("the column \"%1\" is named twice.").arg(name));
                named.insert(key, table.header.size());
                table.header.append(name);
            }
            continue;
        }
        if (table.rows.size() >= maxRows) {
            Table tooMany = refused(row.line,
                                    tr("more than %1 rows below the header, more than a file may have here.")
                                        .arg(QLocale().toString(maxRows)));
            tooMany.tooManyRows = true;
            return tooMany;
        }
        table.rows.append(row);
    }
    if (!haveHeader)
        return refused(0, tr("the file is empty: a header line must name the columns."));
    return table;
}

CsvReader::Table CsvReader::readFile(const QString &path, int maxRows)
{
    const UserFile::Contents file = UserFile::read(path, MaxFileBytes);
    if (!file.ok())
        return refused(0, file.error);
    return read(file.bytes, maxRows);
}
