#pragma once

#include "app/ReportFiles.h"
#include "app/ScanCommand.h"
#include "commissioning/AddressPlanFile.h"
#include "commissioning/CommissioningRun.h"

#include <QObject>
#include <QString>

class DeviceManager;

// An address plan commissioned without a window, for a site's automation:
// one search, the plan matched as the window matches it, every planned fixed
// address checked, and the preview printed, one line per plan line. With
// apply, the accepted devices are then changed one after another as the
// window's Apply does, verified by a new search and tried again, and every
// line's outcome printed. A stop (stop()) comes into effect before the next
// device, never in the middle of one.
class PlanCommand : public QObject
{
    Q_OBJECT

public:
    // Exit statuses besides 0 (every line done) and 2 (no device answered):
    // a line refused, failed or not verified; a report or reservations that
    // could not be written.
    static constexpr int NotAllDoneExitCode = 4;
    static constexpr int ReportExitCode = 1;

    PlanCommand(const AddressPlanFile &plan, int seconds, ScanCommand::Format format, QObject *parent = nullptr);
    ~PlanCommand() override;

    QStringList setSearchRanges(const QStringList &ranges);
    void setProbesPerSecond(int probesPerSecond);
    void setSweepRounds(int rounds);
    // Changes the devices after the preview, and tries those that failed or
    // were not verified RETRIES times more.
    void setApply(bool apply, int retries);
    // Also writes the outcome table as CSV to PATH, as the window's "Save
    // Results..." does.
    void setReportPath(const QString &path) { m_reportPath = path; }
    // Also writes the handover report, as the window's "Save Report..." does.
    void setReportFiles(const ReportFiles &files) { m_reportFiles = files; }
    // Also writes, at the end, the plan's accepted lines that set a fixed
    // address and have a MAC address as DHCP reservations to PATH, as
    // Assign Addresses' "Export Reservations..." does.
    void setReservations(ReservationExport::Format format, const QString &path);
    void setAddressCheck(CommissioningRun::CheckFactory factory);
    // Assigns a fixed address another host answers on instead of refusing
    // the line, as the window's "Assign even if in use".
    void setAssignEvenIfInUse(bool assign);

    void start();
    // Stops before the next step that would change or search: NAME says why.
    void stop(const QString &name);

    int exitCode() const { return m_exitCode; }

    // One plan line as printed: "line 2: ready: Torvane ... -> ...: Ready".
    static QString lineText(const AddressPlan::Row &row, const CommissioningRun::RowState &state, bool applied);
    // The word a line's outcome leads with.
    static QString outcomeWord(const AddressPlan::Row &row, const CommissioningRun::RowState &state, bool applied);

Q_SIGNALS:
    void finished();

private:
    enum class Phase { Idle, Searching, Checking, Applying, Verifying, Done };

    void onSearched();
    void onChecked();
    void onApplied();
    void onVerified();
    void finish();
    QByteArray render() const;
    QVector<BatchReport::Entry> entries() const;

    AddressPlanFile m_plan;
    DeviceManager *m_manager;
    CommissioningRun *m_run;
    ScanCommand::Format m_format;
    bool m_apply = false;
    int m_retries = 1;
    int m_attempt = 0;
    QString m_reportPath;
    ReportFiles m_reportFiles;
    ReservationExport::Format m_reservationsFormat = ReservationExport::Dnsmasq;
    QString m_reservationsPath;
    // Every planned address has been checked: the rows are what the
    // reservations are written from.
    bool m_checked = false;
    Phase m_phase = Phase::Idle;
    bool m_stopping = false;
    bool m_noDevice = false;
    int m_exitCode = 0;
};
