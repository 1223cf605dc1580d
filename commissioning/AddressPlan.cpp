/*
 * Turns a selection of devices and a form into rows, each with a new address or a reason against
 * it. make() walks the selection in order, sorts out unchangeable families and repeated devices,
 * then counts up fixed addresses and puts them through fixedProblem() and reachProblem(). Those
 * two look for conflicts in the listed records through otherAt(), which relies on sameDevice() to
 * leave out the device itself. Nothing is kept between calls.
 */
#include "commissioning/AddressPlan.h"

#include "engine/DottedQuad.h"
#include "engine/FixedAddressCheck.h"
#include "model/DeviceTypes.h"

#include <QCoreApplication>
#include <QHash>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AddressPlan", text);
}

// What tells one device from another: a Torvane device takes its command by
// serial number, an OstrelDevs device is known by its MAC address.
QString deviceKey(const BaseDeviceInfo &device)
{
    const QString family = QString::number(device.deviceType);
    if (device.deviceType == Torvane)
        return family + QLatin1Char('/') + device.serialNumber;
    // The address is part of this key: one MAC listed at two addresses gives two keys and so two
    // rows, while a Torvane serial number gives one key wherever it was seen.
    const QString mac = device.macAddress.isEmpty() ? device.serialNumber : device.macAddress;
    return family + QLatin1Char('/') + mac + QLatin1Char('/') + device.ipAddress;
}

// A listed device other than DEVICE that answers from ADDRESS, if any.
const BaseDeviceInfo *otherAt(const QString &address, const BaseDeviceInfo &device, const QList<BaseDeviceInfo> &listed)
{
    // Addresses are compared as text, so ADDRESS must already be in normalized form. The result
    // points into LISTED and is valid no longer than its records.
    for (const BaseDeviceInfo &record : listed) {
        if (DottedQuad::normalized(record.ipAddress) == address && !AddressPlan::sameDevice(record, device))
            return &record;
    }
    return nullptr;
}

} // namespace

bool AddressPlan::sameDevice(const BaseDeviceInfo &a, const BaseDeviceInfo &b)
{
    // The IP address plays no part, so a device listed at two addresses is not in conflict with
    // itself.
    return a.deviceType == b.deviceType && a.serialNumber == b.serialNumber && a.macAddress == b.macAddress;
}

QString AddressPlan::describe(const BaseDeviceInfo &device)
{
    QString text = device.name.isEmpty() ? tr("a device") : device.name;
    if (!device.serialNumber.isEmpty())
        text += tr(", serial number %1").arg(device.serialNumber);
    return text;
}

QString AddressPlan::fixedProblem(quint32 address, quint32 mask, quint32 gateway, const BaseDeviceInfo &device,
                                  const QList<BaseDeviceInfo> &listed)
{
    const QString text = DottedQuad::format(address);
    // The first check to fail gives the reason, and the listed records are looked at last. They
    // hold present addresses: one that another selected device is about to leave still counts as
    // taken.
    QString problem = FixedAddressCheck::addressProblem(address, mask);
    if (problem.isEmpty())
        problem = FixedAddressCheck::gatewayProblem(gateway, address, mask);
    if (problem.isEmpty() && address == gateway)
        problem = tr("%1 is the gateway's address.").arg(text);
    if (!problem.isEmpty())
        return problem;
    if (const BaseDeviceInfo *other = otherAt(text, device, listed))
        return tr("Another listed device already answers from %1 (%2).").arg(text, describe(*other));
    return QString();
}

QString AddressPlan::reachProblem(const BaseDeviceInfo &device, const QList<BaseDeviceInfo> &listed)
{
    // The settings go over TCP to the device's address: with another
    // device there, they could reach that one instead.
    if (device.deviceType != OstrelDevs)
        return QString();
    const QString address = DottedQuad::normalized(device.ipAddress);
    if (const BaseDeviceInfo *other = otherAt(address, device, listed))
        return tr("Another device also answers from %1 (%2): the settings could reach either.")
            .arg(address, describe(*other));
    return QString();
}

QVector<AddressPlan::Row> AddressPlan::make(const QList<BaseDeviceInfo> &selected, const QList<BaseDeviceInfo> &listed,
                                            const Form &form, const QSet<int> &changeable)
{
    QVector<Row> rows;
    rows.reserve(selected.size());
    QHash<QString, int> firstRowOf;
    // Every device to change takes the next address, whether or not it can
    // have it, so that each keeps its place in the count.
    quint64 next = form.first;
    for (const BaseDeviceInfo &device : selected) {
        Row row;
        row.device = device;
        if (!changeable.contains(device.deviceType)) {
            row.action = Action::NotChangeable;
            row.reason = tr("Not changeable: this family's devices only answer the search.");
            rows.append(row);
            continue;
        }
        const QString key = deviceKey(device);
        if (firstRowOf.contains(key)) {
            row.action = Action::Duplicate;
            row.reason = tr("The same device as row %1, changed there.").arg(firstRowOf.value(key) + 1);
            rows.append(row);
            continue;
        }
        // rows.size() is the index this row is about to take, with unchangeable and duplicate rows
        // counted too; the + 1 above turns it into a row number.
        firstRowOf.insert(key, rows.size());

        row.assignment.automatic = form.automatic;
        if (!form.automatic) {
            while (next <= 0xFFFFFFFFu && form.skip.contains(static_cast<quint32>(next)))
                ++next;
            const quint32 address = static_cast<quint32>(next);
            row.assignment.ipAddress = DottedQuad::format(address);
            row.assignment.subnetMask = DottedQuad::format(form.mask);
            row.assignment.gateway = DottedQuad::format(form.gateway);
            if (next > 0xFFFFFFFFu)
                row.reason = tr("There is no address past 255.255.255.255.");
            else if ((address & form.mask) != (form.first & form.mask) || address < form.first)
                row.reason =
                    tr("%1 lies past the end of the subnet of the first address.").arg(row.assignment.ipAddress);
            else
                row.reason = fixedProblem(address, form.mask, form.gateway, device, listed);
            ++next;
        }
        if (row.reason.isEmpty())
            row.reason = reachProblem(device, listed);
        // A refused row keeps its assignment, so addressText() can still show the address it was
        // to get.
        if (!row.reason.isEmpty())
            row.action = Action::Refused;
        rows.append(row);
    }
    return rows;
}

QString AddressPlan::addressText(const Row &row)
{
    if (row.action == Action::NotChangeable || row.action == Action::Duplicate)
        return QString();
    return row.assignment.automatic ? tr("Automatic") : row.assignment.ipAddress;
}
