#include "commissioning/PlanMatcher.h"

#include "services/ListExport.h"
#include "engine/DottedQuad.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PlanMatcher", text);
}

using Row = AddressPlan::Row;
using Action = AddressPlan::Action;

// Each device once, in list order: the records of a device heard more than
// once (on two links, or twice in one search) are one device.
QList<BaseDeviceInfo> distinctDevices(const QList<BaseDeviceInfo> &listed)
{
    QList<BaseDeviceInfo> devices;
    QSet<QString> seen;
    for (const BaseDeviceInfo &record : listed) {
        // What AddressPlan::sameDevice compares.
        const QString key = QString::number(record.deviceType) + QLatin1Char('\n') + record.serialNumber
            + QLatin1Char('\n') + record.macAddress;
        if (!seen.contains(key)) {
            seen.insert(key);
            devices.append(record);
        }
    }
    return devices;
}

// The devices by MAC address and by serial number, so that a plan of many
// lines is matched in one pass over it rather than one pass over the list per
// line.
struct DeviceIndex
{
    QHash<QString, QVector<int>> byMac;
    QHash<QString, QVector<int>> bySerial;

    explicit DeviceIndex(const QList<BaseDeviceInfo> &devices)
    {
        for (int i = 0; i < devices.size(); ++i) {
            const QString mac = AddressPlanFile::normalizedMac(devices.at(i).macAddress);
            if (!mac.isEmpty())
                byMac[mac].append(i);
            const QString serial = devices.at(i).serialNumber.trimmed().toCaseFolded();
            if (!serial.isEmpty())
                bySerial[serial].append(i);
        }
    }
};

bool familyFits(const AddressPlanFile::Line &line, const BaseDeviceInfo &device)
{
    return line.family < 0 || line.family == device.deviceType;
}

// The indexes into DEVICES of those LINE names: by MAC address, or when that
// finds none or the line gives none, by serial number.
QVector<int> candidates(const AddressPlanFile::Line &line, const QList<BaseDeviceInfo> &devices,
                        const DeviceIndex &index)
{
    QVector<int> found;
    if (!line.mac.isEmpty()) {
        for (const int i : index.byMac.value(line.mac)) {
            if (familyFits(line, devices.at(i)))
                found.append(i);
        }
    }
    if (found.isEmpty() && !line.serial.isEmpty()) {
        for (const int i : index.bySerial.value(line.serial.toCaseFolded())) {
            if (familyFits(line, devices.at(i)))
                found.append(i);
        }
    }
    return found;
}

QString whatTheLineNames(const AddressPlanFile::Line &line)
{
    QStringList parts;
    if (!line.mac.isEmpty())
        parts.append(tr("the MAC address %1").arg(line.mac));
    if (!line.serial.isEmpty())
        parts.append(tr("the serial number %1").arg(line.serial));
    QString text = parts.join(tr(" or "));
    if (line.family >= 0)
        text += tr(" in the family %1").arg(ListExport::familyName(line.family));
    return text;
}

QString linesText(const QVector<int> &lines)
{
    QStringList numbers;
    for (const int line : lines)
        numbers.append(QString::number(line));
    const QString last = numbers.takeLast();
    return numbers.join(QStringLiteral(", ")) + tr(" and ") + last;
}

void refuse(Row *row, const QString &reason)
{
    row->action = Action::Refused;
    row->reason = reason;
}

} // namespace

QVector<AddressPlan::Row> PlanMatcher::match(const AddressPlanFile &plan, const QList<BaseDeviceInfo> &listed,
                                             const QSet<int> &changeable)
{
    const QList<BaseDeviceInfo> devices = distinctDevices(listed);
    const DeviceIndex index(devices);
    QVector<Row> rows;
    // Per row, the index of its device in DEVICES; -1 for none.
    QVector<int> deviceOf;
    for (const AddressPlanFile::Line &line : plan.lines) {
        Row row;
        row.line = line.line;
        row.device.deviceType = line.family;
        row.device.macAddress = line.mac;
        row.device.serialNumber = line.serial;
        row.assignment.automatic = line.automatic;
        if (!line.automatic && line.error.isEmpty()) {
            row.assignment.ipAddress = DottedQuad::format(line.address);
            row.assignment.subnetMask = DottedQuad::format(line.mask);
            row.assignment.gateway = DottedQuad::format(line.gateway);
        }
        int matched = -1;
        if (!line.error.isEmpty()) {
            refuse(&row, tr("Line %1: %2").arg(line.line).arg(line.error));
        } else {
            const QVector<int> found = candidates(line, devices, index);
            if (found.isEmpty()) {
                refuse(&row, tr("No listed device has %1.").arg(whatTheLineNames(line)));
            } else if (found.size() > 1) {
                QStringList names;
                for (const int i : found)
                    names.append(ListExport::familyName(devices.at(i).deviceType) + QLatin1Char(' ')
                                 + devices.at(i).ipAddress);
                refuse(&row,
                       tr("%1 listed devices have %2 (%3): a \"family\" column would tell them apart.")
                           .arg(found.size())
                           .arg(whatTheLineNames(line), names.join(QStringLiteral(", "))));
            } else {
                matched = found.first();
                row.device = devices.at(matched);
                if (!changeable.contains(row.device.deviceType)) {
                    row.action = Action::NotChangeable;
                    row.reason = tr("Not changeable: this family's devices only answer the search.");
                    matched = -1;
                }
            }
        }
        rows.append(row);
        deviceOf.append(matched);
    }

    // Two lines for one device, and one fixed address for two devices: each
    // line could be the one meant, so every line of such a pair is refused.
    QHash<int, QVector<int>> rowsOfDevice;
    QHash<QString, QVector<int>> rowsOfAddress;
    for (int r = 0; r < rows.size(); ++r) {
        if (deviceOf.at(r) < 0)
            continue;
        rowsOfDevice[deviceOf.at(r)].append(r);
        if (!rows.at(r).assignment.automatic)
            rowsOfAddress[rows.at(r).assignment.ipAddress].append(r);
    }
    const auto lineNumbers = [&rows](const QVector<int> &indexes) {
        QVector<int> lines;
        for (const int r : indexes)
            lines.append(rows.at(r).line);
        return lines;
    };
    for (const QVector<int> &same : qAsConst(rowsOfDevice)) {
        if (same.size() < 2)
            continue;
        const QString reason = tr("Lines %1 plan the same device.").arg(linesText(lineNumbers(same)));
        for (const int r : same)
            refuse(&rows[r], reason);
    }
    for (auto it = rowsOfAddress.cbegin(); it != rowsOfAddress.cend(); ++it) {
        QVector<int> devicesThere;
        for (const int r : it.value()) {
            if (!devicesThere.contains(deviceOf.at(r)))
                devicesThere.append(deviceOf.at(r));
        }
        if (devicesThere.size() < 2)
            continue;
        const QString reason =
            tr("Lines %1 plan %2 for different devices.").arg(linesText(lineNumbers(it.value())), it.key());
        for (const int r : it.value()) {
            if (rows.at(r).action == Action::Change)
                refuse(&rows[r], reason);
        }
    }

    for (int r = 0; r < rows.size(); ++r) {
        Row &row = rows[r];
        if (row.action != Action::Change)
            continue;
        const AddressPlanFile::Line &line = plan.lines.at(r);
        QString reason;
        if (!line.automatic)
            reason = AddressPlan::fixedProblem(line.address, line.mask, line.gateway, row.device, listed);
        if (reason.isEmpty())
            reason = AddressPlan::reachProblem(row.device, listed);
        if (!reason.isEmpty())
            refuse(&row, reason);
    }
    return rows;
}
