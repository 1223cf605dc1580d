/*
 * Takes planned rows through address check, change and verification, and keeps what each row
 * shows. The plan stays as handed in; derive() rebuilds a working row and its status from it, the
 * stored check outcomes and the in-use option, so a change of that option can refuse or readmit a
 * row. applyRows() puts a check first when an address in the batch has none, and resumes when the
 * check ends. Check, assigner and verifier report back through signals, and m_states, indexed like
 * the rows, collects the results.
 */
#include "commissioning/CommissioningRun.h"

#include "commissioning/AddressAssigner.h"
#include "services/ListExport.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "engine/DottedQuad.h"

#include <QDebug>

namespace {

using Action = AddressPlan::Action;

// Meant for a planned row: in the working row a refusal has replaced Change, and the test would no
// longer see that the row has a fixed address to check.
bool fixedChange(const AddressPlan::Row &row)
{
    return row.action == Action::Change && !row.assignment.automatic;
}

// The check's own sentence ("10.1.2.3 is in use by another host (MAC
// 00-11-22-33-44-55)"), or one made from what it found.
QString inUseReason(const QString &address, const AddressCheck::Outcome &outcome)
{
    QString text = outcome.text;
    if (text.isEmpty()) {
        text = outcome.answeringMac.isEmpty()
            ? CommissioningRun::tr("%1 is in use by another host").arg(address)
            : CommissioningRun::tr("%1 is in use by another host (MAC %2)").arg(address, outcome.answeringMac);
    }
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

} // namespace

CommissioningRun::CommissioningRun(DeviceManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
}

CommissioningRun::~CommissioningRun()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_searchConnections))
        disconnect(connection);
    // The assigner and the verifier are children, and go with the run; the
    // check too, which must not report into a run half destroyed.
    if (m_check)
        disconnect(m_check, nullptr, this, nullptr);
}

// Needs no new check: the stored outcomes are applied afresh, so a refused row becomes one to
// change, or the other way round. Each row is announced, whether it altered or not.
void CommissioningRun::setAssignEvenIfInUse(bool assign)
{
    if (assign == m_assignEvenIfInUse)
        return;
    m_assignEvenIfInUse = assign;
    qDebug() << "Assign addresses: addresses in use by another host" << (assign ? "assigned even so." : "refused.");
    for (int i = 0; i < m_rows.size(); ++i) {
        derive(i);
        Q_EMIT rowChanged(i);
    }
}

void CommissioningRun::search()
{
    m_found.clear();
    // Drops what an earlier search() left connected if it has not ended; otherwise each record
    // would be added twice and searched() emitted twice.
    for (const QMetaObject::Connection &connection : qAsConst(m_searchConnections))
        disconnect(connection);
    m_searchConnections = {
        connect(m_manager, &DeviceManager::dataReady, this,
                [this](const BaseDeviceInfo &record) { m_found.append(record); }),
        connect(m_manager, &DeviceManager::searchEnded, this,
                [this] {
                    // The connections last for one search, so that a later one through the same
                    // manager, such as the verifier's, adds nothing to m_found.
                    for (const QMetaObject::Connection &connection : qAsConst(m_searchConnections))
                        disconnect(connection);
                    m_searchConnections.clear();
                    Q_EMIT searched();
                }),
    };
    m_manager->StartAll();
}

// Gives every row a fresh state, so earlier outcomes and verdicts are gone, but keeps m_known,
// which spares a second check of the same address for the same device. Emits no rowChanged().
void CommissioningRun::setRows(const QVector<AddressPlan::Row> &rows)
{
    m_planned = rows;
    m_rows = rows;
    m_states = QVector<RowState>(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        m_states[i].reachAt = rows.at(i).device;
        derive(i);
    }
}

QString CommissioningRun::checkKey(const AddressPlan::Row &row)
{
    return DottedQuad::normalized(row.assignment.ipAddress) + QLatin1Char('\n') + QString::number(row.device.deviceType)
        + QLatin1Char('\n') + row.device.macAddress + QLatin1Char('\n') + row.device.serialNumber;
}

