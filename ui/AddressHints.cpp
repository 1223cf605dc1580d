#include "ui/AddressHints.h"

#include "services/ListExport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <utility>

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
// Whether TEXT is an IPv4 address as the families write one: four decimal
// numbers up to 255 without leading zeros, which every parser reads alike.
// Its value in VALUE.
bool plainDottedQuad(const QString &text, quint32 *value)
{
    quint32 result = 0;
    uint octet = 0;
    int digits = 0;
    int dots = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (digits == 0 || ++dots > 3)
                return false;
            result = (result << 8) | octet;
            octet = 0;
            digits = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || (digits == 1 && octet == 0))
            return false;
        octet = octet * 10 + uint(c.unicode() - '0');
        if (++digits > 3 || octet > 255)
            return false;
    }
    if (digits == 0 || dots != 3)
        return false;
    *value = (result << 8) | octet;
    return true;
}
} // namespace

void AddressHints::reset(const QList<LocalNetworks::Network> &networks)
{
    m_networks = networks;
    m_addresses.clear();
    m_crowds.clear();
    m_outsideText = outsideText(networks);
    m_outsideMark.reset();
    m_routedMarks.clear();
}

void AddressHints::add(ResultModel *model, int row, const BaseDeviceInfo &record)
{
    // One look-up of the address: almost every row brings a new one.
    Address &address = m_addresses[record.ipAddress];
    if (address.firstRow < 0) {
        address.firstRow = row;
        address.outside = isOutside(record, m_networks);
        mark(model, row, QString(), record.foundInRange, address.outside, nullptr);
        return;
    }
    Address *const found = &address;
    if (found->crowd < 0) {
        // A second row from the address: from now on its devices are kept,
        // the first one's from the record its row holds.
        found->crowd = qint32(m_crowds.size());
        m_crowds.emplace_back();
        const BaseDeviceInfo first = model->recordOf(found->firstRow);
        Device device;
        device.record = first;
        device.rows.append(found->firstRow);
        m_crowds.back().devices.insert(identity(first), device);
    }
    const bool outside = found->outside;
    Crowd &crowd = m_crowds[size_t(found->crowd)];
    QMap<QString, Device> &devices = crowd.devices;
    const QString key = identity(record);
    auto place = devices.lowerBound(key);
    const bool newDevice = place == devices.end() || place.key() != key;
    if (newDevice) {
        place = devices.insert(place, key, Device());
        place->record = record;
    }
    place->rows.append(row);
    mark(model, row, key, record.foundInRange, outside, &crowd);

    // A second device on the address: the rows already there learn of it
    // (while the tool tips name every device; past that they stay as made).
    const int otherCount = devices.size() - 1;
    if (newDevice && otherCount >= 1 && otherCount <= namedDevicesAtMost) {
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            if (it.key() == key)
                continue;
            for (const int earlier : qAsConst(it.value().rows))
                mark(model, earlier, it.key(), it.value().record.foundInRange, outside, &crowd);
        }
    }
}

