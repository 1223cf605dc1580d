#include "ui/AddressHints.h"

#include "ui/ListExport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <QStyle>
#include <QTreeWidgetItem>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("AddressHints", text);
}

// A tool tip names this many other devices at most: a flood of replies from
// one address must not make a row's tool tip, or the work to keep it, grow
// without end.
constexpr int namedDevicesAtMost = 3;

// A tool tip is taken as markup when it looks like markup; escaping it and
// saying so keeps a device's name as text and still wraps long lines.
QString asRichText(const QString &plain)
{
    return QStringLiteral("<qt>") + plain.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))
        + QStringLiteral("</qt>");
}
} // namespace

void AddressHints::reset(const QList<LocalNetworks::Network> &networks)
{
    m_networks = networks;
    m_devicesByAddress.clear();
}

void AddressHints::add(QTreeWidgetItem *item, const BaseDeviceInfo &record)
{
    QMap<QString, Device> &devices = m_devicesByAddress[record.ipAddress];
    const QString key = identity(record);
    const bool newDevice = !devices.contains(key);
    Device &device = devices[key];
    if (newDevice)
        device.record = record;
    device.rows.append(item);

    QList<BaseDeviceInfo> others;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (it.key() != key)
            others.append(it.value().record);
    }
    mark(item, record, others);

    // A second device on the address: the rows already there learn of it.
    if (newDevice && !others.isEmpty() && others.size() <= namedDevicesAtMost) {
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            if (it.key() == key)
                continue;
            QList<BaseDeviceInfo> othersOfThat;
            for (auto other = devices.cbegin(); other != devices.cend(); ++other) {
                if (other.key() != it.key())
                    othersOfThat.append(other.value().record);
            }
            for (QTreeWidgetItem *row : qAsConst(it.value().rows))
                mark(row, it.value().record, othersOfThat);
        }
    }
}

void AddressHints::mark(QTreeWidgetItem *item, const BaseDeviceInfo &record,
                        const QList<BaseDeviceInfo> &others) const
{
    QStringList hints;
    if (!others.isEmpty())
        hints.append(conflictText(record, others));
    const QString outside = outsideText(record, m_networks);
    if (!outside.isEmpty())
        hints.append(outside);
    if (hints.isEmpty())
        return;

    const QString text = hints.join(QStringLiteral("\n\n"));
    // A conflict is the graver of the two: neither device can be relied on.
    const QStyle::StandardPixmap icon = others.isEmpty() ? QStyle::SP_MessageBoxInformation
                                                         : QStyle::SP_MessageBoxWarning;
    item->setIcon(0, QApplication::style()->standardIcon(icon));
    // Names come from the network: shown as written, never as markup.
    item->setToolTip(0, asRichText(text));
    // A screen reader reads the cell's description where a sighted user
    // hovers for the tool tip.
    item->setData(0, Qt::AccessibleDescriptionRole, text);
}

QString AddressHints::identity(const BaseDeviceInfo &record)
{
    QString mac = record.macAddress;
    // Families write MAC addresses with dashes or colons, in either case.
    mac.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char('.'));
    mac = mac.trimmed().toUpper();
    if (!mac.isEmpty())
        return QStringLiteral("MAC ") + mac;
    return QStringLiteral("SN ") + record.serialNumber;
}

QString AddressHints::outsideText(const BaseDeviceInfo &record, const QList<LocalNetworks::Network> &networks)
{
    QHostAddress address;
    if (!address.setAddress(record.ipAddress) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    if (LocalNetworks::contains(networks, address))
        return QString();

    QStringList names;
    for (const LocalNetworks::Network &network : networks)
        names.append(LocalNetworks::describe(network));
    const QString ownNetworks = names.isEmpty() ? tr("none") : names.join(QStringLiteral(", "));
    return tr("%1 is outside this PC's networks (%2).\n"
              "Its web page and OstrelDevs settings cannot be reached from here. "
              "Torvane settings can still be changed: their command is a broadcast.\n"
              "Give the device an address in one of these networks (a Torvane device with the settings button), "
              "or give this PC's adapter an address in the device's network.")
        .arg(record.ipAddress, ownNetworks);
}

QString AddressHints::conflictText(const BaseDeviceInfo &record, const QList<BaseDeviceInfo> &others)
{
    QStringList names;
    for (int i = 0; i < others.size() && i < namedDevicesAtMost; ++i)
        names.append(describeDevice(others.at(i)));
    if (others.size() > namedDevicesAtMost)
        names.append(QCoreApplication::translate("AddressHints", "%n more device(s)", nullptr,
                                                 others.size() - namedDevicesAtMost));
    return tr("Address conflict: %1 also answers from %2.\n"
              "Two devices on one address cannot both be reached; give one of them another address.")
        .arg(names.join(tr(" and ")), record.ipAddress);
}

QString AddressHints::describeDevice(const BaseDeviceInfo &record)
{
    QString text = ListExport::familyName(record.deviceType);
    if (text.isEmpty())
        text = tr("a device");
    if (!record.name.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(record.name);
    QStringList details;
    if (!record.serialNumber.isEmpty())
        details.append(tr("serial number %1").arg(record.serialNumber));
    if (!record.macAddress.isEmpty())
        details.append(tr("MAC address %1").arg(record.macAddress));
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}
