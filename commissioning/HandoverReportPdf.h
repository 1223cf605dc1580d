#pragma once

#include <QByteArray>
#include <QLocale>
#include <QPageSize>
#include <QString>

class HandoverReport;
class QTextDocument;

// The handover report as a PDF, through Qt's own PDF writer: selectable
// text, tables that go on over pages with their header row repeated, on A4
// or Letter as the locale's country uses. The document is built with text
// cursor inserts, never from HTML, so a device's text is only ever text.
// Needs a QGuiApplication (fonts).
class HandoverReportPdf
{
public:
    // Letter in the countries that use it (the United States, Canada,
    // Mexico and a few in the Americas and the Philippines), A4 elsewhere.
    static QPageSize::PageSizeId pageSizeFor(const QLocale &locale);

    // The report laid out in DOCUMENT, which is cleared first.
    static void build(const HandoverReport &report, QTextDocument *document);
    static QByteArray pdf(const HandoverReport &report, const QLocale &locale = QLocale::system());
    // Writes the file at PATH whole or not at all; false with ERROR's reason.
    static bool write(const HandoverReport &report, const QString &path, QString *error,
                      const QLocale &locale = QLocale::system());
};
