#pragma once

#include "engine/SweepPlan.h"
#include "model/AddressAssignment.h"
#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"
#include "model/ILinkConfig.h"

#include <QObject>
#include <QVector>

#include <functional>

class BaseDeviceWorker;
class DeviceManager;
class QThread;
class QWidget;

// The half of a family that lives in the GUI thread: it owns the worker's
// thread, relays searches to the worker, shows the worker's errors and opens
// the family's settings dialog.
class BaseDeviceController : public QObject
{
    Q_OBJECT

public:
    BaseDeviceController();
    ~BaseDeviceController() override;

    void CreateThread();
    // The manager the controller is registered with (null before): what a
    // settings dialog's address check sends the families' probes through.
    void setManager(DeviceManager *manager) { m_manager = manager; }
    DeviceManager *manager() const { return m_manager; }
    // Calls DONE in this thread once the worker has handled everything asked
    // of it before (a stop included), after whatever it sent back meanwhile:
    // each way, queued calls keep their order.
    void afterWorker(std::function<void()> done);

    virtual DeviceTypes DeviceType() const = 0;
    virtual void ShowDialog(QWidget *parent, BaseDeviceInfo info) = 0;
    // Whether assignAddress can change this family's devices.
    virtual bool canAssignAddress() const;
    // Gives DEVICE new network settings exactly as the family's settings
    // dialog would, but without any dialog or message box: for a batch of
    // devices. Progress comes back as assignmentProgress, the outcome as
    // exactly one assignmentEnded, both with REQUEST (not 0).
    virtual void assignAddress(quint64 request, const BaseDeviceInfo &device, const AddressAssignment &assignment);

Q_SIGNALS:
    void start(quint64 search, SweepPlanPtr sweep);
    void stop();
    void sendConfigToWorker(ConfigPtr config);
    // A decoded reply, with the number of the search its worker was running.
    void dataReady(BaseDeviceInfo info, quint64 search);
    // The worker has probed every address of range RANGE (see
    // BaseDeviceWorker::rangeSwept).
    void rangeSwept(quint64 search, int range, qint64 firstMs, qint64 lastMs, int rounds);
    // Every decoded reply, whatever search it came in: what the address
    // check reads the answers to probeAddresses from.
    void heard(BaseDeviceInfo info);
    // Relayed to the worker's probeAddresses.
    void probeAddresses(QVector<quint32> addresses, QVector<quint32> sources);
    void assignmentProgress(quint64 request, QString status);
    void assignmentEnded(quint64 request, bool success, QString status);

public Q_SLOTS:
    virtual void SettingsApplied(QString msg) = 0;
    void ErrorOccurred(QString message);

protected:
    // The box a family opens when a device took new settings. TEXT is shown in
    // bold with %1 replaced by DETAIL, which comes from the network and is
    // shown literally.
    void showSettingsApplied(const QString &title, const QString &text, const QString &detail,
                             const QString &informativeText);

    BaseDeviceWorker *m_worker = nullptr;
    QThread *m_thread = nullptr;

private:
    DeviceManager *m_manager = nullptr;

    void relayRecords(const QVector<BaseDeviceInfo> &records, quint64 search);
};
