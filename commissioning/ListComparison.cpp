#include "commissioning/ListComparison.h"

#include "services/ListExport.h"

#include <QCoreApplication>
#include <QSet>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ListComparison", text);
}

// What differs between a record and the saved name and firmware, as the
// column says it: "name (was "Hall"), firmware (was 1.07)".
QString changes(const ListComparison::Outcome &outcome)
{
    QStringList parts;
    if (outcome.nameChanged)
        parts.append(tr("name (was \"%1\")").arg(outcome.savedName));
    if (outcome.firmwareChanged)
        parts.append(tr("firmware (was %1)").arg(outcome.savedFirmware));
    return parts.join(QLatin1String(", "));
}

// A saved list holds the texts as files do (no zero padding); a reply's
// texts are compared so.
bool same(const QString &heard, const QString &saved)
{
    return heard == saved || ListExport::fileText(heard) == ListExport::fileText(saved);
}

void noteChanges(ListComparison::Outcome &outcome, const BaseDeviceInfo &record, const QString &savedName,
                 const QString &savedFirmware)
{
    outcome.nameChanged = !same(record.name, savedName);
    outcome.firmwareChanged = !same(record.firmwareVersion, savedFirmware);
    outcome.savedName = outcome.nameChanged ? savedName : QString();
    outcome.savedFirmware = outcome.firmwareChanged ? savedFirmware : QString();
}
} // namespace

ListComparison::ListComparison(const QList<BaseDeviceInfo> &saved)
{
    m_devices.reserve(saved.size());
    m_byMac.reserve(saved.size());
    m_bySerial.reserve(saved.size());
    for (const BaseDeviceInfo &row : saved) {
        const QString mac = normalisedMac(row.macAddress);
        const bool serial = !ListExport::fileText(row.serialNumber).isEmpty();
        if (mac.isEmpty() && !serial)
            continue;
        int device = find(row, mac);
        if (device < 0) {
            device = m_devices.size();
            m_devices.append(Device{row, {}, {}, false});
        }
        Device &entry = m_devices[device];
        if (!entry.addresses.contains(row.ipAddress))
            entry.addresses.append(row.ipAddress);
        entry.rows.append(Device::Row{row.ipAddress, row.name, row.firmwareVersion});
        if (!mac.isEmpty()) {
            entry.hasMac = true;
            m_byMac.insert(mac, device);
        }
        if (serial) {
            const QString key = serialKey(row, row.deviceType);
            if (!m_bySerial.contains(key))
                m_bySerial.insert(key, device);
        }
    }
}

QString ListComparison::serialKey(const BaseDeviceInfo &record, int deviceType)
{
    return QString::number(deviceType) + QLatin1Char(' ') + ListExport::fileText(record.serialNumber);
}

int ListComparison::find(const BaseDeviceInfo &record) const
{
    return find(record, normalisedMac(record.macAddress));
}

int ListComparison::find(const BaseDeviceInfo &record, const QString &mac) const
{
    if (!mac.isEmpty()) {
        const auto found = m_byMac.constFind(mac);
        if (found != m_byMac.cend())
            return found.value();
    }
    if (ListExport::fileText(record.serialNumber).isEmpty())
        return -1;
    // A list saved without its family column names serial numbers alone.
    for (const int family : {record.deviceType, -1}) {
        const auto found = m_bySerial.constFind(serialKey(record, family));
        if (found == m_bySerial.cend())
            continue;
        // Two MAC addresses that differ are two devices, whatever their
        // serial numbers say.
        if (mac.isEmpty() || !m_devices.at(found.value()).hasMac)
            return found.value();
        return -1;
    }
    return -1;
}

ListComparison::Outcome ListComparison::compare(const BaseDeviceInfo &record) const
{
    Outcome outcome;
    outcome.device = find(record);
    if (outcome.device < 0)
        return outcome;
    const Device &device = m_devices.at(outcome.device);
    const Device::Row *atAddress = nullptr;
    for (const Device::Row &saved : device.rows) {
        if (saved.address != record.ipAddress)
            continue;
        if (same(record.name, saved.name) && same(record.firmwareVersion, saved.firmware)) {
            outcome.kind = AsSaved;
            return outcome;
        }
        if (!atAddress)
            atAddress = &saved;
    }
    if (!atAddress) {
        outcome.kind = Moved;
        outcome.savedAddress = device.addresses.first();
        noteChanges(outcome, record, device.first.name, device.first.firmwareVersion);
        return outcome;
    }
    outcome.kind = Changed;
    noteChanges(outcome, record, atAddress->name, atAddress->firmware);
    return outcome;
}

