// Drives the OstrelDevs worker's settings reply handling (what arrives on the
// TCP connection after config.get or config.set) with fuzz input, without any
// connection: the bytes go straight to the handler that the socket's
// readyRead feeds.
//
// Input: a sequence of steps, each starting with one byte: 1 means config.get
// has just been sent, 2 means config.set has just been sent, anything else
// delivers one read's worth of reply bytes, given as a length (2 bytes,
// big-endian) and the bytes (cut short where the input ends).
#include "FuzzHarness.h"
#include "FuzzInput.h"

#include "families/ostreldevs/OstrelDevsWorker.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <QTcpSocket>

using FuzzHarness::check;

namespace {

const QByteArray GetReplyId = R"("id":4858)";
const QByteArray SetReplyId = R"("id":8796)";
const QString InvalidGetReply = QStringLiteral("Invalid response from device (JSON parse error).");
const QString SetErrorPrefix = QStringLiteral("Configuration error: ");

// The worker with its request state set directly: the socket is made as for
// a request but never connected.
class ReplyFeeder final : public OstrelDevsWorker
{
public:
    ReplyFeeder() { makeSocket(); }

    void requestSent(bool get) { setOutstanding(get ? Request::Get : Request::Set); }
    void idle() { setOutstanding(Request::None); }
    void feed(const QByteArray &bytes) { handleReplyBytes(bytes); }
};

ReplyFeeder *worker = nullptr;

struct Outcomes {
    int jsonArrived = 0;
    int tcpError = 0;
    QStringList applied;
    QStringList errors;
    int count() const { return jsonArrived + applied.size() + errors.size(); }
} outcomes;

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
    worker = new ReplyFeeder;
    QObject::connect(worker, &OstrelDevsWorker::jsonArrived, worker, [](const JsonData &) { ++outcomes.jsonArrived; });
    QObject::connect(worker, &OstrelDevsWorker::tcpError, worker, [] { ++outcomes.tcpError; });
    QObject::connect(worker, &BaseDeviceWorker::settingsApplied, worker,
                     [](const QString &status) { outcomes.applied.append(status); });
    QObject::connect(worker, &BaseDeviceWorker::errorOccurred, worker,
                     [](const QString &message) { outcomes.errors.append(message); });
    QObject::connect(worker, &BaseDeviceWorker::dataReady, worker,
                     [](const BaseDeviceInfo &) { check(false, "replies on TCP give no device records"); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input starts with nothing outstanding.
    worker->idle();

    bool awaiting = false;
    bool awaitingGet = false;
    // The bytes fed since the last request or outcome: whatever the worker
    // keeps of a reply is part of them.
    QByteArray sinceRequest;
    FuzzInput input(data, size);
    while (!input.atEnd()) {
        const quint8 step = quint8(input.take(1).at(0));
        if (step == 1 || step == 2) {
            worker->requestSent(step == 1);
            awaiting = true;
            awaitingGet = step == 1;
            sinceRequest.clear();
            check(worker->isWaitingForReply(), "a sent request is awaited");
            continue;
        }
        const QByteArray bytes = input.take(input.takeBigEndian16());
        const bool firstPiece = sinceRequest.isEmpty();
        sinceRequest += bytes;

        outcomes = Outcomes();
        worker->feed(bytes);

        check(outcomes.count() <= 1, "at most one outcome per read");
        if (!awaiting) {
            check(outcomes.count() == 0 && outcomes.tcpError == 0, "nothing awaited, nothing reported");
            check(!worker->isWaitingForReply(), "nothing awaited stays so");
            continue;
        }
        if (outcomes.count() == 0) {
            check(outcomes.tcpError == 0, "tcpError comes only with a failed config.get reply");
            check(worker->isWaitingForReply(), "without an outcome the request is still awaited");
            // A complete reply that names a request must not be lost.
            if (firstPiece && !bytes.isEmpty() && isWholeReply(bytes))
                check(!bytes.contains(awaitingGet ? GetReplyId : SetReplyId), "a whole reply gets an outcome");
            continue;
        }

        check(!worker->isWaitingForReply(), "an outcome ends the request");
        if (outcomes.jsonArrived == 1) {
            check(awaitingGet && sinceRequest.contains(GetReplyId), "settings arrive only from a config.get reply");
            check(outcomes.tcpError == 0, "settings that arrive are no error");
        } else if (!outcomes.applied.isEmpty()) {
            check(!awaitingGet && sinceRequest.contains(SetReplyId), "settingsApplied only from a config.set reply");
            const QString &status = outcomes.applied.first();
            check(status == QLatin1String("Success") || status == QLatin1String("Failed"), "status is Success or Failed");
            check(outcomes.tcpError == 0, "a config.set outcome gives no tcpError");
        } else {
            const QString &message = outcomes.errors.first();
            if (message == InvalidGetReply) {
                check(awaitingGet && sinceRequest.contains(GetReplyId), "only a config.get reply fails to parse as one");
                check(outcomes.tcpError == 1, "a failed config.get reply gives one tcpError");
            } else {
                check(message.startsWith(SetErrorPrefix), "the only other error is the device's own");
                check(!awaitingGet && sinceRequest.contains(SetReplyId), "a device error comes with a config.set reply");
                check(outcomes.tcpError == 0, "a device error gives no tcpError");
            }
        }
        awaiting = false;
        sinceRequest.clear();
    }

    const QList<QAbstractSocket *> sockets = worker->findChildren<QAbstractSocket *>();
    check(sockets.size() == 1 && sockets.first()->state() == QAbstractSocket::UnconnectedState,
          "reply handling never connects");
    return 0;
}