void AddressHints::loadIcons()
{
    if (!m_outsideIcon.isNull())
        return;
    // One small picture each, looked up once: the style makes its icons
    // anew on every request.
    QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_SmallIconSize);
    m_outsideIcon = QIcon(style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
    m_conflictIcon = QIcon(style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
}

void AddressHints::mark(ResultModel *model, int row, const QString &key, const QString &range, bool outside,
                        Crowd *crowd)
{
    const int otherCount = crowd ? crowd->devices.size() - 1 : 0;
    if (otherCount == 0 && !outside)
        return;

    loadIcons();
    if (otherCount == 0 && !range.isEmpty()) {
        // Reached through a router: shared by the rows of its range.
        QSharedPointer<const ResultModel::Mark> &routed = m_routedMarks[range];
        if (!routed) {
            const QString text = routedText(range, m_networks);
            routed.reset(new ResultModel::Mark{m_outsideIcon, asRichText(text), text});
        }
        model->setMark(row, routed);
        return;
    }
    if (otherCount == 0) {
        if (!m_outsideMark)
            m_outsideMark.reset(new ResultModel::Mark{m_outsideIcon, asRichText(m_outsideText), m_outsideText});
        model->setMark(row, m_outsideMark);
        return;
    }

    // Rows share their mark while it would read the same: a burst of
    // replies, or of devices, from one address costs no text of its own per
    // row.
    const QMap<QString, Device> &devicesOnAddress = crowd->devices;
    SharedMark &shared = crowd->conflict;
    const int counted = std::min(otherCount, namedDevicesAtMost + 1);
    // The devices the text names: the first ones on the address other than
    // this one. Compared in place, as most rows of a busy address find them
    // the same as the row before.
    bool sameNamed = shared.otherCount == counted;
    int compared = 0;
    for (auto it = devicesOnAddress.cbegin();
         sameNamed && it != devicesOnAddress.cend() && compared < namedDevicesAtMost; ++it) {
        if (it.key() == key)
            continue;
        sameNamed = compared < shared.namedKeys.size() && shared.namedKeys.at(compared) == it.key();
        ++compared;
    }
    sameNamed = sameNamed && compared == shared.namedKeys.size();
    if (!sameNamed) {
        QStringList namedKeys;
        for (auto it = devicesOnAddress.cbegin();
             it != devicesOnAddress.cend() && namedKeys.size() < namedDevicesAtMost; ++it) {
            if (it.key() != key)
                namedKeys.append(it.key());
        }
        QList<BaseDeviceInfo> named;
        for (const QString &namedKey : qAsConst(namedKeys))
            named.append(devicesOnAddress.constFind(namedKey)->record);
        const BaseDeviceInfo &record = devicesOnAddress.constFind(key)->record;
        QString text = conflictText(record, named, otherCount);
        if (outside)
            text += QStringLiteral("\n\n") + m_outsideText;
        // A conflict is the graver of the two: neither device can be relied
        // on. Names come from the network: shown as written, never as markup.
        // A screen reader reads the cell's description where a sighted user
        // hovers for the tool tip.
        shared.mark.reset(new ResultModel::Mark{m_conflictIcon, asRichText(text), text});
        shared.namedKeys = namedKeys;
        shared.otherCount = counted;
    }
    model->setMark(row, shared.mark);
}

QString AddressHints::identity(const BaseDeviceInfo &record)
{
    // Families write MAC addresses with dashes, colons or dots, in either
    // case, and sometimes with spaces around them. Every row passes here:
    // the key is written once, straight into its own text, then trimmed and
    // raised in place.
    const QLatin1String prefix("MAC ");
    const QString &raw = record.macAddress;
    QString key(prefix.size() + raw.size(), Qt::Uninitialized);
    QChar *const out = key.data();
    for (int i = 0; i < prefix.size(); ++i)
        out[i] = QLatin1Char(prefix.at(i));
    QChar *const mac = out + prefix.size();
    int length = 0;
    for (const QChar c : raw) {
        if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char('.'))
            mac[length++] = c;
    }
    int from = 0;
    while (from < length && mac[from].isSpace())
        ++from;
    while (length > from && mac[length - 1].isSpace())
        --length;
    if (from == length)
        return QStringLiteral("SN ") + record.serialNumber;
    if (from > 0)
        std::copy(mac + from, mac + length, mac);
    key.resize(prefix.size() + length - from);
    return std::move(key).toUpper();
}

bool AddressHints::isOutside(const BaseDeviceInfo &record, const QList<LocalNetworks::Network> &networks)
{
    // Every new address of a search passes here: the form the families write
    // is read without the general parser, which takes a tenth of the list's
    // time per row in a burst.
    QHostAddress address;
    quint32 value = 0;
    if (plainDottedQuad(record.ipAddress, &value))
        address.setAddress(value);
    else if (!address.setAddress(record.ipAddress) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return !LocalNetworks::contains(networks, address);
}

QString AddressHints::ownNetworksText(const QList<LocalNetworks::Network> &networks)
{
    QStringList names;
    for (const LocalNetworks::Network &network : networks)
        names.append(LocalNetworks::describe(network));
    return names.isEmpty() ? tr("none") : names.join(QStringLiteral(", "));
}

QString AddressHints::outsideText(const QList<LocalNetworks::Network> &networks)
{
    const QString ownNetworks = ownNetworksText(networks);
    return tr("This address is outside this PC's networks (%1).\n"
              "The device's web page and OstrelDevs settings cannot be reached from here. "
              "Torvane settings can still be changed: their command is a broadcast.\n"
              "Give the device an address in one of these networks (a Torvane device with the settings button), "
              "or give this PC's adapter an address in the device's network.")
        .arg(ownNetworks);
}

QString AddressHints::routedText(const QString &range, const QList<LocalNetworks::Network> &networks)
{
    const QString ownNetworks = ownNetworksText(networks);
    return tr("Found by the search range %1: this device is behind a router, outside this PC's networks (%2).\n"
              "Its web page and its settings (OstrelDevs and Torvane devices) can be reached from here through "
              "the router.")
        .arg(range, ownNetworks);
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
