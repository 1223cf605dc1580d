/*
 * Turns a list of reservations into the bytes of one of five formats, for four DHCP servers and
 * for NetBox. A caller picks the format by its name or its place in a table, write() passes the
 * list to that format's writer, and save() hands the same bytes to SavedFile. A writer first gets
 * the host names from labels() and then walks the reservations by index, so name i belongs to
 * reservation i. The helpers before the class bring MAC addresses, masks and free text into the
 * spelling a format needs. Nothing is kept between calls.
 */
#include "commissioning/ReservationExport.h"

#include "commissioning/ReservationText.h"
#include "services/SavedFile.h"
#include "engine/DottedQuad.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

namespace {
// A Format value is the index of its row, so a new format needs its row at the same position as
// its enumerator.
struct FormatEntry
{
    // In lower case, because formatFromName() lowers the name it is given before it compares.
    const char *name;
    // The untranslated text; title() translates it at the call, with whatever translator is
    // installed then.
    const char *title;
    const char *fileName;
};

// In ReservationExport::Format's order.
const FormatEntry formats[] = {
    {"dnsmasq", QT_TRANSLATE_NOOP("ReservationExport", "dnsmasq (dhcp-host lines)"), "reservations-dnsmasq.conf"},
    {"isc", QT_TRANSLATE_NOOP("ReservationExport", "ISC dhcpd (host blocks)"), "reservations-dhcpd.conf"},
    {"kea", QT_TRANSLATE_NOOP("ReservationExport", "Kea (Dhcp4 subnet4 reservations, JSON)"), "reservations-kea.json"},
    {"powershell", QT_TRANSLATE_NOOP("ReservationExport", "Windows DHCP Server (PowerShell script)"),
     "reservations.ps1"},
    {"netbox", QT_TRANSLATE_NOOP("ReservationExport", "NetBox (IP address import, CSV)"), "reservations-netbox.csv"},
};

// "00:1a:2b:3c:4d:5e", as dnsmasq, dhcpd and Kea write a MAC address.
QString colonMac(const QString &mac)
{
    return mac.toLower().replace(QLatin1Char('-'), QLatin1Char(':'));
}

// Twelve lower-case digits without separators, fit for a label or an identifier:
// "00-1A-2B-3C-4D-5E" becomes "001a2b3c4d5e".
QString hexMac(const QString &mac)
{
    return mac.toLower().remove(QLatin1Char('-'));
}

int prefixOf(quint32 mask)
{
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)) != 0)
        ++prefix;
    return prefix;
}

QString network(const ReservationList::Reservation &reservation)
{
    return DottedQuad::format(reservation.address & reservation.mask) + QLatin1Char('/')
        + QString::number(prefixOf(reservation.mask));
}

// PowerShell ends a single-quoted string at any of its four single quotes;
// each is written as two ASCII ones, which the string reads as one.
QString powerShellQuoted(const QString &text)
{
    QString quoted = text;
    for (const QChar quote : {QChar(0x2018), QChar(0x2019), QChar(0x201A), QChar(0x201B)})
        quoted.replace(quote, QLatin1Char('\''));
    // Doubling comes after the curly quotes have become ASCII ones, so that those are doubled too;
    // the other way round they would stay single and end the string. O'Neil becomes 'O''Neil'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Quotes a field only where a comma or a quote in it would be misread: Hall, "A" becomes "Hall,
// ""A""". Line ends are not looked for, because freeText() has already replaced them in the text
// passed here.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A comment line of the server's configuration: free text has no line end.
QString comment(const ReservationList::Reservation &reservation)
{
    const QString text = ReservationText::freeText(reservation.description + QLatin1Char(' ') + reservation.name);
    // When nothing is left of either text the result is empty, so no bare "#" line is written.
    return text.isEmpty() ? QString() : QStringLiteral("# %1\n").arg(text);
}

// "Name (description)", or the description alone for a device without a usable name. The parts are
// cleaned first, so that a name of mere signs counts as empty; the joined text is cleaned again to
// keep it within MaxFreeText.
QString description(const ReservationList::Reservation &reservation)
{
    const QString name = ReservationText::freeText(reservation.name);
    const QString about = ReservationText::freeText(reservation.description);
    return ReservationText::freeText(name.isEmpty() ? about : QStringLiteral("%1 (%2)").arg(name, about));
}
} // namespace

