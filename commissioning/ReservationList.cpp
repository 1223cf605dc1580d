/*
 * Builds the reservations from heard devices or from the rows of an address plan. Both ways check
 * one entry at a time, note in leftOut why one is unusable, and pass the rest to add(), which
 * alone appends to the list and its two look-up tables. Earlier entries win over later ones, so
 * the order of the input decides which of two rivals is kept.
 */
#include "commissioning/ReservationList.h"

#include "commissioning/AddressPlanFile.h"
#include "services/ListExport.h"
#include "engine/DottedQuad.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ReservationList", text);
}

// The shift is made in 64 bits and cut to the lower 32: 24 gives 0xFFFFFF00, that is
// 255.255.255.0. Zero or a negative length gives 0.
quint32 maskOf(int prefixLength)
{
    return prefixLength <= 0 ? 0 : quint32(0xFFFFFFFFull << (32 - prefixLength));
}

// A device as a left-out line names it.
QString named(const QString &address, const BaseDeviceInfo &device)
{
    return QStringLiteral("%1 (%2 \"%3\")")
        .arg(address, ListExport::familyName(device.deviceType), ListExport::fileText(device.name));
}
} // namespace

// Trimmed so that a device without a serial number leaves no space after its family name.
QString ReservationList::describe(const BaseDeviceInfo &device)
{
    return QStringLiteral("%1 %2").arg(ListExport::familyName(device.deviceType), device.serialNumber).trimmed();
}

// Keeps a reservation only if both its MAC address and its address are new to the list. The MAC
// address is checked first, so a repeat of the same device is dropped silently before its address
// could be reported as taken.
void ReservationList::add(const Reservation &reservation, const QString &who)
{
    const auto sameMac = m_byMac.constFind(reservation.mac);
    if (sameMac != m_byMac.cend()) {
        const Reservation &earlier = reservations.at(sameMac.value());
        // The same device heard again at its address is no conflict.
        if (earlier.address != reservation.address)
            leftOut.append(tr("%1: its MAC address %2 is reserved for %3 already.")
                               .arg(who, reservation.mac, DottedQuad::format(earlier.address)));
        return;
    }
    const auto sameAddress = m_byAddress.constFind(reservation.address);
    if (sameAddress != m_byAddress.cend()) {
        leftOut.append(
            tr("%1: the address is reserved for %2 already.").arg(who, reservations.at(sameAddress.value()).mac));
        return;
    }
    // The size before the append is the index the new reservation will have, so both tables are
    // filled first. Indexes stay valid as long as nothing is removed or reordered.
    m_byMac.insert(reservation.mac, reservations.size());
    m_byAddress.insert(reservation.address, reservations.size());
    reservations.append(reservation);
}

ReservationList ReservationList::fromRecords(const QList<BaseDeviceInfo> &records,
                                             const QList<LocalNetworks::Network> &networks)
{
    ReservationList list;
    for (const BaseDeviceInfo &record : records) {
        const QString who = named(ListExport::fileText(record.ipAddress), record);
        Reservation reservation;
        reservation.mac = AddressPlanFile::normalizedMac(ListExport::fileText(record.macAddress));
        if (reservation.mac.isEmpty()) {
            list.leftOut.append(tr("%1: no MAC address.").arg(who));
            continue;
        }
        if (!DottedQuad::parse(ListExport::fileText(record.ipAddress), &reservation.address)) {
            list.leftOut.append(tr("%1: no IPv4 address.").arg(who));
            continue;
        }
        // Stays 24 when no network matches. The first match in the order of NETWORKS is taken,
        // even if a later one is narrower.
        int prefix = 24;
        for (const LocalNetworks::Network &network : networks) {
            const quint32 mask = maskOf(network.prefixLength);
            if (network.address.protocol() == QAbstractSocket::IPv4Protocol
                && (network.address.toIPv4Address() & mask) == (reservation.address & mask)) {
                prefix = network.prefixLength;
                break;
            }
        }
        reservation.mask = maskOf(prefix);
        reservation.name = record.name;
        reservation.description = describe(record);
        list.add(reservation, who);
    }
    return list;
}

ReservationList ReservationList::fromPlan(const QVector<AddressPlan::Row> &rows)
{
    ReservationList list;
    for (const AddressPlan::Row &row : rows) {
        // A row of the counting form has no line: its device names it.
        const QString who =
            row.line > 0 ? tr("Line %1").arg(row.line) : named(ListExport::fileText(row.device.ipAddress), row.device);
        // Only rows that change a device are planned addresses; the others are listed with their
        // own reason, or a general one if they have none.
        if (row.action != AddressPlan::Action::Change) {
            // A reason about the line's own values names the line already.
            const QString reason = row.reason.isEmpty() ? tr("not changed.") : row.reason;
            list.leftOut.append(reason.startsWith(who + QLatin1Char(':')) ? reason : tr("%1: %2").arg(who, reason));
            continue;
        }
        // A row that sets the device to automatic addressing has no address to reserve.
        if (row.assignment.automatic) {
            list.leftOut.append(tr("%1: no fixed address planned.").arg(who));
            continue;
        }
        Reservation reservation;
        reservation.mac = AddressPlanFile::normalizedMac(ListExport::fileText(row.device.macAddress));
        if (reservation.mac.isEmpty()) {
            list.leftOut.append(tr("%1: the device has no MAC address.").arg(who));
            continue;
        }
        // Address and mask must both be readable; the mask comes from the plan here, not from the
        // PC's networks as in fromRecords().
        if (!DottedQuad::parse(row.assignment.ipAddress, &reservation.address)
            || !DottedQuad::parse(row.assignment.subnetMask, &reservation.mask)) {
            list.leftOut.append(tr("%1: no fixed address planned.").arg(who));
            continue;
        }
        reservation.name = row.device.name;
        reservation.description = describe(row.device);
        list.add(reservation, who);
    }
    return list;
}
