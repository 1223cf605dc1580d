#pragma once

#include <QByteArray>
#include <QLocale>
#include <QPageSize>
#include <QString>

#include <functional>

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

    // What a PDF is made of, in order: its tables' rows put in the document,
    // the pages laid out (one step, which cannot be cut short), the pages
    // drawn, and the file finished (its fonts embedded).
    enum class Step { Rows, Layout, Pages, Finish };
    // Told before each step with the steps DONE of TOTAL so far of STEP (0
    // of 0 for Layout and Finish); false stops the PDF there.
    using Progress = std::function<bool(Step step, int done, int total)>;

    // The report laid out in DOCUMENT, which is cleared first; false when
    // PROGRESS stopped it.
    static bool build(const HandoverReport &report, QTextDocument *document, const Progress &progress = {});
    // Empty when PROGRESS stopped it.
    static QByteArray pdf(const HandoverReport &report, const QLocale &locale = QLocale::system(),
                          const Progress &progress = {});
    // Writes the file at PATH whole or not at all; false with ERROR's reason.
    static bool write(const HandoverReport &report, const QString &path, QString *error,
                      const QLocale &locale = QLocale::system());
};
