/*
 * Weighs what was heard about one IPv4 address and turns it into a verdict with the sentence the
 * user reads; it also picks the platform's class that does the asking. judge() keeps no state and
 * returns at the first test that decides, so the order of its tests is part of the rule: the
 * device's own address, then answers that identify a host, then answers that don't, and last what
 * silence means. The helpers above it decide whether an answer came from the device being changed
 * and word the result.
 */
#include "engine/AddressCheck.h"

#include "model/DeviceTypes.h"

#ifdef Q_OS_WIN
#include "engine/WindowsAddressCheck.h"
#else
#include "engine/LinuxAddressCheck.h"
#endif

#include <QStringList>

namespace {
// "a Torvane device", "an old-protocol device".
QString familyDevice(int deviceType)
{
    switch (deviceType) {
    case OldProtocol:
        return QStringLiteral("an old-protocol device");
    case NewProtocol:
        return QStringLiteral("a new-protocol device");
    case Torvane:
        return QStringLiteral("a Torvane device");
    case OstrelDevs:
        return QStringLiteral("an OstrelDevs device");
    default:
        return QStringLiteral("a device");
    }
}

// Drops separators and case, so "00:1a:2b" and "00-1A-2B" both become "001A2B". Neither length nor
// hex range is checked.
QString hexDigits(const QString &mac)
{
    QString digits;
    for (const QChar c : mac) {
        if (c.isLetterOrNumber())
            digits.append(c.toUpper());
    }
    return digits;
}

// A MAC match is enough, but a mismatch does not rule the device out: serial number and family
// together still can. Empty fields never match.
bool isDeviceItself(const AddressCheck::Request &request, const BaseDeviceInfo &answer)
{
    const BaseDeviceInfo &device = request.device;
    if (!device.macAddress.isEmpty() && AddressCheck::sameMac(device.macAddress, answer.macAddress))
        return true;
    return !device.serialNumber.isEmpty() && device.serialNumber == answer.serialNumber
        && device.deviceType == answer.deviceType;
}

QString portList()
{
    QStringList ports;
    for (const quint16 port : AddressCheck::tcpPorts())
        ports.append(QString::number(port));
    return ports.join(QStringLiteral(", "));
}
} // namespace

AddressCheck *AddressCheck::create(DeviceManager *manager, QObject *parent)
{
#ifdef Q_OS_WIN
    return new WindowsAddressCheck(manager, parent);
#else
    return new LinuxAddressCheck(manager, parent);
#endif
}

bool AddressCheck::sameMac(const QString &a, const QString &b)
{
    const QString digits = hexDigits(a);
    // Two missing addresses must not count as the same one; judge() relies on this when the device
    // has no MAC address.
    return !digits.isEmpty() && digits == hexDigits(b);
}

QString AddressCheck::macText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex('-')).toUpper();
}

const QVector<quint16> &AddressCheck::tcpPorts()
{
    static const QVector<quint16> ports{80, 443, 22};
    return ports;
}

AddressCheck::Outcome AddressCheck::judge(const Request &request, const Evidence &evidence)
{
    Outcome outcome;
    outcome.address = request.address;
    const QString address = request.address.toString();
    // Captures outcome by reference, so an answeringMac set before the call is in the copy it
    // returns.
    const auto verdict = [&outcome](Use use, const QString &text) {
        outcome.use = use;
        outcome.text = text;
        return outcome;
    };
    bool ok = false;
    request.address.toIPv4Address(&ok);
    if (!ok)
        return verdict(Use::Untested, QStringLiteral("%1 could not be checked: not an IPv4 address").arg(address));
    // Comes before the evidence is read: the device answering ping at its present address would
    // otherwise make it "in use".
    if (QHostAddress(request.device.ipAddress) == request.address)
        return verdict(Use::Free, QStringLiteral("%1 is the device's own address: free").arg(address));

    // The PC answers ARP for itself, but asks no neighbour entry for it.
    if (evidence.pcAddress)
        return verdict(Use::InUse, QStringLiteral("%1 is this PC's own address: in use").arg(address));

    // Remembered, not returned at once: a second device may answer on the same address, and that
    // one decides.
    bool itself = false;
    for (const BaseDeviceInfo &answer : evidence.devices) {
        if (isDeviceItself(request, answer)) {
            itself = true;
            continue;
        }
        const QString serial =
            answer.serialNumber.isEmpty() ? QString() : QStringLiteral(" (serial %1)").arg(answer.serialNumber);
        outcome.answeringMac = answer.macAddress;
        // One arg() call fills all the places in a single pass, so a "%1" inside a serial number
        // stays as it is.
        return verdict(
            Use::InUse,
            QStringLiteral("%1 answers as %2%3: in use").arg(address, familyDevice(answer.deviceType), serial));
    }
    if (!evidence.arpMac.isEmpty()) {
        if (sameMac(evidence.arpMac, request.device.macAddress))
            itself = true;
        // A device whose family reports no link address answered itself:
        // the link address is then its own.
        else if (!(itself && request.device.macAddress.isEmpty())) {
            outcome.answeringMac = evidence.arpMac;
            return verdict(Use::InUse,
                           QStringLiteral("%1 is in use by another host (MAC %2)").arg(address, evidence.arpMac));
        }
    }
    // Whatever else answered there is then the device itself.
    if (itself)
        return verdict(Use::Free, QStringLiteral("%1 answers as the device being changed: free").arg(address));
    // Ping and TCP answers name no host, so they count only once the device itself has been ruled
    // out above.
    if (evidence.pingAnswered)
        return verdict(Use::InUse, QStringLiteral("%1 answers ping: in use").arg(address));
    if (evidence.tcpPort != 0)
        return verdict(Use::InUse,
                       QStringLiteral("%1 answers on TCP port %2: in use").arg(address).arg(evidence.tcpPort));
    // From here on nothing has answered, and silence means "free" only if the question could be
    // sent.
    if (!evidence.routed)
        return verdict(Use::Untested, QStringLiteral("%1 could not be checked: no route to it").arg(address));
    if (evidence.onLink) {
        if (!evidence.arpAsked)
            return verdict(Use::Untested,
                           QStringLiteral("%1 could not be checked: ARP could not be asked").arg(address));
        return verdict(Use::Free, QStringLiteral("%1 is free: nothing answers ARP").arg(address));
    }
    // The router's report settles it even where ping is not allowed, so it is tested first.
    if (evidence.hostUnreachable)
        return verdict(Use::Free, QStringLiteral("%1 is free: the router reports no host there").arg(address));
    if (!evidence.pingAllowed)
        return verdict(Use::Untested,
                       QStringLiteral("%1 could not be checked: ping is not allowed for this user "
                                      "and nothing answers on TCP ports %2")
                           .arg(address, portList()));
    // An Evidence left at its defaults also ends here, so whoever fills it in must record what
    // could not be asked.
    return verdict(Use::Free,
                   QStringLiteral("%1 is free: nothing answers ping or TCP ports %2").arg(address, portList()));
}
