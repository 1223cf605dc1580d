#pragma once

#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"

#include <QList>
#include <QObject>

class BaseDeviceController;
class QTimer;
class QWidget;

// Registry of the family controllers and driver of a search: every search
// lasts its duration (8000 ms in the program) after the latest StartAll.
class DeviceManager : public QObject
{
    Q_OBJECT

public:
    explicit DeviceManager(QObject *parent = nullptr, int searchDurationMs = SearchDurationMs);
    ~DeviceManager() override;

    void AddDevice(BaseDeviceController *controller);
    void StartAll();
    void StopAll();
    BaseDeviceController *GetDevice(DeviceTypes type);
    void SetupDev(QWidget *parent, BaseDeviceInfo info);

    static constexpr int SearchDurationMs = 8000;
    int searchDuration() const;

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
    int m_searchDurationMs;
    // Counts StartAll calls: the end of a search that another has replaced
    // is not reported.
    quint64 m_search = 0;
};