// Starts from the planned row each time, so that a refusal made earlier does not stick once its
// ground is gone. It may be repeated freely: the check fields are rebuilt, while outcome,
// verification and reachAt are left alone. Announcing the row is up to the caller.
void CommissioningRun::derive(int i)
{
    AddressPlan::Row row = m_planned.at(i);
    RowState &state = m_states[i];
    state.check = Check::None;
    state.checkText.clear();
    state.answeringMac.clear();
    const QString address = DottedQuad::normalized(row.assignment.ipAddress);
    if (fixedChange(row)) {
        const QString key = checkKey(row);
        // A stored outcome goes before a running check. m_checking keeps the keys of the whole
        // check until it ends, so a key found in both has already been answered.
        if (m_checking.contains(key) && !m_known.contains(key)) {
            state.check = Check::Checking;
        } else if (m_known.contains(key)) {
            const AddressCheck::Outcome outcome = m_known.value(key);
            state.checkText = outcome.text;
            state.answeringMac = outcome.answeringMac;
            switch (outcome.use) {
            case AddressCheck::Use::Free:
                state.check = Check::Free;
                break;
            case AddressCheck::Use::InUse:
                state.check = Check::InUse;
                if (!m_assignEvenIfInUse) {
                    row.action = Action::Refused;
                    row.reason = inUseReason(address, outcome);
                }
                break;
            case AddressCheck::Use::Untested:
                state.check = Check::Untested;
                break;
            }
        }
    }
    // Stored ahead of the return below, so that the working row follows the check and the option
    // even while the status still tells of a change already sent.
    m_rows[i] = row;
    // Once a change has gone out, its outcome is what the row says.
    if (state.outcome != Outcome::None || !state.verificationText.isEmpty())
        return;
    // Only a refusal is marked as failed; a row left alone for another reason shows that reason
    // without the mark.
    state.failed = row.action == Action::Refused;
    if (row.action != Action::Change) {
        state.status = row.reason;
        return;
    }
    switch (state.check) {
    case Check::Checking:
        state.status = tr("Checking whether %1 is free...").arg(address);
        break;
    case Check::InUse:
        // Reached only with the in-use option on, since the row would otherwise have been refused
        // above.
        state.status = tr("Ready, although %1").arg(inUseReason(address, m_known.value(checkKey(row))));
        break;
    case Check::Untested:
        state.status = state.checkText.isEmpty()
            ? tr("Ready (%1 could not be checked)").arg(address)
            : tr("Ready (%1 could not be checked: %2)").arg(address, state.checkText);
        break;
    case Check::None:
    case Check::Free:
        state.status = tr("Ready");
        break;
    }
}

int CommissioningRun::changes() const
{
    int count = 0;
    for (const AddressPlan::Row &row : m_rows)
        count += row.action == Action::Change ? 1 : 0;
    return count;
}

QSet<quint32> CommissioningRun::addressesInUse() const
{
    QSet<quint32> addresses;
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) {
        if (it.value().use == AddressCheck::Use::InUse
            && it.value().address.protocol() == QAbstractSocket::IPv4Protocol)
            addresses.insert(it.value().address.toIPv4Address());
    }
    return addresses;
}

bool CommissioningRun::needsCheck() const
{
    QVector<int> rows;
    for (int i = 0; i < m_planned.size(); ++i)
        rows.append(i);
    return needsCheck(rows);
}

bool CommissioningRun::needsCheck(const QVector<int> &rows) const
{
    // Without a factory nothing counts as unchecked, so applyRows() sends at once instead of
    // waiting for a check that cannot be made.
    if (!m_checkFactory)
        return false;
    for (const int i : rows) {
        if (fixedChange(m_planned.at(i)) && !m_known.contains(checkKey(m_planned.at(i))))
            return true;
    }
    return false;
}

void CommissioningRun::check()
{
    if (m_check)
        return;
    QVector<AddressCheck::Request> requests;
    m_checking.clear();
    if (m_checkFactory) {
        for (const AddressPlan::Row &row : qAsConst(m_planned)) {
            const QString key = checkKey(row);
            if (!fixedChange(row) || m_known.contains(key) || m_checking.contains(key))
                continue;
            // Request and key are added together, so both lists have the same order: onChecked()
            // uses the index of a request to find its key in m_checking.
            requests.append({QHostAddress(DottedQuad::normalized(row.assignment.ipAddress)), row.device});
            m_checking.append(key);
        }
    }
    // A batch put off by applyRows() does not end here: it calls check() only when at least one of
    // its addresses has no outcome, which makes at least one request.
    if (requests.isEmpty()) {
        Q_EMIT checkFinished();
        return;
    }
    qDebug() << "Assign addresses: checking" << requests.size() << "addresses for other hosts.";
    m_check = m_checkFactory(m_manager, this);
    connect(m_check, &AddressCheck::checked, this, &CommissioningRun::onChecked);
    connect(m_check, &AddressCheck::finished, this, &CommissioningRun::endCheck);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_checking.contains(checkKey(m_planned.at(i))) && fixedChange(m_planned.at(i))) {
            derive(i);
            Q_EMIT rowChanged(i);
        }
    }
    // Comes last, so that a check that reports from within start() finds its signals connected and
    // its rows already marked as checking.
    m_check->start(requests);
}

