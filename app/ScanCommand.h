#pragma once

#include "app/ReportFiles.h"
#include "commissioning/ReservationExport.h"
#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

class ListComparison;
class Site;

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
    void setSweepRounds(int rounds);
    // Compares the replies with a list saved earlier: the text format then
    // prints the differences, one device a line, and CSV and JSON mark
    // each device, the saved ones not heard after the others.
    void setComparison(const QSharedPointer<const ListComparison> &comparison, const QString &name);
    // Writes the handover report of the search as well, when it has ended.
    void setReportFiles(const ReportFiles &files) { m_reportFiles = files; }

    // When the search ends, also writes the devices that answered and have a
    // MAC address as DHCP reservations to PATH; a file that cannot be
    // written makes the exit status 1.
    void setReservations(ReservationExport::Format format, const QString &path);

    // Shows each device's label and note from SITE in CSV and JSON.
    void setSite(const QSharedPointer<const Site> &site);

    // Every reply of the search, in the order heard.
    const QList<BaseDeviceInfo> &records() const { return m_records; }

    // Starts the search; finished() follows when it has ended and the
    // replies are printed.
    void start();

    // 1 when a report or the reservations could not be written; 3 when a
    // device of the compared list did not answer; else 0 when a device
    // answered, 2 when none did.
    int exitCode() const;
    static constexpr int MissingExitCode = 3;

    // The replies as printed: a table for people, CSV, or a JSON array.
    static QByteArray render(const QList<BaseDeviceInfo> &records, Format format, const Site *site = nullptr);
    // The replies against COMPARISON: in the text format one line per
    // device that is not as saved ("new", "moved", "changed", "missing").
    static QByteArray render(const QList<BaseDeviceInfo> &records, Format format, const ListComparison &comparison,
                             const Site *site = nullptr);

    // TEXT harmless to a terminal: control and format characters replaced.
    static QString printable(const QString &text);

    // Writes LIST to PATH, each reservation left out and then the count said
    // on standard error; false, said too, when the file cannot be written.
    // --plan writes its reservations the same way.
    static bool writeReservations(const ReservationList &list, ReservationExport::Format format, const QString &path);

Q_SIGNALS:
    void finished();

private:
    void finish();

    DeviceManager *m_manager = nullptr;
    QList<BaseDeviceInfo> m_records;
    QSharedPointer<const ListComparison> m_comparison;
    QString m_comparisonName;
    QSharedPointer<const Site> m_site;
    bool m_missing = false;
    ReportFiles m_reportFiles;
    bool m_reportFailed = false;
    Format m_format;
    bool m_done = false;
    ReservationExport::Format m_reservationsFormat = ReservationExport::Dnsmasq;
    QString m_reservationsPath;
    bool m_reservationsFailed = false;
};
