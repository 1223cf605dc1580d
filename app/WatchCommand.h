#pragma once

#include "commissioning/WatchList.h"
#include "model/BaseDeviceInfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

class DeviceManager;
class SiteWatch;

// A site watched without a window, for a site host's service: a search
// every interval through the window's engine, and each event printed as one
// line the moment its search ends, as JSON Lines or as text. It runs until
// stop(), which ends the search under way; the exit status is then 0.
class WatchCommand : public QObject
{
    Q_OBJECT

public:
    enum Format { JsonLines, Text };

    WatchCommand(int seconds, int intervalSeconds, int missedSearches, Format format, QObject *parent = nullptr);
    ~WatchCommand() override;

    QStringList setSearchRanges(const QStringList &ranges);
    void setProbesPerSecond(int probesPerSecond);
    void setSweepRounds(int rounds);
    // Starts from a saved list: its devices known, those not heard gone in
    // time.
    void startFrom(const QList<BaseDeviceInfo> &saved);

    void start();
    // Stops the search under way: NAME says why.
    void stop(const QString &name);

    int exitCode() const { return 0; }

    // One event as one line, its line end included: a JSON object with the
    // fields time, event, family, mac, serial, ip, previous_ip, name,
    // firmware, previous_name and previous_firmware (the previous ones null
    // unless the event is about them), or a line for people, whose device
    // texts cannot end it or move a terminal's cursor.
    static QByteArray line(const WatchList::Event &event, Format format);

Q_SIGNALS:
    void finished();

private:
    void print(const QVector<WatchList::Event> &events);
    void noteFull(int maxDevices);

    DeviceManager *m_manager;
    SiteWatch *m_watch;
    Format m_format;
    bool m_done = false;
};
