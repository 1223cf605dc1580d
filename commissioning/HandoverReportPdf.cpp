#include "commissioning/HandoverReportPdf.h"

#include "commissioning/HandoverReport.h"
#include "services/SavedFile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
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

// The rows of a report's tables as they are put in, for its progress.
class RowCount
{
public:
    RowCount(const HandoverReport &report, const HandoverReportPdf::Progress &progress)
        : m_total(report.devices.size() + (report.compared ? report.missing.size() : 0) + report.refused.size())
        , m_progress(progress)
    {
    }

    // False once the progress has said stop. Asked at every row, told every
    // 64th: a step costs a few milliseconds.
    bool next()
    {
        const bool told = m_done % 64 == 0;
        ++m_done;
        return !told || !m_progress || m_progress(HandoverReportPdf::Step::Rows, m_done - 1, m_total);
    }

private:
    int m_done = 0;
    int m_total;
    const HandoverReportPdf::Progress &m_progress;
};

// A table whose header row comes again at the top of every page it goes on
// to. Cells take plain text only. False when the progress stopped it.
bool table(QTextCursor *cursor, const QStringList &columns, const QVector<QStringList> &rows, RowCount *count)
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
        if (r > 0 && !count->next())
            return false;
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
    return true;
}

// The resolution a document measures in until it has a paint device, as
// Qt's layout takes it: the primary screen's logical one. Qt's printing of
// a document gives its 2 cm margins in it.
QPointF documentDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return QPointF(qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY()));
    return QPointF(100, 100);
}

// Page INDEX (from 1) of DOCUMENT, paginated in BODY's height, with its
// number at the bottom right: as QTextDocument::print draws a page.
void drawPage(QPainter *painter, const QTextDocument &document, int index, const QRectF &body, const QPointF &numberAt)
{
    painter->save();
    painter->translate(body.left(), body.top() - (index - 1) * body.height());
    const QRectF view(0, (index - 1) * body.height(), body.width(), body.height());
    painter->setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // Black on paper, whatever colour the desktop gives text.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(painter, context);
    painter->setClipping(false);
    painter->setFont(QFont(document.defaultFont()));
    const QString number = QString::number(index);
    painter->drawText(qRound(numberAt.x() - painter->fontMetrics().horizontalAdvance(number)),
                      qRound(numberAt.y() + view.top()), number);
    painter->restore();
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

bool HandoverReportPdf::build(const HandoverReport &report, QTextDocument *document, const Progress &progress)
{
    RowCount count(report, progress);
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
        if (!table(&cursor, report.deviceColumns(), rows, &count))
            return false;
    }
    if (report.compared) {
        paragraph(&cursor, tr("Not found: devices of the last visit"), heading, 12);
        if (report.missing.isEmpty()) {
            paragraph(&cursor, tr("Every device of the last visit answered."), normal);
        } else {
            QVector<QStringList> rows;
            for (const HandoverReport::Device &device : report.missing)
                rows.append(HandoverReport::missingCells(device));
            if (!table(&cursor, HandoverReport::missingColumns(), rows, &count))
                return false;
        }
    }
    if (!report.refused.isEmpty()) {
        paragraph(&cursor, tr("Plan lines refused"), heading, 12);
        QVector<QStringList> rows;
        for (const HandoverReport::Refusal &refusal : report.refused)
            rows.append(HandoverReport::refusedCells(refusal));
        if (!table(&cursor, HandoverReport::refusedColumns(), rows, &count))
            return false;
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
    return true;
}

QByteArray HandoverReportPdf::pdf(const HandoverReport &report, const QLocale &locale, const Progress &progress)
{
    const auto go = [&progress](Step step, int done, int total) { return !progress || progress(step, done, total); };
    // Laid out without a paint device nor a page size, the document costs
    // no layout until both are set; then one.
    QTextDocument document;
    if (!build(report, &document, progress))
        return QByteArray();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(tr("Handover report: %1").arg(report.title()));
    writer.setCreator(QStringLiteral("Skerrow"));
    // The devices' table is wide: the page lies on its side. The margins
    // are those QTextDocument::print gives a device that has none: 2 mm of
    // the writer's, and 2 cm of the document's all round, where the page
    // numbers go. Printed here page by page, so that each page is a step
    // that a stop can come between.
    writer.setPageLayout(QPageLayout(QPageSize(pageSizeFor(locale)), QPageLayout::Landscape, QMarginsF(2, 2, 2, 2),
                                     QPageLayout::Millimeter));
    QPainter painter(&writer);
    if (!painter.isActive())
        return QByteArray();
    const QPointF sourceDpi = documentDpi();
    const int horizontalMargin = int((2 / 2.54) * sourceDpi.x());
    const int verticalMargin = int((2 / 2.54) * sourceDpi.y());
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.setLeftMargin(horizontalMargin);
    root.setRightMargin(horizontalMargin);
    root.setTopMargin(verticalMargin);
    root.setBottomMargin(verticalMargin);
    document.rootFrame()->setFrameFormat(root);
    document.documentLayout()->setPaintDevice(&writer);
    const QRectF body(0, 0, writer.width(), writer.height());
    const QPointF numberAt(body.width() - horizontalMargin * writer.logicalDpiX() / sourceDpi.x(),
                           body.height() - verticalMargin * writer.logicalDpiY() / sourceDpi.y()
                               + QFontMetrics(document.defaultFont(), &writer).ascent()
                               + 5 * writer.logicalDpiY() / 72.0);
    if (!go(Step::Layout, 0, 0))
        return QByteArray();
    document.setPageSize(body.size());
    const int pages = document.pageCount();
    for (int page = 1; page <= pages; ++page) {
        if (!go(Step::Pages, page - 1, pages))
            return QByteArray();
        if (page > 1)
            writer.newPage();
        drawPage(&painter, document, page, body, numberAt);
    }
    if (!go(Step::Finish, 0, 0))
        return QByteArray();
    painter.end();
    return buffer.data();
}

bool HandoverReportPdf::write(const HandoverReport &report, const QString &path, QString *error, const QLocale &locale)
{
    return SavedFile::write(path, pdf(report, locale), error);
}
