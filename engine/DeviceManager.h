#pragma once

#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"

#include <QList>
#include <QObject>

class BaseDeviceController;
class QTimer;
class QWidget;

// Registry of the family controllers and driver of a search: every search
// lasts 8000 ms after the latest StartAll.
class DeviceManager : public QObject
{
    Q_OBJECT

public:
    explicit DeviceManager(QObject *parent = nullptr);
    ~DeviceManager() override;

    void AddDevice(BaseDeviceController *controller);
    void StartAll();
    void StopAll();
    BaseDeviceController *GetDevice(DeviceTypes type);
    void SetupDev(QWidget *parent, BaseDeviceInfo info);

    static constexpr int SearchDurationMs = 8000;

Q_SIGNALS:
    void startAll();
    void stopAll();
    void dataReady(BaseDeviceInfo info);
    void searchEnded();

private Q_SLOTS:
    void onGlobalTimeout();

private:
    BaseDeviceController *findController(int type) const;

    QList<BaseDeviceController *> m_devices;
    QTimer *m_globalTimer;
};
