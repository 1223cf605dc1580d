#include "ui/ReportSaver.h"

#include "commissioning/HandoverReportHtml.h"
#include "commissioning/HandoverReportPdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

QString ReportSaver::chooseFile(QWidget *parent)
{
    return QFileDialog::getSaveFileName(
        parent, QCoreApplication::translate("ReportSaver", "Save Report"),
        QDir::home().filePath(QStringLiteral("skerrow-report.pdf")),
        QCoreApplication::translate("ReportSaver", "PDF files (*.pdf);;HTML files (*.html *.htm)"));
}

bool ReportSaver::save(const HandoverReport &report, const QString &path, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return HandoverReportHtml::write(report, path, error);
    // Laid out page by page: a second or two for a thousand devices.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = HandoverReportPdf::write(report, path, error);
    QGuiApplication::restoreOverrideCursor();
    return written;
}
