#pragma once

#include <QSharedPointer>
#include <QString>

class DeviceManager;
class HandoverReport;
class Site;

// The handover report files the command line was asked for: the PDF, the
// HTML or both, with the PC's networks and the ranges MANAGER searched.
class ReportFiles
{
public:
    QString pdfPath;
    QString htmlPath;
    // The --site file's, for the report's name and labels; null without one.
    QSharedPointer<const Site> site;

    bool isEmpty() const { return pdfPath.isEmpty() && htmlPath.isEmpty(); }
    // Writes them; false, with each failure said on standard error, when
    // one could not be written.
    bool write(HandoverReport report, const DeviceManager *manager) const;

    // Whether ARGV asks for a PDF, which needs a QGuiApplication (fonts),
    // before the parser can say so.
    static bool pdfRequested(int argc, char **argv);
};
