#include "ui/AddressHints.h"

#include "ui/ListExport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <QStyle>
#include <QTreeWidgetItem>

#include <algorithm>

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
    m_textByAddress.clear();
    m_outsideText = outsideText(networks);
    m_outsideToolTip = asRichText(m_outsideText);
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
    mark(item, key, device, devices);

    // A second device on the address: the rows already there learn of it
    // (while the tool tips name every device; past that they stay as made).
    const int otherCount = devices.size() - 1;
    if (newDevice && otherCount >= 1 && otherCount <= namedDevicesAtMost) {
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            if (it.key() == key)
                continue;
            for (QTreeWidgetItem *row : qAsConst(it.value().rows))
                mark(row, it.key(), it.value(), devices);
        }
    }
}

void AddressHints::mark(QTreeWidgetItem *item, const QString &key, const Device &device,
                        const QMap<QString, Device> &devicesOnAddress)
{
    const int otherCount = devicesOnAddress.size() - 1;
    const bool outside = isOutside(device.record, m_networks);
    if (otherCount == 0 && !outside)
        return;

    if (m_outsideIcon.isNull()) {
        // One small picture each, looked up once: the style makes its icons
        // anew on every request.
        QStyle *style = QApplication::style();
        const int size = style->pixelMetric(QStyle::PM_SmallIconSize);
        m_outsideIcon = QIcon(style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
        m_conflictIcon = QIcon(style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    }
    if (otherCount == 0) {
        item->setIcon(0, m_outsideIcon);
        item->setToolTip(0, m_outsideToolTip);
        item->setData(0, Qt::AccessibleDescriptionRole, m_outsideText);
        return;
    }

    // Rows share their text while it would read the same: a burst of
    // replies, or of devices, from one address costs no text of its own per
    // row.
    QStringList namedKeys;
    QList<BaseDeviceInfo> named;
    for (auto it = devicesOnAddress.cbegin(); it != devicesOnAddress.cend() && named.size() < namedDevicesAtMost;
         ++it) {
        if (it.key() != key) {
            namedKeys.append(it.key());
            named.append(it.value().record);
        }
    }
    SharedText &shared = m_textByAddress[device.record.ipAddress];
    const int counted = std::min(otherCount, namedDevicesAtMost + 1);
    if (shared.otherCount != counted || shared.namedKeys != namedKeys) {
        shared.text = conflictText(device.record, named, otherCount);
        if (outside)
            shared.text += QStringLiteral("\n\n") + m_outsideText;
        // Names come from the network: shown as written, never as markup.
        shared.toolTip = asRichText(shared.text);
        shared.namedKeys = namedKeys;
        shared.otherCount = counted;
    }
    // A conflict is the graver of the two: neither device can be relied on.
    item->setIcon(0, m_conflictIcon);
    item->setToolTip(0, shared.toolTip);
    // A screen reader reads the cell's description where a sighted user
    // hovers for the tool tip.
    item->setData(0, Qt::AccessibleDescriptionRole, shared.text);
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

bool AddressHints::isOutside(const BaseDeviceInfo &record, const QList<LocalNetworks::Network> &networks)
{
    QHostAddress address;
    if (!address.setAddress(record.ipAddress) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return !LocalNetworks::contains(networks, address);
}

QString AddressHints::outsideText(const QList<LocalNetworks::Network> &networks)
{
    QStringList names;
    for (const LocalNetworks::Network &network : networks)
        names.append(LocalNetworks::describe(network));
    const QString ownNetworks = names.isEmpty() ? tr("none") : names.join(QStringLiteral(", "));
    return tr("This address is outside this PC's networks (%1).\n"
              "The device's web page and OstrelDevs settings cannot be reached from here. "
              "Torvane settings can still be changed: their command is a broadcast.\n"
              "Give the device an address in one of these networks (a Torvane device with the settings button), "
              "or give this PC's adapter an address in the device's network.")
        .arg(ownNetworks);
}

QString AddressHints::conflictText(const BaseDeviceInfo &record, const QList<BaseDeviceInfo> &others, int otherCount)
{
    QStringList names;
    for (int i = 0; i < others.size() && i < namedDevicesAtMost; ++i)
        names.append(describeDevice(others.at(i)));
    // Not how many more: the text then stays the same, and is shared, as a
    // flood of devices from one address goes on.
    if (otherCount > names.size())
        names.append(tr("more devices"));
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
