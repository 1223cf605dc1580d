#include "commissioning/ReportWriter.h"

#include "commissioning/HandoverReport.h"
#include "commissioning/HandoverReportHtml.h"
#include "services/SavedFile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace {

ReportWriter::StepHook stepHook;

} // namespace

// What the window and the writing thread both touch: whether the report is
// still wanted. A cancel and the step that puts the file in place each
// claim it from Running, so exactly one of them wins.
struct ReportWriter::Job
{
    enum State { Running, Committing, Cancelled };
    QAtomicInt state{Running};
};

ReportWriter::ReportWriter(QObject *parent)
    : QObject(parent)
{
}

ReportWriter::~ReportWriter()
{
    if (!m_thread)
        return;
    cancel();
    m_thread->wait();
    delete m_thread;
}

bool ReportWriter::isHtml(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
}

void ReportWriter::setStepHook(StepHook hook)
{
    stepHook = std::move(hook);
}

bool ReportWriter::start(const HandoverReport &report, const QString &path, const QLocale &locale)
{
    if (m_thread)
        return false;
    auto job = std::make_shared<Job>();
    m_job = job;
    // Everything the thread reads is captured here, in the window's thread:
    // the report's copy, the hook's.
    m_thread = QThread::create([this, job, hook = stepHook, report, path, locale] {
        using Step = HandoverReportPdf::Step;
        const auto step = [this, &job, &hook](Step what, int done, int total) {
            if (hook)
                hook(what, done, total);
            if (job->state.loadAcquire() != Job::Running)
                return false;
            QMetaObject::invokeMethod(
                this,
                [this, job, what, done, total] {
                    // A step taken before a cancel, told after it, is not.
                    if (job == m_job && job->state.loadAcquire() != Job::Cancelled)
                        Q_EMIT progress(what, done, total);
                },
                Qt::QueuedConnection);
            return true;
        };
        QByteArray bytes;
        if (isHtml(path)) {
            if (step(Step::Finish, 0, 0))
                bytes = HandoverReportHtml::html(report);
        } else {
            bytes = HandoverReportPdf::pdf(report, locale, step);
        }
        // A cancel that has come meanwhile has been told already.
        if (!job->state.testAndSetOrdered(Job::Running, Job::Committing))
            return;
        QString error;
        bool saved = false;
        if (bytes.isEmpty())
            error = QCoreApplication::translate("ReportWriter", "The PDF writer could not start.");
        else
            saved = SavedFile::write(path, bytes, &error);
        QMetaObject::invokeMethod(
            this, [this, saved, error] { Q_EMIT finished(saved ? Outcome::Saved : Outcome::Failed, error); },
            Qt::QueuedConnection);
    });
    connect(m_thread, &QThread::finished, this, &ReportWriter::end);
    m_thread->start();
    return true;
}

bool ReportWriter::cancel()
{
    if (!m_job || !m_job->state.testAndSetOrdered(Job::Running, Job::Cancelled))
        return false;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(Outcome::Cancelled, QString()); }, Qt::QueuedConnection);
    return true;
}

bool ReportWriter::isBusy() const
{
    return m_thread != nullptr;
}

void ReportWriter::end()
{
    // Emitted by the thread as it ends: the wait is for its last moments.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_job.reset();
    Q_EMIT ended();
}
