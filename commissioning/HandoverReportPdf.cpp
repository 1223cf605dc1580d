#include "commissioning/HandoverReportPdf.h"

#include "commissioning/HandoverReport.h"
#include "services/SavedFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("HandoverReport", text);
}

QTextCharFormat textFormat(qreal points, bool bold = false)
{
    QTextCharFormat format;
    format.setFontPointSize(points);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

void paragraph(QTextCursor *cursor, const QString &text, const QTextCharFormat &format, qreal spaceBefore = 0)
{
    QTextBlockFormat block;
    block.setTopMargin(spaceBefore);
    cursor->insertBlock(block, format);
    cursor->insertText(text, format);
}

// A table whose header row comes again at the top of every page it goes on
// to. Cells take plain text only.
void table(QTextCursor *cursor, const QStringList &columns, const QVector<QStringList> &rows)
{
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setTopMargin(4);
    QTextTable *tableFrame = cursor->insertTable(rows.size() + 1, columns.size(), format);
    // A thin line under each row guides the eye along it.
    QTextTableCellFormat lined;
    lined.setBottomBorder(0.5);
    lined.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    lined.setBottomBorderBrush(QColor(0xb0, 0xb0, 0xb0));
    QTextTableCellFormat header = lined;
    header.setBackground(QColor(0xe4, 0xe4, 0xe4));
    header.setFontWeight(QFont::Bold);
    const QTextCharFormat bold = textFormat(7.5, true);
    const QTextCharFormat body = textFormat(7.5);
    for (int r = 0; r <= rows.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            QTextTableCell cell = tableFrame->cellAt(r, c);
            cell.setFormat(r == 0 ? header : lined);
            if (r == 0)
                cell.firstCursorPosition().insertText(columns.at(c), bold);
            else if (c < rows.at(r - 1).size())
                cell.firstCursorPosition().insertText(rows.at(r - 1).at(c), body);
        }
    }
    cursor->movePosition(QTextCursor::End);
}

} // namespace

QPageSize::PageSizeId HandoverReportPdf::pageSizeFor(const QLocale &locale)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 2, 0)
    switch (locale.territory()) {
#else
    switch (locale.country()) {
#endif
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::PuertoRico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Venezuela:
    case QLocale::CostaRica:
    case QLocale::Guatemala:
    case QLocale::ElSalvador:
    case QLocale::Panama:
    case QLocale::Nicaragua:
    case QLocale::DominicanRepublic:
    case QLocale::Belize:
    case QLocale::Philippines:
        return QPageSize::Letter;
    default:
        return QPageSize::A4;
    }
}

void HandoverReportPdf::build(const HandoverReport &report, QTextDocument *document)
{
    document->clear();
    document->setDocumentMargin(0);
    // An empty cell's line is as high as the document's font: the table's.
    QFont font = document->defaultFont();
    font.setPointSizeF(7.5);
    // Without ligatures: a reader copies "fi" as two letters, not as the one
    // ligature sign, so that what is copied or searched for is found. The
    // scripts that need their shaping keep it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    document->setDefaultFont(font);
    QTextCursor cursor(document);
    const QTextCharFormat normal = textFormat(9);
    const QTextCharFormat bold = textFormat(9, true);
    const QTextCharFormat heading = textFormat(11, true);

    cursor.setCharFormat(textFormat(16, true));
    cursor.insertText(tr("Handover report"), textFormat(16, true));
    paragraph(&cursor, report.title(), textFormat(13, true), 2);
    bool first = true;
    for (const auto &fact : report.facts()) {
        paragraph(&cursor, fact.first + QStringLiteral(": "), bold, first ? 8 : 0);
        cursor.insertText(fact.second, normal);
        first = false;
    }
    paragraph(&cursor, report.summary(), textFormat(10, true), 8);

    paragraph(&cursor, tr("Devices"), heading, 12);
    if (report.devices.isEmpty()) {
        paragraph(&cursor, tr("No device answered the search."), normal);
    } else {
        QVector<QStringList> rows;
        for (const HandoverReport::Device &device : report.devices)
            rows.append(report.deviceCells(device));
        table(&cursor, report.deviceColumns(), rows);
    }
    if (report.compared) {
        paragraph(&cursor, tr("Not found: devices of the last visit"), heading, 12);
        if (report.missing.isEmpty()) {
            paragraph(&cursor, tr("Every device of the last visit answered."), normal);
        } else {
            QVector<QStringList> rows;
            for (const HandoverReport::Device &device : report.missing)
                rows.append(HandoverReport::missingCells(device));
            table(&cursor, HandoverReport::missingColumns(), rows);
        }
    }
    if (!report.refused.isEmpty()) {
        paragraph(&cursor, tr("Plan lines refused"), heading, 12);
        QVector<QStringList> rows;
        for (const HandoverReport::Refusal &refusal : report.refused)
            rows.append(HandoverReport::refusedCells(refusal));
        table(&cursor, HandoverReport::refusedColumns(), rows);
    }
    first = true;
    for (const QString &line : HandoverReport::signatureLines()) {
        paragraph(&cursor,
                  tr("%1: ______________________________    %2: ______________    %3: "
                     "______________________________")
                      .arg(line, tr("Date"), tr("Signature")),
                  textFormat(10), first ? 36 : 28);
        first = false;
    }
}

QByteArray HandoverReportPdf::pdf(const HandoverReport &report, const QLocale &locale)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(tr("Handover report: %1").arg(report.title()));
        writer.setCreator(QStringLiteral("Skerrow"));
        // The devices' table is wide: the page lies on its side. No margins
        // of the writer's own: the document's printing keeps 2 cm free all
        // round and puts the page numbers there.
        writer.setPageLayout(
            QPageLayout(QPageSize(pageSizeFor(locale)), QPageLayout::Landscape, QMarginsF(), QPageLayout::Millimeter));
        QTextDocument document;
        build(report, &document);
        document.print(&writer);
    }
    return buffer.data();
}

bool HandoverReportPdf::write(const HandoverReport &report, const QString &path, QString *error, const QLocale &locale)
{
    return SavedFile::write(path, pdf(report, locale), error);
}
