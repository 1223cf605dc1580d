#pragma once

#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"
#include "model/ILinkConfig.h"

#include <QObject>

class BaseDeviceWorker;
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

    virtual DeviceTypes DeviceType() const = 0;
    virtual void ShowDialog(QWidget *parent, BaseDeviceInfo info) = 0;

Q_SIGNALS:
    void start();
    void stop();
    void sendConfigToWorker(ConfigPtr config);
    void dataReady(BaseDeviceInfo info);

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
};
