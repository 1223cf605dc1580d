#pragma once

#include <QString>

class HandoverReport;
class QWidget;

// "Save Report...", for the window and Assign Addresses alike: the handover
// report written as PDF, or as HTML when the name chosen ends so.
class ReportSaver
{
public:
    // The file dialog's choice; empty when cancelled.
    static QString chooseFile(QWidget *parent);
    // Writes REPORT to PATH; false with ERROR's reason when it cannot.
    static bool save(const HandoverReport &report, const QString &path, QString *error);
};
