#include "engine/BaseDeviceController.h"

#include "engine/BaseDeviceWorker.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

BaseDeviceController::BaseDeviceController()
{
    // Queued delivery looks these names up when a worker first emits.
    qRegisterMetaType<BaseDeviceInfo>("BaseDeviceInfo");
    qRegisterMetaType<ConfigPtr>("ConfigPtr");
    qRegisterMetaType<QVector<BaseDeviceInfo>>("QVector<BaseDeviceInfo>");
    qRegisterMetaType<AddressAssignment>("AddressAssignment");
    qRegisterMetaType<SweepPlanPtr>("SweepPlanPtr");
    qRegisterMetaType<QVector<quint32>>("QVector<quint32>");
}

BaseDeviceController::~BaseDeviceController()
{
    if (m_thread) {
        // The worker is destroyed in its own thread before wait() returns.
        m_thread->quit();
        m_thread->wait();
    } else {
        // A worker that never got a thread still lives here.
        delete m_worker;
    }
}

void BaseDeviceController::CreateThread()
{
    if (!m_worker)
        return;
    m_thread = new QThread(this);
    m_worker->moveToThread(m_thread);

    connect(this, &BaseDeviceController::start, m_worker, &BaseDeviceWorker::beginSearch);
    connect(this, &BaseDeviceController::stop, m_worker, &BaseDeviceWorker::Stop);
    connect(this, &BaseDeviceController::probeAddresses, m_worker, &BaseDeviceWorker::probeAddresses);
    // The worker hands its records over in batches; each still leaves here
    // as one dataReady of its own.
    connect(m_worker, &BaseDeviceWorker::recordsReady, this, &BaseDeviceController::relayRecords);
    connect(m_worker, &BaseDeviceWorker::rangeSwept, this, &BaseDeviceController::rangeSwept);
    connect(m_worker, &BaseDeviceWorker::errorOccurred, this, &BaseDeviceController::ErrorOccurred);
    connect(m_worker, &BaseDeviceWorker::settingsApplied, this, &BaseDeviceController::SettingsApplied);
    connect(this, &BaseDeviceController::sendConfigToWorker, m_worker, &BaseDeviceWorker::SetNewParams);
    connect(m_worker, &BaseDeviceWorker::requestProgress, this, &BaseDeviceController::assignmentProgress);
    connect(m_worker, &BaseDeviceWorker::requestEnded, this, &BaseDeviceController::assignmentEnded);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);

    m_thread->start(QThread::InheritPriority);
}

void BaseDeviceController::afterWorker(std::function<void()> done)
{
    if (!m_thread) {
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [this, done = std::move(done)] { QMetaObject::invokeMethod(this, done, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

bool BaseDeviceController::canAssignAddress() const
{
    return false;
}

void BaseDeviceController::assignAddress(quint64 request, const BaseDeviceInfo &, const AddressAssignment &)
{
    // Later, as a worker's outcome would be: the caller may not expect it
    // before this call returns.
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            Q_EMIT assignmentEnded(request, false, QStringLiteral("This device's settings cannot be changed."));
        },
        Qt::QueuedConnection);
}

void BaseDeviceController::relayRecords(const QVector<BaseDeviceInfo> &records, quint64 search)
{
    for (const BaseDeviceInfo &info : records) {
        Q_EMIT heard(info);
        Q_EMIT dataReady(info, search);
    }
}

void BaseDeviceController::ErrorOccurred(QString message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    // The text can come from a device: show it literally, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void BaseDeviceController::showSettingsApplied(const QString &title, const QString &text, const QString &detail,
                                               const QString &informativeText)
{
    auto *box = new QMessageBox(QApplication::activeWindow());
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(text.arg(detail.toHtmlEscaped())));
    box->setInformativeText(informativeText);
    box->setStandardButtons(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