const BaseDeviceInfo &ListComparison::savedDevice(int device) const
{
    return m_devices.at(device).first;
}

const QStringList &ListComparison::savedAddresses(int device) const
{
    return m_devices.at(device).addresses;
}

QList<ListComparison::Difference> ListComparison::differences(const QList<BaseDeviceInfo> &heard) const
{
    // Per saved device, the outcome that says most in its favour: a reply
    // as saved, else one changed at a saved address, else a move.
    QVector<int> bestOf(m_devices.size(), -1);
    QVector<Outcome> outcomes;
    outcomes.reserve(heard.size());
    // The devices in the order first heard: a saved one by its number, a
    // new one by its first record's, as -2 - index.
    QVector<int> order;
    QSet<QString> newSeen;
    for (int i = 0; i < heard.size(); ++i) {
        const BaseDeviceInfo &record = heard.at(i);
        outcomes.append(compare(record));
        const Outcome &outcome = outcomes.last();
        if (outcome.device < 0) {
            // A new device's repeated replies are one new device.
            QString key = normalisedMac(record.macAddress);
            if (key.isEmpty() && !ListExport::fileText(record.serialNumber).isEmpty())
                key = QLatin1String("serial ") + serialKey(record, record.deviceType);
            if (key.isEmpty())
                key = QLatin1String("address ") + QString::number(record.deviceType) + QLatin1Char(' ')
                    + record.ipAddress + QLatin1Char(' ') + record.name;
            if (!newSeen.contains(key)) {
                newSeen.insert(key);
                order.append(-2 - i);
            }
            continue;
        }
        int &best = bestOf[outcome.device];
        if (best < 0)
            order.append(outcome.device);
        if (best < 0 || outcome.kind > outcomes.at(best).kind)
            best = i;
    }
    QList<Difference> result;
    for (const int entry : qAsConst(order)) {
        const int index = entry < 0 ? -2 - entry : bestOf.at(entry);
        const Outcome &outcome = outcomes.at(index);
        if (outcome.kind != AsSaved)
            result.append(Difference{outcome.kind, heard.at(index), outcome});
    }
    for (int device = 0; device < m_devices.size(); ++device) {
        if (bestOf.at(device) >= 0)
            continue;
        Outcome outcome;
        outcome.kind = Missing;
        outcome.device = device;
        outcome.savedAddress = m_devices.at(device).first.ipAddress;
        result.append(Difference{Missing, m_devices.at(device).first, outcome});
    }
    return result;
}

QString ListComparison::text(const Outcome &outcome)
{
    switch (outcome.kind) {
    case New:
        return tr("New");
    case Moved: {
        const QString changed = changes(outcome);
        const QString moved = tr("Moved from %1").arg(outcome.savedAddress);
        return changed.isEmpty() ? moved : moved + tr("; changed: %1").arg(changed);
    }
    case Changed:
        return tr("Changed: %1").arg(changes(outcome));
    case AsSaved:
        return tr("As saved");
    case Missing:
        break;
    }
    return missingText();
}

QString ListComparison::missingText()
{
    return tr("Not found");
}

QString ListComparison::normalisedMac(const QString &text)
{
    QString digits;
    digits.reserve(12);
    for (const QChar c : ListExport::fileText(text)) {
        if (c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char('.') || c.isSpace())
            continue;
        digits.append(c.toUpper());
    }
    bool hex = digits.size() == 12;
    for (int i = 0; hex && i < digits.size(); ++i)
        hex = (digits.at(i) >= QLatin1Char('0') && digits.at(i) <= QLatin1Char('9'))
            || (digits.at(i) >= QLatin1Char('A') && digits.at(i) <= QLatin1Char('F'));
    if (!hex)
        return ListExport::fileText(text).trimmed().toUpper();
    QString result;
    result.reserve(17);
    for (int i = 0; i < 12; i += 2) {
        if (i > 0)
            result.append(QLatin1Char('-'));
        result.append(digits.mid(i, 2));
    }
    return result;
}

QString ListComparison::deviceName(const BaseDeviceInfo &record)
{
    return record.macAddress.isEmpty() ? ListExport::fileText(record.serialNumber) : normalisedMac(record.macAddress);
}
