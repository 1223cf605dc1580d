#include "ui/ReportSaver.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QProgressBar>
#include <QProgressDialog>

namespace {

// The bar's scale: a thousandth of the work. Measured on reports of 1,000
// and 10,000 devices, putting the rows in takes some 3 % of the time, the
// layout a third (one step, shown as busy) and the pages the rest.
constexpr int Scale = 1000;
constexpr int RowsEnd = 30;
constexpr int PagesStart = 350;
constexpr int PagesEnd = 990;

} // namespace

QString ReportSaver::chooseFile(QWidget *parent)
{
    return QFileDialog::getSaveFileName(parent, tr("Save Report"),
                                        QDir::home().filePath(QStringLiteral("skerrow-report.pdf")),
                                        tr("PDF files (*.pdf);;HTML files (*.html *.htm)"));
}

ReportSaver *ReportSaver::save(const HandoverReport &report, const QString &path, QWidget *parent)
{
    auto *saver = new ReportSaver(path, parent);
    saver->m_writer->start(report, path, QLocale::system());
    return saver;
}

ReportSaver::ReportSaver(const QString &path, QWidget *parent)
    : QObject(parent)
    , m_path(path)
    , m_existed(QFileInfo::exists(path))
    , m_writer(new ReportWriter(this))
{
    setObjectName(QStringLiteral("reportSaver"));
    m_progress = new QProgressDialog(tr("Writing the report..."), tr("Cancel"), 0, Scale, parent);
    m_progress->setObjectName(QStringLiteral("dialogReportProgress"));
    m_progress->setWindowTitle(tr("Save Report"));
    m_progress->setWindowModality(Qt::WindowModal);
    // A small report is written before the dialog would have shown.
    m_progress->setMinimumDuration(400);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    // Only the first value through the dialog, which starts its clock: the
    // dialog's setValue runs the event loop once it is shown, as for work on
    // the window's own thread, and this work is not; so the values go to
    // the bar.
    m_bar = new QProgressBar(m_progress);
    m_bar->setRange(0, Scale);
    m_progress->setBar(m_bar);
    m_progress->setValue(0);
    connect(m_writer, &ReportWriter::progress, this, &ReportSaver::showProgress);
    connect(m_writer, &ReportWriter::finished, this, &ReportSaver::finish);
    connect(m_writer, &ReportWriter::ended, this, &QObject::deleteLater);
    // The dialog hides at once; too late, once the file is being put in
    // place, the outcome follows as it would have.
    connect(m_progress, &QProgressDialog::canceled, m_writer, &ReportWriter::cancel);
}

void ReportSaver::showProgress(HandoverReportPdf::Step step, int done, int total)
{
    using Step = HandoverReportPdf::Step;
    const auto part = [done, total](int from, int to) { return total > 0 ? from + (to - from) * done / total : from; };
    switch (step) {
    case Step::Rows:
        m_progress->setLabelText(tr("Putting the devices in the report: %1 of %2").arg(done).arg(total));
        m_bar->setValue(part(0, RowsEnd));
        break;
    case Step::Layout:
        // One step of Qt's, whose length nothing tells: the bar shows that
        // the work goes on.
        m_progress->setLabelText(tr("Laying out the pages..."));
        m_bar->setRange(0, 0);
        break;
    case Step::Pages:
        m_bar->setRange(0, Scale);
        m_progress->setLabelText(tr("Writing page %1 of %2").arg(done + 1).arg(total));
        m_bar->setValue(part(PagesStart, PagesEnd));
        break;
    case Step::Finish:
        m_bar->setRange(0, Scale);
        m_progress->setLabelText(tr("Finishing the file..."));
        m_bar->setValue(PagesEnd);
        break;
    }
}

void ReportSaver::finish(ReportWriter::Outcome outcome, const QString &error)
{
    const QString path = QDir::toNativeSeparators(m_path);
    QString message;
    switch (outcome) {
    case ReportWriter::Outcome::Saved:
        message = tr("Report saved to %1.").arg(path);
        break;
    case ReportWriter::Outcome::Failed:
        message = tr("The report could not be saved to %1: %2").arg(path, error);
        break;
    case ReportWriter::Outcome::Cancelled:
        message = m_existed ? tr("Saving the report was cancelled: %1 is as it was.").arg(path)
                            : tr("Saving the report was cancelled: nothing was written to %1.").arg(path);
        break;
    }
    m_progress->close();
    m_progress->deleteLater();
    Q_EMIT finished(outcome, message);
}