void CommissioningRun::onChecked(int index, const AddressCheck::Outcome &outcome)
{
    if (index < 0 || index >= m_checking.size())
        return;
    const QString key = m_checking.at(index);
    m_known.insert(key, outcome);
    qDebug() << "Assign addresses: check of" << key.section(QLatin1Char('\n'), 0, 0) << ":" << outcome.text;
    // One outcome can settle several rows, when the plan holds the same device and address more
    // than once.
    for (int i = 0; i < m_planned.size(); ++i) {
        if (fixedChange(m_planned.at(i)) && checkKey(m_planned.at(i)) == key) {
            derive(i);
            Q_EMIT rowChanged(i);
        }
    }
}

void CommissioningRun::endCheck()
{
    if (!m_check)
        return;
    disconnect(m_check, nullptr, this, nullptr);
    m_check->deleteLater();
    // Cleared before applyRows() is called below, which returns at once while a check is set. The
    // object itself goes by deleteLater(), because this runs within its own finished() signal.
    m_check = nullptr;
    // An address the check said nothing of was not checked either.
    for (const QString &key : qAsConst(m_checking)) {
        // Without an entry needsCheck() would stay true for this key, and the applyRows() below
        // would begin another check instead of sending the batch.
        if (!m_known.contains(key)) {
            AddressCheck::Outcome outcome;
            outcome.address = QHostAddress(key.section(QLatin1Char('\n'), 0, 0));
            outcome.text = tr("the check gave no outcome");
            m_known.insert(key, outcome);
        }
    }
    m_checking.clear();
    settleCheckingRows();
    if (m_applyAfterCheck) {
        m_applyAfterCheck = false;
        // m_afterCheck holds the row numbers chosen before the check; applyRows() passes over
        // those the check has refused since.
        applyRows(m_afterCheck);
    }
}

// Goes by the action alone. A row whose change has succeeded still has the action Change, so a
// further call sends it again; retryFailed() takes just the rows that need it.
void CommissioningRun::apply()
{
    QVector<int> rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).action == Action::Change)
            rows.append(i);
    }
    applyRows(rows);
}

// A change that was reported as successful counts as well if the verification did not find the
// device at its new address. Rows not sent yet have neither mark and are left out.
QVector<int> CommissioningRun::rowsToRetry() const
{
    QVector<int> rows;
    for (int i = 0; i < m_states.size(); ++i) {
        if (m_states.at(i).outcome == Outcome::Failed || m_states.at(i).verification == Verification::NotFound)
            rows.append(i);
    }
    return rows;
}

void CommissioningRun::retryFailed()
{
    const QVector<int> rows = rowsToRetry();
    qDebug() << "Assign addresses: retrying" << rows.size() << "devices.";
    applyRows(rows);
}

void CommissioningRun::applyRows(const QVector<int> &rows)
{
    // While a batch or a check is running the call has no effect and emits nothing.
    if (isApplying() || m_check)
        return;
    // No fixed address goes out unchecked.
    if (needsCheck(rows)) {
        m_afterCheck = rows;
        m_applyAfterCheck = true;
        check();
        return;
    }
    QVector<AddressAssigner::Job> jobs;
    for (const int i : rows) {
        const AddressPlan::Row &row = m_rows.at(i);
        // Reads the working row, not the planned one, so that a row refused by the check drops out
        // here.
        if (row.action != Action::Change)
            continue;
        RowState &state = m_states[i];
        if (state.check == Check::InUse)
            qDebug() << "Assign addresses: assigning" << row.assignment.ipAddress << "to"
                     << ListExport::familyName(row.device.deviceType) << "S/N" << row.device.serialNumber
                     << "even though it is in use by another host:" << state.checkText << state.answeringMac;
        jobs.append({i, state.reachAt, row.assignment});
        // Wipes the marks of the last attempt, so that the row no longer counts as failed or not
        // found while it waits; reachAt is kept.
        state.outcome = Outcome::None;
        state.verification = Verification::None;
        state.verificationText.clear();
        state.verifiedAt = QDateTime();
        state.status = tr("Waiting");
        state.failed = false;
        Q_EMIT rowChanged(i);
    }
    // Perhaps from within a signal of the last one.
    if (m_assigner)
        m_assigner->deleteLater();
    m_assigner = new AddressAssigner(m_manager, jobs, this);
    connect(m_assigner, &AddressAssigner::began, this, &CommissioningRun::rowBegan);
    connect(m_assigner, &AddressAssigner::progress, this, [this](int row, const QString &status) {
        m_states[row].status = status;
        m_states[row].failed = false;
        Q_EMIT rowChanged(row);
    });
    connect(m_assigner, &AddressAssigner::ended, this, [this](int row, bool success, const QString &status) {
        m_states[row].status = status;
        m_states[row].failed = !success;
        // verify() and rowsToRetry() select rows by this outcome, and from here on derive() leaves
        // the status text alone.
        m_states[row].outcome = success ? Outcome::Succeeded : Outcome::Failed;
        Q_EMIT rowChanged(row);
    });
    connect(m_assigner, &AddressAssigner::waitingForSearch, this, &CommissioningRun::waitingForSearch);
    connect(m_assigner, &AddressAssigner::finished, this, &CommissioningRun::applyFinished);
    m_assigner->start();
}

