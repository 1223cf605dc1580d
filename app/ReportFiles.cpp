/*
 * Completes a copy of a handover report with the local networks, the site and the searched ranges,
 * then writes it as PDF, HTML or both; a separate check scans the raw arguments for the PDF
 * option.
 */
#include "app/ReportFiles.h"

#include "commissioning/HandoverReport.h"
#include "commissioning/HandoverReportHtml.h"
#include "commissioning/HandoverReportPdf.h"
#include "commissioning/Site.h"
#include "engine/DeviceManager.h"

#include <QDir>

#include <cstdio>
#include <cstring>

bool ReportFiles::write(HandoverReport report, const DeviceManager *manager) const
{
    report.setLocalNetworks();
    if (site)
        report.setSite(*site);
    for (const DeviceManager::RangeOutcome &range : manager->rangeOutcomes())
        report.ranges.append(range.describe());
    bool ok = true;
    QString error;
    // A failed PDF does not stop the HTML: both are tried, and either failure makes the result
    // false.
    if (!pdfPath.isEmpty() && !HandoverReportPdf::write(report, pdfPath, &error)) {
        std::fprintf(stderr, "--report-pdf %s: %s\n", qPrintable(QDir::toNativeSeparators(pdfPath)), qPrintable(error));
        ok = false;
    }
    if (!htmlPath.isEmpty() && !HandoverReportHtml::write(report, htmlPath, &error)) {
        std::fprintf(stderr, "--report-html %s: %s\n", qPrintable(QDir::toNativeSeparators(htmlPath)),
                     qPrintable(error));
        ok = false;
    }
    return ok;
}

bool ReportFiles::pdfRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // Index 12 follows the matched text: "--report-pdf" and "--report-pdf=a.pdf" count,
        // "--report-pdfx" does not.
        if (std::strncmp(argv[i], "--report-pdf", 12) == 0 && (argv[i][12] == '\0' || argv[i][12] == '='))
            return true;
    }
    return false;
}
