#include "commissioning/ReplacementPair.h"

#include "commissioning/AddressPlan.h"
#include "commissioning/ListComparison.h"
#include "services/ListExport.h"
#include "engine/DottedQuad.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReplacementPair", text);
}

constexpr quint32 DefaultMask = 0xFFFFFF00u;

quint32 prefixMask(int length)
{
    if (length <= 0)
        return 0;
    if (length >= 32)
        return 0xFFFFFFFFu;
    return ~((quint32(1) << (32 - length)) - 1);
}

// The mask of the network of NETWORKS that holds ADDRESS; 0 for none.
quint32 networkMask(quint32 address, const QList<LocalNetworks::Network> &networks)
{
    for (const LocalNetworks::Network &network : networks) {
        bool ipv4 = false;
        const quint32 own = network.address.toIPv4Address(&ipv4);
        // A host route names no subnet to share.
        if (!ipv4 || network.prefixLength <= 0 || network.prefixLength >= 31)
            continue;
        const quint32 mask = prefixMask(network.prefixLength);
        if ((own & mask) == (address & mask))
            return mask;
    }
    return 0;
}

} // namespace

QString ReplacementPair::keyOf(const BaseDeviceInfo &missing)
{
    const QString mac = ListComparison::normalisedMac(missing.macAddress);
    if (!mac.isEmpty())
        return mac;
    return QString::number(missing.deviceType) + QLatin1Char('/') + missing.serialNumber.trimmed();
}

QString ReplacementPair::pairProblem(const BaseDeviceInfo &missing, const BaseDeviceInfo &replacement,
                                     const QSet<int> &changeable)
{
    if (missing.deviceType != replacement.deviceType)
        return tr("The new device is of the family %1, the missing one of %2: a device takes the place only of one "
                  "of its own family.")
            .arg(ListExport::familyName(replacement.deviceType), ListExport::familyName(missing.deviceType));
    if (!changeable.contains(replacement.deviceType))
        return tr("Not changeable: this family's devices only answer the search.");
    if (AddressPlanFile::normalizedMac(replacement.macAddress).isEmpty()
        && replacement.serialNumber.trimmed().isEmpty())
        return tr("The new device has no MAC address and no serial number to be named by.");
    quint32 address = 0;
    if (!DottedQuad::parse(missing.ipAddress.trimmed(), &address))
        return tr("The saved list gives no address for %1.").arg(AddressPlan::describe(missing));
    return QString();
}

quint32 ReplacementPair::maskFor(quint32 address, quint32 saved, const QList<LocalNetworks::Network> &networks)
{
    if (saved != 0)
        return saved;
    const quint32 network = networkMask(address, networks);
    return network != 0 ? network : DefaultMask;
}

ReplacementPair ReplacementPair::make(const BaseDeviceInfo &missing, const Saved &saved,
                                      const BaseDeviceInfo &replacement, const QList<LocalNetworks::Network> &networks,
                                      const QSet<int> &changeable)
{
    ReplacementPair pair;
    pair.missing = missing;
    pair.replacement = replacement;
    pair.missingKey = keyOf(missing);
    pair.problem = pairProblem(missing, replacement, changeable);
    if (!pair.ok())
        return pair;
    quint32 address = 0;
    DottedQuad::parse(missing.ipAddress.trimmed(), &address);
    AddressPlanFile::Line &line = pair.line;
    line.line = 1;
    line.mac = AddressPlanFile::normalizedMac(replacement.macAddress);
    line.serial = replacement.serialNumber.trimmed();
    line.family = replacement.deviceType;
    line.address = address;
    line.mask = maskFor(address, saved.mask, networks);
    line.gateway = saved.gateway;

    QString maskFrom;
    if (saved.mask != 0)
        maskFrom = tr("as saved");
    else if (networkMask(address, networks) != 0)
        maskFrom = tr("that of this PC's network holding the address");
    else
        maskFrom = tr("no mask saved and no network of this PC holds the address");
    const QString gateway = saved.gateway != 0 ? tr("gateway %1 as saved").arg(DottedQuad::format(saved.gateway))
                                               : tr("no gateway in the saved list: none is set");
    pair.settingsNote = tr("Mask %1 (%2); %3.").arg(DottedQuad::format(line.mask), maskFrom, gateway);
    return pair;
}

QList<BaseDeviceInfo> ReplacementPair::partners(const BaseDeviceInfo &record, bool recordMissing,
                                                const QList<BaseDeviceInfo> &candidates, const QSet<int> &changeable)
{
    QList<BaseDeviceInfo> found;
    for (const BaseDeviceInfo &candidate : candidates) {
        const QString problem =
            recordMissing ? pairProblem(record, candidate, changeable) : pairProblem(candidate, record, changeable);
        if (!problem.isEmpty())
            continue;
        bool seen = false;
        for (const BaseDeviceInfo &other : qAsConst(found))
            seen = seen || AddressPlan::sameDevice(other, candidate);
        if (!seen)
            found.append(candidate);
    }
    return found;
}
