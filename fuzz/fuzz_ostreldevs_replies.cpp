// Drives the OstrelDevs settings reply reader (what arrives on the TCP
// connection after config.get or config.set) with fuzz input, through its
// public interface, without any connection.
//
// Input: a sequence of steps, each starting with one byte: 1 means config.get
// has just been sent, 2 means config.set has just been sent, anything else
// delivers one read's worth of reply bytes, given as a length (2 bytes,
// big-endian) and the bytes (cut short where the input ends).
#include "FuzzHarness.h"
#include "FuzzInput.h"

#include "families/ostreldevs/OstrelDevsReplyReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

using FuzzHarness::check;
using Awaiting = OstrelDevsReplyReader::Awaiting;

namespace {

const QByteArray GetReplyId = R"("id":4858)";
const QByteArray SetReplyId = R"("id":8796)";

bool isWholeReply(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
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
        const bool firstPiece = sinceRequest.isEmpty();
        sinceRequest += bytes;

        const OstrelDevsReplyReader::Reply reply = reader.take(bytes);
        if (awaiting == Awaiting::Nothing) {
            check(!reply.complete, "nothing awaited, nothing found");
            continue;
        }
        if (!reply.complete) {
            check(reader.awaiting() == awaiting, "without a reply the request is still awaited");
            // A complete reply that names the request must not be lost.
            if (firstPiece && !bytes.isEmpty() && isWholeReply(bytes))
                check(!bytes.contains(awaiting == Awaiting::Get ? GetReplyId : SetReplyId),
                      "a whole reply is found");
            // Bytes that are JSON texts alone, answering something else, are
            // no broken answer.
            if (!bytes.trimmed().isEmpty() && firstPiece && isWholeReply(bytes))
                check(!reader.answeredBroken(), "a whole foreign reply is no broken answer");
            continue;
        }

        check(reader.awaiting() == Awaiting::Nothing, "a reply ends the request");
        check(sinceRequest.contains(awaiting == Awaiting::Get ? GetReplyId : SetReplyId),
              "a reply carries the awaited request's id");
        check(!reply.valid || isWholeReply(QJsonDocument(reply.object).toJson()), "a valid reply is an object");
        check(reply.valid || reply.object.isEmpty(), "an invalid reply gives no members");
        awaiting = Awaiting::Nothing;
        sinceRequest.clear();
    }
    return 0;
}