QStringList ReservationExport::formatNames()
{
    QStringList names;
    for (const FormatEntry &entry : formats)
        names.append(QLatin1String(entry.name));
    return names;
}

// The position in formatNames() is the Format value. Case does not matter, and FORMAT is left
// untouched when the name is unknown.
bool ReservationExport::formatFromName(const QString &name, Format *format)
{
    const int index = formatNames().indexOf(name.toLower());
    if (index < 0)
        return false;
    *format = Format(index);
    return true;
}

QString ReservationExport::title(Format format)
{
    return QCoreApplication::translate("ReservationExport", formats[format].title);
}

QString ReservationExport::fileName(Format format)
{
    return QLatin1String(formats[format].fileName);
}

// Labels are given in list order, so the first reservation with a name keeps it plain and later
// ones get a suffix. Writers rely on one label for each reservation, at the same index.
QStringList ReservationExport::labels(const ReservationList &list)
{
    QStringList labels;
    QSet<QString> taken;
    for (const ReservationList::Reservation &reservation : list.reservations) {
        const QString hex = hexMac(reservation.mac);
        QString label = ReservationText::hostLabel(reservation.name);
        // The cut by 7 leaves room for the dash and six digits within MaxLabel. A second "cam",
        // with MAC address 00-1A-2B-3C-4D-5E, becomes "cam-3c4d5e".
        if (label.isEmpty())
            label = QStringLiteral("device-") + hex;
        // Names differ in case alone to a person, never to DNS.
        if (taken.contains(label.toLower()))
            label = label.left(ReservationText::MaxLabel - 7) + QLatin1Char('-') + hex.right(6);
        // Six digits can clash as well, for instance with a device whose own name is "cam-3c4d5e".
        // All twelve are then added to the label as it stands, after a cut by 13 for them and
        // their dash.
        if (taken.contains(label.toLower()))
            label = label.left(ReservationText::MaxLabel - 13) + QLatin1Char('-') + hex;
        taken.insert(label.toLower());
        labels.append(label);
    }
    return labels;
}

QByteArray ReservationExport::write(const ReservationList &list, Format format)
{
    switch (format) {
    case Dnsmasq:
        return dnsmasq(list);
    case Isc:
        return isc(list);
    case Kea:
        return kea(list);
    case PowerShell:
        return powerShell(list);
    case NetBox:
        return netBox(list);
    }
    // Reached only by a value outside the enumeration; the result is then empty.
    return QByteArray();
}

bool ReservationExport::save(const ReservationList &list, Format format, const QString &path, QString *error)
{
    return SavedFile::write(path, write(list, format), error);
}

QByteArray ReservationExport::dnsmasq(const ReservationList &list)
{
    const QStringList names = labels(list);
    QString text;
    for (int i = 0; i < list.reservations.size(); ++i) {
        const ReservationList::Reservation &reservation = list.reservations.at(i);
        text += comment(reservation);
        text += QStringLiteral("dhcp-host=%1,%2,%3\n")
                    .arg(colonMac(reservation.mac), DottedQuad::format(reservation.address), names.at(i));
    }
    return text.toUtf8();
}

