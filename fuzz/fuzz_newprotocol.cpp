// Drives the new-protocol worker's datagram decoding with fuzz input.
//
// Input: the sender's IPv4 address (4 bytes, big-endian), then the payload.
// The datagram is delivered twice, from the plain IPv4 sender and from its
// IPv6-mapped form; decoding keeps no state, so both must give the same.
// The input ends as a search does: the worker hands off both records.
#include "FuzzHarness.h"
#include "FuzzInput.h"
#include "WorkerRecords.h"

#include "families/newprotocol/NewProtocolWorker.h"
#include "model/DeviceTypes.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QtEndian>

using FuzzHarness::check;

namespace {

const QByteArray Signature = QByteArray::fromHex("E1980000C0000009");

NewProtocolWorker *worker = nullptr;
WorkerRecords *records = nullptr;

void checkInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint32 sender = input.takeBigEndian32();
    const QByteArray payload = input.takeRest();
    const bool reply = payload.size() == 204 && payload.startsWith(Signature);

    const QHostAddress forms[] = {QHostAddress(sender), FuzzHarness::v4Mapped(sender)};
    BaseDeviceInfo delivered[2];
    for (int i = 0; i < 2; ++i) {
        const int before = records->reported().size();
        worker->processIncomingDatagram(FuzzHarness::datagram(payload, forms[i]));
        check(records->reported().size() - before == (reply ? 1 : 0), "one record per reply, none otherwise");
        if (reply)
            delivered[i] = records->reported().last();
    }
    check(worker->findChildren<QAbstractSocket *>().isEmpty(), "decoding never opens a socket");
    if (!reply)
        return;

    const BaseDeviceInfo &info = delivered[0];
    check(FuzzHarness::sameRecord(info, delivered[1]), "the sender's form makes no difference");
    check(info.deviceType == NewProtocol, "deviceType is NewProtocol");
    const quint32 reported = qFromBigEndian<quint32>(payload.constData() + 68);
    check(info.ipAddress == QHostAddress(reported).toString(), "ipAddress is the one the reply carries");
    check(FuzzHarness::isMacText(info.macAddress), "macAddress is six hex pairs");
    check(FuzzHarness::isHundredthsText(info.firmwareVersion), "firmwareVersion has two decimals");
    check(info.name.contains(QLatin1Char('-')), "name joins its two parts with '-'");
    // The texts end at their first zero byte.
    check(!info.name.contains(QChar(0)) && !info.serialNumber.contains(QChar(0)), "texts stop at a zero byte");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    worker = new NewProtocolWorker;
    records = new WorkerRecords(worker);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkInput(data, size);
    records->endInput();
    return 0;
}
