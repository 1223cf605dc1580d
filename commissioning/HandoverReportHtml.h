#pragma once

#include <QByteArray>
#include <QString>

class HandoverReport;

// The handover report as one HTML file, its style inside it, to open in any
// browser and print from there. Every text from a device or a file is
// escaped: none is read as markup.
class HandoverReportHtml
{
public:
    static QByteArray html(const HandoverReport &report);
    // Writes the file at PATH whole or not at all; false with ERROR's reason.
    static bool write(const HandoverReport &report, const QString &path, QString *error);
};
