/*
 * Works through a list of address changes strictly one at a time. start() waits for a running
 * search to stop or goes straight to beginNext(), which hands one job to its family's controller.
 * The controller's signals come back to onEnded(), which moves m_next on and calls beginNext()
 * again until finish(). A request number ties an outcome to the change in progress, and one timer
 * ends a change that brings none.
 */
#include "commissioning/AddressAssigner.h"

#include "services/ListExport.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"

#include <QDebug>
#include <QTimer>

// Shared between assigners, so that no two changes carry the same number even when they go through
// the same controller. Counting up before use keeps 0 free for "no change".
quint64 AddressAssigner::s_lastRequest = 0;

namespace {

QString newAddressText(const AddressAssignment &assignment)
{
    if (assignment.automatic)
        return QStringLiteral("automatic");
    return QStringLiteral("%1 mask %2 gateway %3").arg(assignment.ipAddress, assignment.subnetMask, assignment.gateway);
}

} // namespace

AddressAssigner::AddressAssigner(DeviceManager *manager, QVector<Job> jobs, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_jobs(std::move(jobs))
    , m_giveUp(new QTimer(this))
{
    m_giveUp->setSingleShot(true);
    m_giveUp->setInterval(GiveUpAfterMs);
    // m_request is read when the timer fires, so the timeout passes onEnded()'s check.
    connect(m_giveUp, &QTimer::timeout, this,
            [this] { onEnded(m_request, false, tr("No outcome within %1 seconds.").arg(GiveUpAfterMs / 1000)); });
}

AddressAssigner::~AddressAssigner()
{
    disconnect(m_waitForSearch);
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

void AddressAssigner::start()
{
    if (m_running)
        return;
    m_running = true;
    // A search's end closes the sockets a Torvane command went out on, and
    // its confirmation with them: the changes begin once the search is over.
    if (m_manager->isSearching()) {
        qDebug() << "Assign addresses: waiting for the search to end.";
        m_waitForSearch = connect(m_manager, &DeviceManager::stopAll, this, [this] {
            disconnect(m_waitForSearch);
            m_waiting = false;
            beginNext();
        });
        // Set before the signal, so that a slot calling cancel() at once takes the waiting branch
        // there and finishes.
        m_waiting = true;
        Q_EMIT waitingForSearch();
        return;
    }
    beginNext();
}

void AddressAssigner::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    qDebug() << "Assign addresses: cancelled, the devices not yet begun are left as they are.";
    // Nothing under way yet: nothing to wait for.
    if (m_waiting) {
        disconnect(m_waitForSearch);
        m_waiting = false;
        finish();
    }
}

bool AddressAssigner::isRunning() const
{
    return m_running;
}

void AddressAssigner::beginNext()
{
    if (m_cancelled || m_next >= m_jobs.size()) {
        finish();
        return;
    }
    const Job &job = m_jobs.at(m_next);
    BaseDeviceController *controller = m_manager->GetDevice(static_cast<DeviceTypes>(job.device.deviceType));
    if (!controller || !controller->canAssignAddress()) {
        ++m_next;
        Q_EMIT ended(job.row, false, tr("This device's settings cannot be changed."));
        beginNext();
        return;
    }
    m_request = ++s_lastRequest;
    m_connections = {
        connect(controller, &BaseDeviceController::assignmentProgress, this, &AddressAssigner::onProgress),
        connect(controller, &BaseDeviceController::assignmentEnded, this, &AddressAssigner::onEnded),
    };
    qDebug() << "Assign addresses: changing" << ListExport::familyName(job.device.deviceType) << "S/N"
             << job.device.serialNumber << "at" << job.device.ipAddress << "to" << newAddressText(job.assignment);
    // Timer, connections and number are in place before assignAddress(), so an outcome emitted
    // inside it is handled like a later one. Progress does not restart the timer: the limit covers
    // the whole change.
    m_giveUp->start();
    Q_EMIT began(job.row);
    controller->assignAddress(m_request, job.device, job.assignment);
}

void AddressAssigner::onProgress(quint64 request, const QString &status)
{
    if (request == m_request && m_request != 0)
        Q_EMIT progress(m_jobs.at(m_next).row, status);
}

void AddressAssigner::onEnded(quint64 request, bool success, const QString &status)
{
    // A change given up on may still report later; its number no longer matches, and the outcome
    // is dropped.
    if (request != m_request || m_request == 0)
        return;
    m_giveUp->stop();
    m_request = 0;
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    const Job &job = m_jobs.at(m_next);
    ++m_next;
    qDebug() << "Assign addresses:" << ListExport::familyName(job.device.deviceType) << "S/N" << job.device.serialNumber
             << "at" << job.device.ipAddress << (success ? "succeeded:" : "failed:") << status;
    Q_EMIT ended(job.row, success, status);
    beginNext();
}

void AddressAssigner::finish()
{
    // Finds jobs left only after a cancel: with five jobs, cancelled during the second, m_next is
    // 2 here and the last three are reported.
    for (; m_next < m_jobs.size(); ++m_next)
        Q_EMIT ended(m_jobs.at(m_next).row, false, tr("Cancelled"));
    m_running = false;
    Q_EMIT finished();
}