QByteArray ReservationExport::isc(const ReservationList &list)
{
    const QStringList names = labels(list);
    QString text;
    for (int i = 0; i < list.reservations.size(); ++i) {
        const ReservationList::Reservation &reservation = list.reservations.at(i);
        // The declaration's name is dhcpd's own key; a label of digits alone
        // would be read as a number there, so it is the MAC address's.
        text += comment(reservation);
        // The label needs no escaping inside the quotes, since it holds only letters, digits and
        // dashes.
        text += QStringLiteral("host skerrow-%1 {\n"
                               "  hardware ethernet %2;\n"
                               "  fixed-address %3;\n"
                               "  option host-name \"%4\";\n"
                               "}\n")
                    .arg(hexMac(reservation.mac), colonMac(reservation.mac), DottedQuad::format(reservation.address),
                         names.at(i));
    }
    return text.toUtf8();
}

QByteArray ReservationExport::kea(const ReservationList &list)
{
    const QStringList names = labels(list);
    // Kea keeps reservations per subnet: one subnet4 entry each, in the
    // order their first reservation comes.
    QStringList subnets;
    QMap<QString, QJsonArray> bySubnet;
    for (int i = 0; i < list.reservations.size(); ++i) {
        const ReservationList::Reservation &reservation = list.reservations.at(i);
        const QString subnet = network(reservation);
        // Must be asked before the entry is appended below, because that creates the subnet's key.
        if (!bySubnet.contains(subnet))
            subnets.append(subnet);
        QJsonObject entry{{QStringLiteral("hw-address"), colonMac(reservation.mac)},
                          {QStringLiteral("ip-address"), DottedQuad::format(reservation.address)},
                          {QStringLiteral("hostname"), names.at(i)}};
        const QString about = description(reservation);
        if (!about.isEmpty())
            entry.insert(QStringLiteral("user-context"), QJsonObject{{QStringLiteral("description"), about}});
        bySubnet[subnet].append(entry);
    }
    QJsonArray subnet4;
    for (int i = 0; i < subnets.size(); ++i) {
        // Ids count from 1 in the order of first appearance, so they are unique in the file but
        // can change when the list's order does.
        subnet4.append(QJsonObject{{QStringLiteral("id"), i + 1},
                                   {QStringLiteral("subnet"), subnets.at(i)},
                                   {QStringLiteral("reservations"), bySubnet.value(subnets.at(i))}});
    }
    const QJsonObject dhcp4{{QStringLiteral("subnet4"), subnet4}};
    return QJsonDocument(QJsonObject{{QStringLiteral("Dhcp4"), dhcp4}}).toJson(QJsonDocument::Indented);
}

QByteArray ReservationExport::powerShell(const ReservationList &list)
{
    const QStringList names = labels(list);
    QString text;
    for (int i = 0; i < list.reservations.size(); ++i) {
        const ReservationList::Reservation &reservation = list.reservations.at(i);
        text += QStringLiteral("Add-DhcpServerv4Reservation -ScopeId %1 -IPAddress %2 -ClientId %3 -Name %4")
                    .arg(powerShellQuoted(DottedQuad::format(reservation.address & reservation.mask)),
                         powerShellQuoted(DottedQuad::format(reservation.address)),
                         powerShellQuoted(reservation.mac.toLower()), powerShellQuoted(names.at(i)));
        const QString about = description(reservation);
        if (!about.isEmpty())
            text += QStringLiteral(" -Description ") + powerShellQuoted(about);
        text += QLatin1String("\r\n");
    }
    // Windows PowerShell 5.1 reads a script without a byte order mark in
    // the system's code page, which would garble an accented description.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray ReservationExport::netBox(const ReservationList &list)
{
    const QStringList names = labels(list);
    QString text = QStringLiteral("address,status,dns_name,description\r\n");
    for (int i = 0; i < list.reservations.size(); ++i) {
        const ReservationList::Reservation &reservation = list.reservations.at(i);
        text += QStringLiteral("%1/%2,dhcp,%3,%4\r\n")
                    .arg(DottedQuad::format(reservation.address), QString::number(prefixOf(reservation.mask)),
                         names.at(i), csvField(description(reservation)));
    }
    return text.toUtf8();
}
