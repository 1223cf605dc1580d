/*
 * Gathers the records of one search and, when it ends, matches them against the changed devices.
 * start() connects to the manager and sets the search going, onRecord() only collects, and
 * onSearchEnded() disconnects, judges the changes and emits verified() for each before finished().
 * Judging waits for the end, since a later record can still show a device at its new address.
 */
#include "commissioning/ChangeVerifier.h"

#include "commissioning/AddressPlanFile.h"
#include "services/ListExport.h"
#include "engine/DeviceManager.h"
#include "engine/DottedQuad.h"

#include <QDebug>

ChangeVerifier::ChangeVerifier(DeviceManager *manager, QVector<Change> changes, std::function<void()> startSearch,
                               QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_changes(std::move(changes))
    , m_startSearch(std::move(startSearch))
{
}

void ChangeVerifier::start()
{
    if (m_running)
        return;
    m_running = true;
    m_found.clear();
    qDebug() << "Verify addresses: searching for" << m_changes.size() << "changed devices.";
    // Connected before the search starts, so that no record of it is missed;
    // a search it replaces reports no end.
    m_connections = {
        connect(m_manager, &DeviceManager::dataReady, this, &ChangeVerifier::onRecord),
        connect(m_manager, &DeviceManager::searchEnded, this, &ChangeVerifier::onSearchEnded),
    };
    if (m_startSearch)
        m_startSearch();
    else
        m_manager->StartAll();
}

// MAC addresses are compared in normalized form, so "00:1a:2b:3c:4d:5e" equals
// "00-1A-2B-3C-4D-5E". If they are empty or differ, family and serial number decide; the test for
// an empty serial number keeps two devices without one from passing as the same.
bool ChangeVerifier::sameDevice(const BaseDeviceInfo &a, const BaseDeviceInfo &b)
{
    const QString mac = AddressPlanFile::normalizedMac(a.macAddress);
    if (!mac.isEmpty() && mac == AddressPlanFile::normalizedMac(b.macAddress))
        return true;
    return a.deviceType == b.deviceType && !a.serialNumber.isEmpty() && a.serialNumber == b.serialNumber;
}

ChangeVerifier::Verdict ChangeVerifier::judge(const Change &change, const QList<BaseDeviceInfo> &found)
{
    Verdict verdict;
    verdict.found.deviceType = -1;
    const QString wanted =
        change.assignment.automatic ? QString() : DottedQuad::normalized(change.assignment.ipAddress);
    for (const BaseDeviceInfo &record : found) {
        if (!sameDevice(change.device, record))
            continue;
        const QString address = DottedQuad::normalized(record.ipAddress);
        if (wanted.isEmpty() || address == wanted) {
            verdict.verified = true;
            verdict.found = record;
            verdict.text = tr("Verified at %1").arg(address);
            return verdict;
        }
        // Keeps the first record heard at another address; a deviceType below 0 means that none is
        // held yet.
        if (verdict.found.deviceType < 0)
            verdict.found = record;
    }
    const QString elsewhere = verdict.found.deviceType < 0
        ? QString()
        : tr(" (answers from %1)").arg(DottedQuad::normalized(verdict.found.ipAddress));
    verdict.text = wanted.isEmpty() ? tr("Not found") + elsewhere : tr("Not found at %1").arg(wanted) + elsewhere;
    return verdict;
}

void ChangeVerifier::onRecord(const BaseDeviceInfo &record)
{
    m_found.append(record);
}

void ChangeVerifier::onSearchEnded()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Cleared before the signals go out, so that a receiver of finished() already sees isRunning()
    // as false.
    m_running = false;
    int count = 0;
    for (const Change &change : qAsConst(m_changes)) {
        const Verdict verdict = judge(change, m_found);
        count += verdict.verified ? 1 : 0;
        qDebug() << "Verify addresses:" << ListExport::familyName(change.device.deviceType) << "S/N"
                 << change.device.serialNumber << verdict.text;
        Q_EMIT verified(change.row, verdict);
    }
    qDebug() << "Verify addresses:" << count << "of" << m_changes.size() << "verified.";
    Q_EMIT finished();
}
