#pragma once

#include "engine/BaseDeviceController.h"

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

public Q_SLOTS:
    void SettingsApplied(QString msg) override;

private:
    int m_deviceType;
};
