/*
 * Turns a finished report into a single HTML page, built up as one string from top to bottom and
 * encoded as UTF-8 at the end. The report supplies titles, columns and cells already translated
 * and made printable; the code here adds markup and escapes each text as it goes in. Tables of
 * devices, missing devices and refusals share one helper, while the facts and the signature rows
 * have their own markup. write() passes the bytes of html() on to be saved.
 */
#include "commissioning/HandoverReportHtml.h"

#include "commissioning/HandoverReport.h"
#include "services/SavedFile.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("HandoverReport", text);
}

// Every text goes in through here: shown() has already replaced control
// characters, and the escape leaves no <, >, & or " to be read as markup in
// a cell or in a quoted attribute.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Headers and cells are matched by position alone, so COLUMNS and each row must come from the
// paired methods of the report. The header sits in a thead, which the style sheet marks as a
// header group so that browsers can repeat it on each printed page.
QString table(const QStringList &columns, const QVector<QStringList> &rows)
{
    QString html = QStringLiteral("<table>\n<thead><tr>");
    for (const QString &column : columns)
        html += QStringLiteral("<th>%1</th>").arg(escaped(column));
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>%1</td>").arg(escaped(cell));
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</tbody>\n</table>\n");
}

// Goes into the page unescaped, so it must stay fixed text with nothing from a report in it. The
// page-break rule asks the browser to keep a row whole when printing, and @page sets the paper
// margin.
const char *const style =
    "body { font-family: sans-serif; font-size: 10pt; margin: 2em; color: #000; }\n"
    "h1 { font-size: 16pt; margin-bottom: 0.2em; }\n"
    "h2 { font-size: 12pt; margin-top: 1.5em; }\n"
    "table { border-collapse: collapse; width: 100%; }\n"
    "th, td { border: 1px solid #888; padding: 2px 4px; text-align: left; vertical-align: top; }\n"
    "th { background: #e4e4e4; }\n"
    "thead { display: table-header-group; }\n"
    "tr { page-break-inside: avoid; }\n"
    ".facts th { background: none; border: none; width: 10em; }\n"
    ".facts td { border: none; }\n"
    ".summary { font-weight: bold; font-size: 11pt; }\n"
    ".signature td { border: none; padding-top: 3em; }\n"
    "@page { margin: 15mm; }\n";

} // namespace

QByteArray HandoverReportHtml::html(const HandoverReport &report)
{
    // The charset declared here has to agree with the toUtf8() at the end, or names beyond ASCII
    // would be misread.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    // Escaped after the title is filled in, so the translated words and the site's name are both
    // covered, and neither is escaped twice.
    html += QStringLiteral("<title>%1</title>\n").arg(escaped(tr("Handover report: %1").arg(report.title())));
    html += QStringLiteral("<style>\n%1</style>\n</head>\n<body>\n").arg(QLatin1String(style));
    html += QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("Handover report")));
    html += QStringLiteral("<p class=\"site\">%1</p>\n").arg(escaped(report.title()));
    html += QStringLiteral("<table class=\"facts\">\n");
    // Both values go into a single arg() call, which fills the places in one pass. With two calls
    // in a row, a "%2" inside the first text would be taken for a place and filled with the
    // second.
    for (const auto &fact : report.facts())
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(escaped(fact.first), escaped(fact.second));
    html += QStringLiteral("</table>\n");
    html += QStringLiteral("<p class=\"summary\">%1</p>\n").arg(escaped(report.summary()));

    html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(tr("Devices")));
    if (report.devices.isEmpty()) {
        html += QStringLiteral("<p>%1</p>\n").arg(escaped(tr("No device answered the search.")));
    } else {
        QVector<QStringList> rows;
        for (const HandoverReport::Device &device : report.devices)
            rows.append(report.deviceCells(device));
        html += table(report.deviceColumns(), rows);
    }
    // Shown after a comparison even when nothing is missing, so that "all answered" can be told
    // from "not compared". The refusals below have no such sentence and vanish when there are
    // none.
    if (report.compared) {
        html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(tr("Not found: devices of the last visit")));
        if (report.missing.isEmpty()) {
            html += QStringLiteral("<p>%1</p>\n").arg(escaped(tr("Every device of the last visit answered.")));
        } else {
            QVector<QStringList> rows;
            for (const HandoverReport::Device &device : report.missing)
                rows.append(HandoverReport::missingCells(device));
            html += table(HandoverReport::missingColumns(), rows);
        }
    }
    if (!report.refused.isEmpty()) {
        html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(tr("Plan lines refused")));
        QVector<QStringList> rows;
        for (const HandoverReport::Refusal &refusal : report.refused)
            rows.append(HandoverReport::refusedCells(refusal));
        html += table(HandoverReport::refusedColumns(), rows);
    }

    html += QStringLiteral("<table class=\"signature\">\n");
    // One row for each side that signs, with blanks for name, date and signature. The three texts
    // again go in with one arg() call.
    for (const QString &line : HandoverReport::signatureLines())
        html += QStringLiteral("<tr><td>%1: ______________________________</td><td>%2: ______________</td>"
                               "<td>%3: ______________________________</td></tr>\n")
                    .arg(escaped(line), escaped(tr("Date")), escaped(tr("Signature")));
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return html.toUtf8();
}

// The whole page is built in memory before the file is touched; result and ERROR come straight
// from SavedFile::write().
bool HandoverReportHtml::write(const HandoverReport &report, const QString &path, QString *error)
{
    return SavedFile::write(path, html(report), error);
}
