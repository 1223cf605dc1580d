#pragma once

#include "commissioning/ReservationList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reservations as a DHCP server's administrator pastes or imports them:
// dnsmasq "dhcp-host" lines, ISC dhcpd "host" blocks, a Kea Dhcp4
// configuration with one subnet4 entry per subnet and its "reservations", a
// Windows DHCP Server PowerShell script, or NetBox's IP address import CSV.
// A device's name becomes a host name label (ReservationText::hostLabel),
// made unique within the file; its description is free text, quoted as the
// format quotes.
class ReservationExport
{
public:
    enum Format { Dnsmasq, Isc, Kea, PowerShell, NetBox };

    // "dnsmasq", "isc", "kea", "powershell", "netbox", in Format's order.
    static QStringList formatNames();
    // False when NAME names no format.
    static bool formatFromName(const QString &name, Format *format);
    // What a file chooser offers: "dnsmasq (dhcp-host lines)".
    static QString title(Format format);
    // A file name for the format: "reservations.conf", ".json", ".ps1", ".csv".
    static QString fileName(Format format);

    static QByteArray write(const ReservationList &list, Format format);
    // Writes the file whole or not at all; false with ERROR set when it
    // cannot.
    static bool save(const ReservationList &list, Format format, const QString &path, QString *error);

    // Each reservation's host name label: the cleaned name, or "device-" and
    // its MAC address where nothing usable is left, with the MAC address's
    // last digits added where an earlier reservation has the label.
    static QStringList labels(const ReservationList &list);

private:
    static QByteArray dnsmasq(const ReservationList &list);
    static QByteArray isc(const ReservationList &list);
    static QByteArray kea(const ReservationList &list);
    static QByteArray powerShell(const ReservationList &list);
    static QByteArray netBox(const ReservationList &list);
};