void CommissioningRun::verify()
{
    if (isVerifying())
        return;
    QVector<ChangeVerifier::Change> changes;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_states.at(i).outcome != Outcome::Succeeded)
            continue;
        // The planned record serves to recognize the device by MAC address or serial number; its
        // old IP address plays no part in the verdict.
        changes.append({i, m_rows.at(i).device, m_rows.at(i).assignment});
        m_states[i].verification = Verification::Searching;
        m_states[i].verificationText = tr("Searching...");
        Q_EMIT rowChanged(i);
    }
    if (changes.isEmpty()) {
        Q_EMIT verifyFinished();
        return;
    }
    // verify() may be called from a slot of verifyFinished(), while the old verifier is still
    // emitting, so it must not be deleted on the spot.
    if (m_verifier)
        m_verifier->deleteLater();
    m_verifier = new ChangeVerifier(m_manager, changes, m_startSearch, this);
    connect(m_verifier, &ChangeVerifier::verified, this, [this](int row, const ChangeVerifier::Verdict &verdict) {
        RowState &state = m_states[row];
        state.verification = verdict.verified ? Verification::Verified : Verification::NotFound;
        // A device heard elsewhere is tried again where it answers.
        if (verdict.found.deviceType >= 0)
            state.reachAt = verdict.found;
        state.verificationText = verdict.text;
        state.verifiedAt = QDateTime::currentDateTime();
        Q_EMIT rowChanged(row);
    });
    connect(m_verifier, &ChangeVerifier::finished, this, &CommissioningRun::verifyFinished);
    m_verifier->start();
}

// Acts on the check and the assigner; a verification under way runs on to its end.
void CommissioningRun::cancel()
{
    if (m_check) {
        m_check->cancel();
        // The addresses not yet checked stay unchecked: nothing is sent to
        // them before they are.
        disconnect(m_check, nullptr, this, nullptr);
        m_check->deleteLater();
        m_check = nullptr;
        // Emptied before the rows are settled, because derive() shows a row as checking as long as
        // its key is listed here without an outcome.
        m_checking.clear();
        settleCheckingRows();
        // A batch that waited for the check ends without a change.
        if (m_applyAfterCheck) {
            m_applyAfterCheck = false;
            Q_EMIT applyFinished();
        }
    }
    if (m_assigner)
        m_assigner->cancel();
}

// The assigner stays after its batch until the next one replaces it, so the pointer alone does not
// tell whether a batch is running.
bool CommissioningRun::isApplying() const
{
    return m_assigner && m_assigner->isRunning();
}

bool CommissioningRun::isVerifying() const
{
    return m_verifier && m_verifier->isRunning();
}

// A family for which the manager gives no controller is left out, like one whose controller cannot
// assign addresses.
QSet<int> CommissioningRun::changeableFamilies(DeviceManager *manager)
{
    QSet<int> families;
    for (const DeviceTypes type : {OldProtocol, NewProtocol, Torvane, OstrelDevs}) {
        BaseDeviceController *controller = manager->GetDevice(type);
        if (controller && controller->canAssignAddress())
            families.insert(type);
    }
    return families;
}

// Takes the working rows, so a refusal by the check appears in the report, with the status and
// verification as they stand at the time of the call.
QVector<BatchReport::Entry> CommissioningRun::report() const
{
    QVector<BatchReport::Entry> entries;
    for (int i = 0; i < m_rows.size(); ++i)
        entries.append({m_rows.at(i), m_states.at(i).status, m_states.at(i).verificationText});
    return entries;
}

// Call it once m_checking is empty. A row without a stored outcome, as after cancel(), then falls
// back to no check and reads "Ready" again. checkFinished() goes out last, when no row is left as
// checking.
void CommissioningRun::settleCheckingRows()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_states.at(i).check == Check::Checking) {
            derive(i);
            Q_EMIT rowChanged(i);
        }
    }
    Q_EMIT checkFinished();
}
