// Drives the OstrelDevs worker's discovery reply decoding with fuzz input.
//
// Input: the sender's IPv4 address (4 bytes, big-endian), then the payload.
// The datagram is delivered twice, from the plain IPv4 sender and from its
// IPv6-mapped form; decoding keeps no state, so both must give the same.
// The input ends as a search does: the worker hands off both records.
#include "FuzzHarness.h"
#include "FuzzInput.h"
#include "WorkerRecords.h"

#include "families/ostreldevs/OstrelDevsWorker.h"
#include "model/DeviceTypes.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

using FuzzHarness::check;

namespace {

BaseDeviceWorker *worker = nullptr;
WorkerRecords *records = nullptr;

bool isLowerHex(const QString &text)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Either a 32-bit number in decimal, or two 16-bit halves in lower-case hex.
bool isFirmwareText(const QString &text)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        return isLowerHex(text.left(dot)) && isLowerHex(text.mid(dot + 1));
    bool ok = false;
    text.toUInt(&ok);
    return ok && text == QString::number(text.toUInt());
}

enum class Verdict { Drop, Accept, Either };

// The framing rule: 84 bytes; below a frame length of 4 the type byte must be
// 2; the first L bytes add up to 0. A length past the datagram's end may be
// dropped or summed over the datagram only.
Verdict expected(const QByteArray &payload)
{
    if (payload.size() != 84)
        return Verdict::Drop;
    const int length = qint8(payload.at(1));
    if (length < 4 && payload.at(2) != 2)
        return Verdict::Drop;
    if (length <= 0)
        return Verdict::Accept;
    if (length > 84)
        return Verdict::Either;
    quint8 sum = 0;
    for (int i = 0; i < length; ++i)
        sum = quint8(sum + quint8(payload.at(i)));
    return sum == 0 ? Verdict::Accept : Verdict::Drop;
}

void checkInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint32 sender = input.takeBigEndian32();
    const QByteArray payload = input.takeRest();
    const Verdict verdict = expected(payload);

    const QHostAddress forms[] = {QHostAddress(sender), FuzzHarness::v4Mapped(sender)};
    BaseDeviceInfo delivered[2];
    for (int i = 0; i < 2; ++i) {
        const int before = records->reported().size();
        worker->processIncomingDatagram(FuzzHarness::datagram(payload, forms[i]));
        const int found = records->reported().size() - before;
        check(found <= 1, "at most one record per datagram");
        if (verdict != Verdict::Either)
            check(found == (verdict == Verdict::Accept ? 1 : 0), "size, type and checksum decide");
        if (found == 1)
            delivered[i] = records->reported().last();
    }
    // The settings client's socket exists from the start, unconnected.
    const auto sockets = worker->findChildren<QAbstractSocket *>();
    for (const QAbstractSocket *socket : sockets)
        check(socket->state() == QAbstractSocket::UnconnectedState, "decoding never opens a socket");
    check(worker->findChildren<QUdpSocket *>().isEmpty(), "decoding never opens a socket");
    if (delivered[0].deviceType == -1) {
        check(delivered[1].deviceType == -1, "the sender's form makes no difference to acceptance");
        return;
    }

    const BaseDeviceInfo &info = delivered[0];
    check(FuzzHarness::sameRecord(info, delivered[1]), "the sender's form makes no difference");
    check(info.deviceType == OstrelDevs, "deviceType is OstrelDevs");
    check(info.ipAddress == QHostAddress(sender).toString(), "ipAddress is the sender's dotted address");
    // The serial number is one byte, printed as eight hex digits.
    check(FuzzHarness::isUpperHex(info.serialNumber, 8) && info.serialNumber.startsWith(QLatin1String("000000")),
          "serialNumber is one byte in eight upper-case hex digits");
    check(FuzzHarness::isMacText(info.macAddress), "macAddress is six hex pairs");
    check(isFirmwareText(info.firmwareVersion), "firmwareVersion is decimal or two hex halves");
    check(info.name.size() <= 65 && !info.name.contains(QChar(0)), "name is at most the 65 bytes before a zero");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    // Through the base: the worker's own overrides are private slots.
    worker = new OstrelDevsWorker;
    records = new WorkerRecords(worker);
    QObject::connect(worker, &BaseDeviceWorker::errorOccurred, worker,
                     [](const QString &) { check(false, "discovery reports no errors"); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkInput(data, size);
    records->endInput();
    return 0;
}
