#pragma once

#include "commissioning/HandoverReportPdf.h"
#include "commissioning/ReportWriter.h"

#include <QObject>
#include <QString>

class HandoverReport;
class QProgressBar;
class QProgressDialog;
class QWidget;

// "Save Report...", for the window and Assign Addresses alike: the handover
// report written as PDF, or as HTML when the name chosen ends so, by a
// ReportWriter in a thread of its own, with a progress dialog over the
// window and its Cancel. The window goes on meanwhile.
class ReportSaver : public QObject
{
    Q_OBJECT

public:
    // The file dialog's choice; empty when cancelled.
    static QString chooseFile(QWidget *parent);
    // Starts writing REPORT, copied, to PATH, the progress shown over PARENT.
    // The saver is PARENT's child, and deletes itself once its thread has
    // ended; deleted with PARENT, it cancels the writing.
    static ReportSaver *save(const HandoverReport &report, const QString &path, QWidget *parent);

Q_SIGNALS:
    // Once: MESSAGE says what came of it in a sentence ("Report saved to
    // ...", the reason it could not be, or that it was cancelled and what
    // is left).
    void finished(ReportWriter::Outcome outcome, const QString &message);

private:
    ReportSaver(const QString &path, QWidget *parent);
    void showProgress(HandoverReportPdf::Step step, int done, int total);
    void finish(ReportWriter::Outcome outcome, const QString &error);

    QString m_path;
    // Whether a file was there before: a cancel leaves it, or none.
    bool m_existed = false;
    ReportWriter *m_writer = nullptr;
    QProgressDialog *m_progress = nullptr;
    QProgressBar *m_bar = nullptr;
};
