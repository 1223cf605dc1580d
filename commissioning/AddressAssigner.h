#pragma once

#include "model/AddressAssignment.h"
#include "model/BaseDeviceInfo.h"

#include <QObject>
#include <QVector>

class BaseDeviceController;
class DeviceManager;
class QTimer;

// Changes the network settings of several devices one after another, each
// through its family's controller exactly as the device's own settings
// dialog would, and reports every device's progress and outcome. A device's
// change is never cut short: cancel() only keeps the next one from starting.
class AddressAssigner : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        // The caller's number for the device, handed back in the signals.
        int row = 0;
        BaseDeviceInfo device;
        AddressAssignment assignment;
    };

    // Each family ends a change within seconds; past this the device is
    // given up on, so that a lost outcome cannot hold the rest back.
    static constexpr int GiveUpAfterMs = 30000;

    AddressAssigner(DeviceManager *manager, QVector<Job> jobs, QObject *parent = nullptr);
    ~AddressAssigner() override;

    void start();
    void cancel();
    bool isRunning() const;

Q_SIGNALS:
    // A search runs: the first change waits for its end.
    void waitingForSearch();
    // ROW's device is being changed now.
    void began(int row);
    void progress(int row, QString status);
    void ended(int row, bool success, QString status);
    // The devices not begun because of cancel() follow as ended() first.
    void finished();

private:
    void beginNext();
    void onProgress(quint64 request, const QString &status);
    void onEnded(quint64 request, bool success, const QString &status);
    void finish();

    DeviceManager *m_manager;
    QVector<Job> m_jobs;
    int m_next = 0;
    bool m_running = false;
    bool m_cancelled = false;
    // The change in progress; 0 between changes.
    quint64 m_request = 0;
    QVector<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_waitForSearch;
    bool m_waiting = false;
    QTimer *m_giveUp;
    static quint64 s_lastRequest;
};
