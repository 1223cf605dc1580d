// Drives the OstrelDevs settings reply reader (what arrives on the TCP
// connection after config.get or config.set) with fuzz input, through its
// public interface, without any connection; and holds the scan that guards
// Qt's JSON parser against a reference judge written apart from it.
//
// Input: a sequence of steps, each starting with one byte: 1 means config.get
// has just been sent, 2 means config.set has just been sent, anything else
// delivers one read's worth of reply bytes, given as a length (2 bytes,
// big-endian) and the bytes (cut short where the input ends).
//
// Qt's parser sees only what the scan passed: LeakSanitizer reports it if a
// text with a repeated key gets through.
#include "FuzzHarness.h"
#include "FuzzInput.h"
#include "JsonReference.h"

#include "families/ostreldevs/JsonTextScan.h"
#include "families/ostreldevs/OstrelDevsReplyReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

using FuzzHarness::check;
using Awaiting = OstrelDevsReplyReader::Awaiting;

namespace {

const QByteArray GetReplyId = R"("id":4858)";
const QByteArray SetReplyId = R"("id":8796)";

// The bytes as one whole JSON text, by the reference judge.
JsonReference::Verdict judge(const QByteArray &bytes)
{
    return JsonReference::judge(bytes, JsonTextScan::MaxDepth);
}

bool isWholeObject(const QByteArray &bytes)
{
    return judge(bytes) == JsonReference::Verdict::WellFormed && bytes.trimmed().startsWith('{');
}

bool isQtObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

int keysIn(const QJsonValue &value)
{
    int keys = 0;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        keys += object.size();
        for (const QJsonValue &member : object)
            keys += keysIn(member);
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            keys += keysIn(element);
    }
    return keys;
}

// The scan and the reference agree on every text, and what the scan passes
// Qt reads without error and without merging any keys: keys Qt takes for one
// where the scan saw two would let a repeated key through.
void checkScan(const QByteArray &bytes)
{
    int keys = 0;
    const JsonTextScan::Verdict verdict = JsonTextScan::check(bytes);
    check(static_cast<int>(verdict) == static_cast<int>(JsonReference::judge(bytes, JsonTextScan::MaxDepth, &keys)),
          "the scan agrees with the reference");
    if (verdict != JsonTextScan::Verdict::WellFormed)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    check(error.error == QJsonParseError::NoError && !document.isNull(), "what the scan passes, Qt reads");
    const QJsonValue top = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    check(keysIn(top) == keys, "Qt keeps every key the scan saw");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzHarness::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OstrelDevsReplyReader reader;
    Awaiting awaiting = Awaiting::Nothing;
    // The bytes taken since the last request or reply: whatever the reader
    // keeps of a reply is part of them.
    QByteArray sinceRequest;
    FuzzInput input(data, size);
    while (!input.atEnd()) {
        const quint8 step = quint8(input.take(1).at(0));
        if (step == 1 || step == 2) {
            awaiting = step == 1 ? Awaiting::Get : Awaiting::Set;
            reader.expect(awaiting);
            sinceRequest.clear();
            check(!reader.answeredBroken(), "a new request starts with nothing received");
            continue;
        }
        const QByteArray bytes = input.take(input.takeBigEndian16());
        checkScan(bytes);
        const bool firstPiece = sinceRequest.isEmpty();
        sinceRequest += bytes;

        const OstrelDevsReplyReader::Reply reply = reader.take(bytes);
        if (awaiting == Awaiting::Nothing) {
            check(!reply.complete, "nothing awaited, nothing found");
            continue;
        }
        const QByteArray &awaitedId = awaiting == Awaiting::Get ? GetReplyId : SetReplyId;
        if (!reply.complete) {
            check(reader.awaiting() == awaiting, "without a reply the request is still awaited");
            check(sinceRequest.size() <= OstrelDevsReplyReader::MaxRequestBytes,
                  "a request reads no more than its allowance");
            // A complete reply that names the request must not be lost.
            if (firstPiece && isWholeObject(bytes))
                check(!bytes.contains(awaitedId), "a whole reply is found");
            // Bytes that are JSON texts alone, answering something else, are
            // no broken answer.
            if (firstPiece && isWholeObject(bytes))
                check(!reader.answeredBroken(), "a whole foreign reply is no broken answer");
            continue;
        }

        check(reader.awaiting() == Awaiting::Nothing, "a reply ends the request");
        check(reply.overran || sinceRequest.contains(awaitedId), "a reply carries the awaited request's id");
        check(!reply.overran || sinceRequest.size() > OstrelDevsReplyReader::MaxRequestBytes,
              "only a request past its allowance overruns");
        check(!reply.overran || !reply.valid, "an overrun is no valid reply");
        // Qt's own output repeats no key: safe to parse.
        check(!reply.valid || isQtObject(QJsonDocument(reply.object).toJson()), "a valid reply is an object");
        check(reply.valid || reply.object.isEmpty(), "an invalid reply gives no members");
        awaiting = Awaiting::Nothing;
        sinceRequest.clear();
    }
    return 0;
}
