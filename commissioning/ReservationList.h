#pragma once

#include "commissioning/AddressPlan.h"
#include "engine/LocalNetworks.h"
#include "model/BaseDeviceInfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// The addresses a site's DHCP server should hand out, one per device (MAC
// address): from an address plan, or from the listed devices as they answer
// now. A server refuses two reservations for one MAC address or one address,
// so the first of them is kept and the others are left out with the reason.
class ReservationList
{
public:
    struct Reservation
    {
        // Six upper-case hexadecimal pairs joined by "-".
        QString mac;
        quint32 address = 0;
        quint32 mask = 0;
        // The device's own texts, as it sent them: ReservationExport cleans
        // them for each format.
        QString name;
        QString description;
    };

    QVector<Reservation> reservations;
    // Why a device or a plan line got no reservation, one text each.
    QStringList leftOut;

    // The listed devices that have a MAC address, each at the address it
    // answers from, with the prefix of the PC's network that holds it (/24
    // for a device outside NETWORKS, found behind a router).
    static ReservationList fromRecords(const QList<BaseDeviceInfo> &records,
                                       const QList<LocalNetworks::Network> &networks);
    // The plan's lines the batch would give a fixed address, with the MAC
    // address of the line or of the device it found.
    static ReservationList fromPlan(const QVector<AddressPlan::Row> &rows);

    // "Torvane SN42": what a description says besides the name.
    static QString describe(const BaseDeviceInfo &device);

private:
    void add(const Reservation &reservation, const QString &who);

    // The reservation each MAC address and address has, so that a plan of
    // many lines costs one look-up a line.
    QHash<QString, int> m_byMac;
    QHash<quint32, int> m_byAddress;
};
