/*
 * Tests host-order IPv4 values against fixed ranges and against the subnet given by the mask, and
 * hands back the first objection as a finished sentence. What is barred on every network comes
 * before what depends on the mask, so an address that fails both gets the general reason. A
 * gateway goes through the same two helpers, with a subnet comparison between them.
 */
#include "engine/FixedAddressCheck.h"

#include "engine/DottedQuad.h"

namespace {

int prefixLength(quint32 mask)
{
    int length = 0;
    // The length test must stay first, because an all-ones mask would otherwise lead to a shift by
    // 32, which is undefined for a 32-bit value.
    while (length < 32 && (mask & (0x80000000u >> length)))
        ++length;
    return length;
}

QString subnetText(quint32 address, quint32 mask)
{
    return QStringLiteral("%1/%2").arg(DottedQuad::format(address & mask)).arg(prefixLength(mask));
}

// Addresses no host may have on any network.
QString specialPurposeProblem(quint32 address)
{
    const QString text = DottedQuad::format(address);
    const quint32 top = address >> 24;
    if (top == 0)
        return QStringLiteral("%1 cannot be a device's address: addresses beginning with 0 mean \"this network\".")
            .arg(text);
    if (top == 127)
        return QStringLiteral("%1 is a loopback address: every device keeps 127.x.x.x for itself, so it could not "
                              "be reached there.")
            .arg(text);
    if (top >= 224 && top <= 239)
        return QStringLiteral("%1 is a multicast group address (224.x.x.x to 239.x.x.x), not a device's address.")
            .arg(text);
    // Has to precede the test for 240 and above, which also matches 255.255.255.255.
    if (address == 0xFFFFFFFFu)
        return QStringLiteral("%1 is the broadcast address of every network, not a device's address.").arg(text);
    if (top >= 240)
        return QStringLiteral("%1 lies in the reserved range 240.x.x.x and above, which no device can use.").arg(text);
    return QString();
}

// The two addresses of a subnet that name the subnet itself.
QString subnetProblem(quint32 address, quint32 mask)
{
    const QString text = DottedQuad::format(address);
    // A /31 link has no network or broadcast address, a /32 is one host.
    if (prefixLength(mask) <= 30) {
        if ((address & ~mask) == 0)
            return QStringLiteral("%1 is the network address of the subnet %2, not a device's address.")
                .arg(text, subnetText(address, mask));
        if ((address & ~mask) == ~mask)
            return QStringLiteral("%1 is the broadcast address of the subnet %2, not a device's address.")
                .arg(text, subnetText(address, mask));
    }
    return QString();
}

} // namespace

QString FixedAddressCheck::addressProblem(quint32 address, quint32 mask)
{
    const QString problem = specialPurposeProblem(address);
    return problem.isEmpty() ? subnetProblem(address, mask) : problem;
}

QString FixedAddressCheck::gatewayProblem(quint32 gateway, quint32 address, quint32 mask)
{
    // Decided first, since specialPurposeProblem refuses anything beginning with 0.
    if (gateway == 0)
        return QString();
    const QString problem = specialPurposeProblem(gateway);
    if (!problem.isEmpty())
        return problem;
    if ((gateway & mask) != (address & mask))
        return QStringLiteral("The gateway %1 lies outside the device's subnet %2, so the device could never reach "
                              "it. Use an address inside the subnet, or 0.0.0.0 for no gateway.")
            .arg(DottedQuad::format(gateway), subnetText(address, mask));
    return subnetProblem(gateway, mask);
}
