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
// Only the records of the running search go on to dataReady: one decoded
// for a search that has since been stopped or replaced is dropped.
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
    // From StartAll until the search's time is up or StopAll.
    bool isSearching() const;
    // The number of the latest search (0 before the first): what a family's
    // records carry while that search runs.
    quint64 currentSearch() const;

Q_SIGNALS:
    void startAll(quint64 search);
    void stopAll();
    void dataReady(BaseDeviceInfo info);
    void searchEnded();

private Q_SLOTS:
    void onGlobalTimeout();
    void onRecord(const BaseDeviceInfo &info, quint64 search);

private:
    BaseDeviceController *findController(int type) const;
    void stopWorkers();

    QList<BaseDeviceController *> m_devices;
    QTimer *m_globalTimer;
    int m_searchDurationMs;
    // Counts StartAll calls: the end of a search that another has replaced
    // is not reported, and its records are not passed on.
    quint64 m_search = 0;
    // The search whose records are passed on; 0 once it has been stopped, or
    // has ended and its workers have handed over their last records.
    quint64 m_listening = 0;
};
