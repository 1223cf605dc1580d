#pragma once

#include "model/AddressAssignment.h"
#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QObject>
#include <QVector>

#include <functional>

class DeviceManager;

// Checks after a batch that the changed devices answer from their new
// addresses: one new search, and at its end each device's verdict. A device
// is the same when it has the same MAC address, or the same serial number
// and family.
class ChangeVerifier : public QObject
{
    Q_OBJECT

public:
    struct Change
    {
        // The caller's number for the device, handed back in verified().
        int row = 0;
        BaseDeviceInfo device;
        AddressAssignment assignment;
    };

    struct Verdict
    {
        bool verified = false;
        // "Verified at 10.1.2.3", "Not found at 10.1.2.3".
        QString text;
        // The record the device answered with in the search, if it was heard
        // at all (at the new address or elsewhere); deviceType -1 when not.
        BaseDeviceInfo found;
    };

    // START_SEARCH begins the search through MANAGER (the window's own, so
    // that its list shows the search too); left empty, MANAGER's StartAll.
    ChangeVerifier(DeviceManager *manager, QVector<Change> changes, std::function<void()> startSearch = {},
                   QObject *parent = nullptr);

    void start();
    bool isRunning() const { return m_running; }

    // CHANGE's verdict from the records one search found.
    static Verdict judge(const Change &change, const QList<BaseDeviceInfo> &found);
    static bool sameDevice(const BaseDeviceInfo &a, const BaseDeviceInfo &b);

Q_SIGNALS:
    void verified(int row, ChangeVerifier::Verdict verdict);
    void finished();

private:
    void onRecord(const BaseDeviceInfo &record);
    void onSearchEnded();

    DeviceManager *m_manager;
    QVector<Change> m_changes;
    std::function<void()> m_startSearch;
    QList<BaseDeviceInfo> m_found;
    QVector<QMetaObject::Connection> m_connections;
    bool m_running = false;
};
