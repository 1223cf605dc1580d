#pragma once

#include "engine/BaseDeviceController.h"

#include <QStringList>

class TestProbeWorker;

// A test-only family's controller: it remembers the settings requests it got.
class TestProbeController : public BaseDeviceController
{
    Q_OBJECT

public:
    // withWorker false: a family whose constructor made no worker.
    explicit TestProbeController(int deviceType, bool withWorker = true);

    DeviceTypes DeviceType() const override;
    void ShowDialog(QWidget *parent, BaseDeviceInfo info) override;

    TestProbeWorker *worker() const;
    QThread *thread() const { return m_thread; }

    int dialogsShown = 0;
    BaseDeviceInfo lastDialogInfo;

Q_SIGNALS:
    // The worker's socketsPrepared, delivered in the GUI thread, where a test
    // may spy on it (a QSignalSpy on the worker would fill its list in the
    // worker thread while the test reads it).
    void socketsPrepared(QStringList sockets);
    // Has the worker report the text as an error from its own thread.
    void raiseError(QString text);

public Q_SLOTS:
    void SettingsApplied(QString msg) override;

private:
    int m_deviceType;
};
