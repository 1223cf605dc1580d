// Drives the old-protocol worker's datagram decoding with fuzz input.
//
// Input: a sequence of datagrams, each made of the sender's IPv4 address
// (4 bytes, big-endian), the payload length (2 bytes, big-endian) and the
// payload (cut short where the input ends), at most MaxDatagrams of them; the
// rest of the input is ignored. Each datagram is delivered twice: from the
// plain IPv4 sender and from its IPv6-mapped form, which must make no
// difference.
//
// Speed: what an input costs is nearly all heap allocations (each one is slow
// under AddressSanitizer), some thirty to build and destroy a worker and about
// forty for each reply delivered. So the worker is kept while it has nothing to
// remember, and a chain stops where the decoder's state has no more to show.
#include "FuzzHarness.h"
#include "FuzzInput.h"

#include "families/oldprotocol/OldProtocolWorker.h"
#include "model/DeviceTypes.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>

#include <memory>

using FuzzHarness::check;

namespace {

const QByteArray IdentificationKind = QByteArray::fromHex("000000F7");
const QByteArray InformationSignature = QByteArray::fromHex("000000D2FF");

// The decoder remembers one thing per sender, the MAC address it announced
// last. Three datagrams play every order that matters for it: a sender's
// information before and after its identification, a second identification
// that replaces the first before the information, and another sender's
// identification in between.
constexpr int MaxDatagrams = 3;

// The worker, with the records it emitted during the current input. Its table
// of devices lasts for a whole search and only Start (which opens sockets)
// empties it, so a worker that took an identification or information reply is
// replaced before the next input: each input starts from an empty table, and a
// result never depends on an earlier input. Other datagrams leave no trace, so
// the worker that saw only those is kept.
struct Decoder
{
    Decoder()
    {
        QObject::connect(&worker, &BaseDeviceWorker::dataReady, &worker,
                         [this](const BaseDeviceInfo &info) { records.append(info); });
    }

    OldProtocolWorker worker;
    QList<BaseDeviceInfo> records;
};

std::unique_ptr<Decoder> decoder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    decoder = std::make_unique<Decoder>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OldProtocolWorker &worker = decoder->worker;
    QList<BaseDeviceInfo> &records = decoder->records;
    bool remembers = false;

    // The MAC address each sender announced last in this input.
    QHash<quint32, QString> announcedMac;

    FuzzInput input(data, size);
    for (int n = 0; n < MaxDatagrams && !input.atEnd(); ++n) {
        const quint32 sender = input.takeBigEndian32();
        const quint16 length = input.takeBigEndian16();
        const QByteArray payload = input.take(length);

        const bool identification = payload.size() == 30 && payload.startsWith(IdentificationKind);
        const bool information = payload.size() == 130 && payload.startsWith(InformationSignature);
        remembers = remembers || identification || information;
        if (identification)
            announcedMac.insert(sender, QString::fromLatin1(payload.mid(24, 6).toHex('-').toUpper()));

        const QHostAddress forms[] = {QHostAddress(sender), FuzzHarness::v4Mapped(sender)};
        BaseDeviceInfo delivered[2];
        for (int i = 0; i < 2; ++i) {
            records.clear();
            worker.processIncomingDatagram(FuzzHarness::datagram(payload, forms[i]));
            check(records.size() == (information ? 1 : 0), "one record per information reply, none otherwise");
            if (information)
                delivered[i] = records.first();
        }
        if (!information)
            continue;

        const BaseDeviceInfo &info = delivered[0];
        check(FuzzHarness::sameRecord(info, delivered[1]), "an IPv6-mapped sender gives the same record");
        check(info.deviceType == OldProtocol, "deviceType is OldProtocol");
        check(info.ipAddress == QHostAddress(sender).toString(), "ipAddress is the sender's dotted address");
        check(info.macAddress == announcedMac.value(sender), "macAddress is the sender's last announced MAC");
        check(FuzzHarness::isHundredthsText(info.firmwareVersion), "firmwareVersion has two decimals");
        // Each of the fixed-size field's bytes gives at most one UTF-16 unit.
        check(info.serialNumber.size() <= 16, "serialNumber comes from 16 bytes");
        check(info.name.size() <= 14, "name comes from 14 bytes");
    }
    check(worker.findChildren<QAbstractSocket *>().isEmpty(), "decoding never opens a socket");
    // Replaced at once rather than on the next input: libFuzzer suspects a leak
    // in any input that allocates more than it frees.
    if (remembers)
        decoder = std::make_unique<Decoder>();
    return 0;
}
