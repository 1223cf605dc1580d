#pragma once

#include "commissioning/HandoverReportPdf.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class HandoverReport;
class QThread;

// The handover report written to its file in a thread of its own, so that a
// large one (some 200 pages for 10,000 devices) never holds up the window:
// PDF, or HTML by the file's name. The thread works on a copy of the report
// taken when the writing starts, and shares nothing else with the window. It
// says how far it is as it goes, and a cancel that comes before the file is
// put in place leaves the file that was there (or none): the file is written
// whole through SavedFile once the report is made.
class ReportWriter : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Saved, Failed, Cancelled };

    explicit ReportWriter(QObject *parent = nullptr);
    // A report still being written is cancelled, and its thread waited for:
    // at most the step it is in, which for the layout of a large PDF's pages
    // can be seconds.
    ~ReportWriter() override;

    // Whether PATH names an HTML file (.html, .htm); else a PDF is written.
    static bool isHtml(const QString &path);

    // Starts writing REPORT to PATH, its PDF's page size by LOCALE's
    // country; one report at a time (false while one is being written).
    bool start(const HandoverReport &report, const QString &path, const QLocale &locale = QLocale::system());
    // Stops the writing. True when it came in time: nothing is written,
    // finished(Cancelled) follows and the thread ends after its step. False
    // when nothing is being written or the file is being put in place, its
    // outcome on its way.
    bool cancel();
    // From start() until the thread has ended (after finished()).
    bool isBusy() const;

    // Called in the writing thread before each step of every report (a test
    // slows the writer with it to show that the window goes on meanwhile).
    // Set while no report is being written.
    using StepHook = std::function<void(HandoverReportPdf::Step step, int done, int total)>;
    static void setStepHook(StepHook hook);

Q_SIGNALS:
    // DONE of TOTAL steps of STEP are taken; 0 of 0 while the pages are laid
    // out, which is one step of unknown length.
    void progress(HandoverReportPdf::Step step, int done, int total);
    // Once for each start(); ERROR says why a file could not be written.
    void finished(ReportWriter::Outcome outcome, const QString &error);
    // The thread has ended: the writer may go.
    void ended();

private:
    struct Job;
    void end();

    std::shared_ptr<Job> m_job;
    QThread *m_thread = nullptr;
};
