#pragma once

#include "commissioning/AddressPlan.h"
#include "commissioning/BatchReport.h"
#include "commissioning/ChangeVerifier.h"
#include "engine/AddressCheck.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVector>

#include <functional>

class AddressAssigner;
class DeviceManager;

// Commissioning without a window: the rows of a plan (a plan file's or the
// counting form's), each fixed address checked on the network before it is
// sent, the devices changed one after another through the manager's
// families, verified by a new search and tried again. Assign Addresses shows
// what it does; skerrow --plan prints it.
//
// A fixed address another host answers on is refused, unless the caller
// asks for it to be assigned even so; an address that could not be checked
// is said to be so and is not refused.
class CommissioningRun : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { None, Succeeded, Failed };
    enum class Verification { None, Searching, Verified, NotFound };
    enum class Check { None, Checking, Free, InUse, Untested };

    struct RowState
    {
        Outcome outcome = Outcome::None;
        Verification verification = Verification::None;
        // What the row's status reads: "Ready", the reason it is left alone,
        // or how its change went.
        QString status;
        // The status tells of a refusal or a failure.
        bool failed = false;
        QString verificationText;
        // When the verdict came; invalid before one.
        QDateTime verifiedAt;
        // The record to reach the device by: where the verification search
        // heard it, once it has.
        BaseDeviceInfo reachAt;
        Check check = Check::None;
        // The check's own words, empty before it.
        QString checkText;
        QString answeringMac;
    };

    // Makes the address check; its parent is the run. Tests hand in their
    // own; without one no address is checked.
    using CheckFactory = std::function<AddressCheck *(DeviceManager *manager, QObject *parent)>;

    explicit CommissioningRun(DeviceManager *manager, QObject *parent = nullptr);
    ~CommissioningRun() override;

    void setCheckFactory(CheckFactory factory) { m_checkFactory = std::move(factory); }
    bool hasCheck() const { return bool(m_checkFactory); }
    // How the verification starts its search (the window's own, so that its
    // list shows it too); without one, the manager's.
    void setSearchStarter(std::function<void()> starter) { m_startSearch = std::move(starter); }
    // Assigns a fixed address another host answers on, instead of refusing
    // it; logged for every such row.
    void setAssignEvenIfInUse(bool assign);
    bool assignsEvenIfInUse() const { return m_assignEvenIfInUse; }

    // One search through the manager: found() then holds every record it
    // heard, and searched() follows.
    void search();
    const QList<BaseDeviceInfo> &found() const { return m_found; }

    // The rows to run, as the plan made them. What the check already knows
    // of their addresses applies at once.
    void setRows(const QVector<AddressPlan::Row> &rows);
    // The rows as they stand: a row whose address is in use is refused.
    const QVector<AddressPlan::Row> &rows() const { return m_rows; }
    const RowState &state(int row) const { return m_states.at(row); }
    // The rows to change.
    int changes() const;
    // Every fixed address the check found another host on, for a counting
    // form to pass over.
    QSet<quint32> addressesInUse() const;
    // Rows to change whose fixed address has not been checked yet.
    bool needsCheck() const;

    // Checks the fixed address of every row to change that has not been
    // checked yet, all at once; rowChanged() as each outcome comes in, then
    // checkFinished() (at once when there is nothing to check).
    void check();
    // Changes every row to change, one after another; rowChanged() as each
    // goes, then applyFinished(). A fixed address not yet checked is
    // checked first, and its row left alone if the check refuses it.
    void apply();
    // The rows whose change failed or that were not found at their new
    // address, tried again.
    QVector<int> rowsToRetry() const;
    void retryFailed();
    // Changes those of ROWS that are to change, one after another, as
    // apply() does.
    void applyRows(const QVector<int> &rows);
    // A new search, and each changed row's verdict; verifyFinished() then.
    void verify();
    // Stops before the next device, never in the middle of one; a check
    // running is cut short.
    void cancel();
    bool isChecking() const { return m_check != nullptr; }
    bool isApplying() const;
    bool isVerifying() const;

    // The families whose devices MANAGER can change.
    static QSet<int> changeableFamilies(DeviceManager *manager);

    // Every row with its status and verification, as Save Results... and
    // --report write them.
    QVector<BatchReport::Entry> report() const;

Q_SIGNALS:
    void searched();
    void rowChanged(int row);
    void checkFinished();
    // A search runs: the first change waits for its end.
    void waitingForSearch();
    // ROW's device is being changed now.
    void rowBegan(int row);
    void applyFinished();
    void verifyFinished();

private:
    static QString checkKey(const AddressPlan::Row &row);
    bool needsCheck(const QVector<int> &rows) const;
    // ROW as planned, with what the check knows of its address.
    void derive(int row);
    // The rows still checking take what is known, and the check is over.
    void settleCheckingRows();
    void onChecked(int index, const AddressCheck::Outcome &outcome);
    void endCheck();

    DeviceManager *m_manager;
    CheckFactory m_checkFactory;
    std::function<void()> m_startSearch;
    bool m_assignEvenIfInUse = false;
    QList<BaseDeviceInfo> m_found;
    QVector<QMetaObject::Connection> m_searchConnections;
    QVector<AddressPlan::Row> m_planned;
    QVector<AddressPlan::Row> m_rows;
    QVector<RowState> m_states;
    // What the check found, by address and device: a device may answer on
    // the address it is planned onto itself.
    QHash<QString, AddressCheck::Outcome> m_known;
    AddressCheck *m_check = nullptr;
    QStringList m_checking;
    // Rows to change once the check has ended.
    QVector<int> m_afterCheck;
    bool m_applyAfterCheck = false;
    AddressAssigner *m_assigner = nullptr;
    ChangeVerifier *m_verifier = nullptr;
};
