#pragma once

#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QObject>

class DeviceManager;

// One search without a window, for scripts: the window's engine (the device
// manager with the four families, the same log), the replies printed when
// the search ends.
class ScanCommand : public QObject
{
    Q_OBJECT

public:
    enum Format { Text, Csv, Json };

    ScanCommand(int seconds, Format format, QObject *parent = nullptr);
    ~ScanCommand() override;

    // The ranges the search probes beyond the PC's own networks, and its pace
    // (see DeviceManager); returns the entries left out, with their reasons.
    QStringList setSearchRanges(const QStringList &ranges);
    void setProbesPerSecond(int probesPerSecond);

    // Starts the search; finished() follows when it has ended and the
    // replies are printed.
    void start();

    // 0 when a device answered, 2 when none did.
    int exitCode() const;

    // The replies as printed: a table for people, CSV, or a JSON array.
    static QByteArray render(const QList<BaseDeviceInfo> &records, Format format);

Q_SIGNALS:
    void finished();

private:
    void finish();

    DeviceManager *m_manager = nullptr;
    QList<BaseDeviceInfo> m_records;
    Format m_format;
    bool m_done = false;
};
