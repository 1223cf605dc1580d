// Drives the Torvane worker's datagram decoding (identify replies and
// settings confirmations) with fuzz input. The worker never sends a command
// here (that opens sockets), so no confirmation may be reported as one.
//
// Input: the sender's IPv4 address (4 bytes, big-endian), then the payload.
// The datagram is delivered twice, from the plain IPv4 sender and from its
// IPv6-mapped form; decoding keeps no state, so both must give the same.
// The input ends as a search does: the worker hands off both records.
#include "FuzzHarness.h"
#include "FuzzInput.h"
#include "WorkerRecords.h"

#include "families/torvane/TorvaneWorker.h"
#include "model/DeviceTypes.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>

using FuzzHarness::check;

namespace {

TorvaneWorker *worker = nullptr;
WorkerRecords *records = nullptr;
QStringList confirmations;

void checkInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint32 sender = input.takeBigEndian32();
    const QByteArray payload = input.takeRest();
    // The keywords are ASCII, so they can be told from the raw bytes before
    // the first zero byte.
    const QByteArray text = payload.left(payload.indexOf('\0') < 0 ? payload.size() : payload.indexOf('\0'));
    const bool identify = text.startsWith("IDENTIFY:");

    const QHostAddress forms[] = {QHostAddress(sender), FuzzHarness::v4Mapped(sender)};
    BaseDeviceInfo delivered[2];
    for (int i = 0; i < 2; ++i) {
        const int before = records->reported().size();
        worker->processIncomingDatagram(FuzzHarness::datagram(payload, forms[i]));
        check(records->reported().size() - before == (identify ? 1 : 0),
              "one record per identify reply, none otherwise");
        check(confirmations.isEmpty(), "no confirmation without a command sent");
        if (identify)
            delivered[i] = records->reported().last();
    }
    check(worker->findChildren<QAbstractSocket *>().isEmpty(), "decoding never opens a socket");

    if (identify) {
        const BaseDeviceInfo &info = delivered[0];
        check(FuzzHarness::sameRecord(info, delivered[1]), "the sender's form makes no difference");
        check(info.deviceType == Torvane, "deviceType is Torvane");
        check(info.ipAddress == QHostAddress(sender).toString(), "ipAddress is the sender's dotted address");
        check(info.macAddress.isEmpty(), "the identify reply carries no MAC address");
        // The fields are split at every comma: only the one joining the two
        // name parts may remain.
        check(info.name.count(QLatin1Char(',')) == 1 && info.name.contains(QStringLiteral(" ,")),
              "name is two fields joined by \" ,\"");
        check(!info.serialNumber.contains(QLatin1Char(',')) && !info.firmwareVersion.contains(QLatin1Char(',')),
              "serialNumber and firmwareVersion are single fields");
        check(!info.name.contains(QChar(0)) && !info.serialNumber.contains(QChar(0))
                  && !info.firmwareVersion.contains(QChar(0)),
              "texts stop at a zero byte");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    worker = new TorvaneWorker;
    records = new WorkerRecords(worker);
    QObject::connect(worker, &BaseDeviceWorker::settingsApplied, worker,
                     [](const QString &serial) { confirmations.append(serial); });
    QObject::connect(worker, &BaseDeviceWorker::errorOccurred, worker,
                     [](const QString &) { check(false, "the worker never reports an error"); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkInput(data, size);
    records->endInput();
    return 0;
}
