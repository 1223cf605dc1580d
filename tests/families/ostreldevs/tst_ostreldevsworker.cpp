/*
 * Runs the settings and discovery worker in its own thread against a scripted device peer and
 * checks what it sends, emits and logs. A settings test scripts the peer's answer, claims the
 * request, emits a signal that is queued to the worker, and waits for the outcome signals, which
 * come back to the test thread and pile up in member lists. Thread, worker, peer and log capture
 * are made anew for each data row and torn down after it. Call settle() before checking that
 * nothing more happened, since both directions run through event queues.
 */
#include "DevicePeer.h"
#include "MessageCapture.h"
#include "NetLab.h"

#include "families/ostreldevs/OstrelDevsConfig.h"
#include "families/ostreldevs/OstrelDevsReplyReader.h"
#include "families/ostreldevs/OstrelDevsWorker.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The wire texts, written out here independently of the worker.
const QByteArray GetText =
    R"({"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", "inet_netmask", "inet_gateway"], "id": 4858})";
// The markers are filled in two steps by setText(): first the number for %1, unquoted, then the
// three quoted texts for %2 to %4.
const QString SetTemplate = QStringLiteral(
    R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":%1, "inet_address":"%2", "inet_netmask":"%3", "inet_gateway":"%4"}, "id": 8796})");
const QByteArray RebootText = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

// The method names double as the keys under which the peer's replies are scripted, so one peer can
// answer a read and stay silent to a write.
const QString Get = QStringLiteral("config.get");
const QString Set = QStringLiteral("config.set");

// The address reported here ends in .101 while the device is reached at .100, so a result that
// merely echoed the address of the connection would not pass.
const QByteArray FixedReply =
    R"({"jsonrpc":"2.0","result":{"inet_ipmode":0,"inet_address":"10.71.1.101","inet_netmask":"255.255.255.0","inet_gateway":"10.71.1.1"},"id":4858})";

// Upper bounds for a wait, not expected durations. Each has to stay well above the worker's own
// time-out, 3 seconds for a read and 5 for a write, or the rows that expect a time-out would give
// up before it fires.
constexpr int GetWaitMs = 10000;
constexpr int SetWaitMs = 12000;

// Another family's settings request.
class ForeignConfig : public ILinkConfig
{
};

} // namespace

// The settings client against a device peer over real TCP in the lab, the
// worker running in a thread of its own.
class tst_OstrelDevsWorker final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once, but init() and cleanup() around every data row, so no row
    // sees the worker, peer or lists of the row before.
    void initTestCase();
    void init();
    void cleanup();

    void wireTexts();
    void configGet_data();
    void configGet();
    void configGetFailure_data();
    void configGetFailure();
    void configSet_data();
    void configSet();
    void configSetFailure_data();
    void configSetFailure();
    void getTimeoutDoesNotReachSet();
    void foreignRequestIsIgnored();
    void discoveryProbeAndReply();
    void stopLeavesSettingsExchange();

private:
    // Both claim the request before emitting. A test that emits getRequested or setRequested
    // directly bypasses the claim.
    void requestGet(const QString &ip);
    void requestSet(const std::shared_ptr<OstrelDevsConfig> &config);
    void claim();
    // Returns once the worker has finished what it was doing and everything
    // it emitted has been delivered here.
    void settle();
    // A complete settings request whose new address, mask and gateway are fixed; only the mode and
    // the device to contact vary between tests.
    static std::shared_ptr<OstrelDevsConfig> config(int ipMode, const QString &deviceIp);
    static QByteArray setText(const OstrelDevsConfig &config);

Q_SIGNALS:
    // Reach the worker in its thread through connections made before that
    // thread starts, which ThreadSanitizer can follow (a lambda posted to
    // the worker later hands its captures over through Qt's event queue,
    // which it cannot see).
    void getRequested(QString ip);
    // Takes the base pointer type, not OstrelDevsConfig, so that a test can also send another
    // family's request or a null pointer.
    void setRequested(ConfigPtr config);
    void startRequested();
    void stopRequested();
    // Connected as a blocking call: emitting it holds the test thread until the worker's event
    // loop has come round to it. With the worker's thread not running, the emission would never
    // return.
    void settleRequested();

private:
    // Owned by hand: made in init() and deleted in cleanup() after it has stopped.
    QThread *m_thread = nullptr;
    // Lives in m_thread and is deleted by that thread as it finishes, so cleanup() only clears the
    // pointer.
    OstrelDevsWorker *m_worker = nullptr;
    std::unique_ptr<DevicePeer> m_peer;
    std::unique_ptr<MessageCapture> m_capture;

    // This list, the three after it and m_tcpErrors are changed only in the test thread, by queued
    // deliveries, so they need no lock. They grow only while the test thread processes events, as
    // the QTRY macros and settle() do.
    QList<JsonData> m_arrived;
    QStringList m_errors;
    QStringList m_applied;
    QList<BaseDeviceInfo> m_found;
    int m_tcpErrors = 0;
    // Outcomes emitted after their request had already been released: the
    // controller could have claimed the next request and connected its
    // dialog by then, and that dialog would get this outcome.
    std::atomic<int> m_releasedEarly{0};
};

void tst_OstrelDevsWorker::initTestCase()
{
    NetLab::require();
    // Arguments of a queued connection are copied through the meta-type system, so the types must
    // be registered before the first signal crosses threads. The names have to match the way the
    // signals spell them.
    qRegisterMetaType<JsonData>("JsonData");
    qRegisterMetaType<ConfigPtr>("ConfigPtr");
    qRegisterMetaType<BaseDeviceInfo>("BaseDeviceInfo");
}

void tst_OstrelDevsWorker::init()
{
    // The test object itself lives through all rows, so whatever an earlier row collected has to
    // be dropped here.
    m_arrived.clear();
    m_errors.clear();
    m_applied.clear();
    m_found.clear();
    m_tcpErrors = 0;
    m_releasedEarly = 0;
    // Made before the peer and the worker, so that anything they log from their start on falls
    // into this row's capture.
    m_capture = std::make_unique<MessageCapture>();
    m_peer = std::make_unique<DevicePeer>();

    m_thread = new QThread;
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    m_worker = new OstrelDevsWorker;
    m_worker->moveToThread(m_thread);
    // Emitted by the ending thread itself, which still carries out deferred deletions before it is
    // done. The worker is therefore destroyed in the thread it lives in.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // The receiver lives in the test thread, so this and the next four connections are queued: the
    // lambdas run later, when the test processes events, and never while the worker is emitting.
    connect(m_worker, &OstrelDevsWorker::jsonArrived, this, [this](const JsonData &data) { m_arrived << data; });
    connect(m_worker, &OstrelDevsWorker::tcpError, this, [this] { ++m_tcpErrors; });
    connect(m_worker, &BaseDeviceWorker::errorOccurred, this, [this](const QString &text) { m_errors << text; });
    connect(m_worker, &BaseDeviceWorker::settingsApplied, this, [this](const QString &msg) { m_applied << msg; });
    connect(m_worker, &BaseDeviceWorker::dataReady, this, [this](const BaseDeviceInfo &info) { m_found << info; });
    connect(this, &tst_OstrelDevsWorker::getRequested, m_worker, &OstrelDevsWorker::JsonSendGet);
    connect(this, &tst_OstrelDevsWorker::setRequested, m_worker, &BaseDeviceWorker::SetNewParams);
    connect(this, &tst_OstrelDevsWorker::startRequested, m_worker, &BaseDeviceWorker::Start);
    connect(this, &tst_OstrelDevsWorker::stopRequested, m_worker, &BaseDeviceWorker::Stop);
    // An empty slot is enough. Queued events are handled in order, so by the time it runs,
    // everything posted to the worker earlier has been handled, and the blocking connection then
    // lets the test go on.
    connect(
        this, &tst_OstrelDevsWorker::settleRequested, m_worker, [] {}, Qt::BlockingQueuedConnection);
    // In the worker thread, at the moment of emission.
    OstrelDevsWorker *worker = m_worker;
    // Runs inside the worker's emit, where the request must still be held. It uses the local copy
    // of the pointer, so the worker thread does not read m_worker, and it counts into an atomic
    // because the test thread reads the total.
    auto checkHeld = [this, worker] {
        if (!worker->isWaitingForReply())
            ++m_releasedEarly;
    };
    // Direct connections make the check part of the emission itself. Queued ones would run after
    // the worker had moved on, when a released request is quite normal.
    connect(m_worker, &OstrelDevsWorker::jsonArrived, m_worker, checkHeld, Qt::DirectConnection);
    connect(m_worker, &OstrelDevsWorker::tcpError, m_worker, checkHeld, Qt::DirectConnection);
    connect(m_worker, &BaseDeviceWorker::errorOccurred, m_worker, checkHeld, Qt::DirectConnection);
    connect(m_worker, &BaseDeviceWorker::settingsApplied, m_worker, checkHeld, Qt::DirectConnection);
    // Started last, after the connections are made, so the worker handles no event while they are
    // still being set up.
    m_thread->start();
}

void tst_OstrelDevsWorker::cleanup()
{
    // The order matters: quit() ends the event loop, wait() returns once the thread has finished
    // and the worker is destroyed with it, and only then may the QThread be deleted, since
    // deleting a running one aborts the program.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_worker = nullptr;
    // The peer goes after the worker, so its disappearance cannot reach a live worker as a
    // connection error. The capture outlives both.
    m_peer.reset();
    m_capture.reset();
    // Comes last because a failing QCOMPARE returns from the function at once; placed earlier, it
    // would leave the thread running into the next row.
    QCOMPARE(m_releasedEarly.load(), 0);
}

// The emission only posts the call to the worker. When this returns the request is claimed but
// perhaps not yet sent, so callers wait for an outcome or for the peer to receive it.
void tst_OstrelDevsWorker::requestGet(const QString &ip)
{
    claim();
    Q_EMIT getRequested(ip);
}

void tst_OstrelDevsWorker::requestSet(const std::shared_ptr<OstrelDevsConfig> &config)
{
    claim();
    Q_EMIT setRequested(config);
}

void tst_OstrelDevsWorker::claim()
{
    // The outcome of the request before reaches the test before the worker
    // lets go of that request: a claim made at once may find it still held,
    // on a busy machine. A user is never that quick.
    settle();
    // As the controller does: the request is held from the moment it is asked for.
    QVERIFY(m_worker->claimRequest());
}

void tst_OstrelDevsWorker::settle()
{
    // Two steps for two directions: the blocking signal waits until the worker has handled its
    // queue, and processEvents() then delivers the signals it had queued for this object. It does
    // not wait for network replies or time-outs still to come.
    Q_EMIT settleRequested();
    QCoreApplication::processEvents();
}

std::shared_ptr<OstrelDevsConfig> tst_OstrelDevsWorker::config(int ipMode, const QString &deviceIp)
{
    auto config = std::make_shared<OstrelDevsConfig>();
    config->ipMode = ipMode;
    config->deviceIp = deviceIp;
    config->ipAddress = QStringLiteral("10.71.1.120");
    config->subnetMask = QStringLiteral("255.255.255.0");
    config->gateway = QStringLiteral("10.71.1.1");
    return config;
}

QByteArray tst_OstrelDevsWorker::setText(const OstrelDevsConfig &config)
{
    // The number goes first and takes %1. The call with three texts replaces %2, %3 and %4 in a
    // single pass, so no value is searched for markers again.
    return SetTemplate.arg(config.ipMode).arg(config.ipAddress, config.subnetMask, config.gateway).toUtf8();
}

void tst_OstrelDevsWorker::wireTexts()
{
    // Pins the lengths, so an accidental blank added to or lost from the expected texts shows up
    // even if the worker were changed in step. The 147 counts the template with its four
    // two-character markers, not a filled-in request.
    QCOMPARE(GetText.size(), 129);
    QCOMPARE(SetTemplate.size(), 147);
    QCOMPARE(RebootText.size(), 66);

    QVERIFY2(m_peer->listen(NetLab::deviceA), qPrintable(m_peer->errorString()));
    m_peer->setReply(Get, QList<QByteArray>{FixedReply});
    m_peer->setReply(Set, QList<QByteArray>{R"({"jsonrpc":"2.0","result":true,"id":8796})"});

    requestGet(NetLab::deviceA);
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 1, GetWaitMs);
    const auto settings = config(1, NetLab::deviceA);
    requestSet(settings);
    QTRY_COMPARE_WITH_TIMEOUT(m_applied.size(), 1, SetWaitMs);
    // The success signal may arrive before the peer has read the reboot text, so the third request
    // is waited for and not checked at once.
    QTRY_COMPARE(m_peer->requests().size(), 3);

    // Each text arrives whole and alone: nothing before or after it.
    const QList<QByteArray> requests = m_peer->requests();
    QCOMPARE(requests.at(0), GetText);
    QCOMPARE(requests.at(1), setText(*settings));
    QCOMPARE(requests.at(2), RebootText);
    // Three texts over two connections: the read has one of its own, while the write and the
    // reboot that follows it share the other.
    QCOMPARE(m_peer->connectionCount(), 2);
}

// Each row gives the pieces the peer sends and the values the worker must report. Members that are
// missing or of the wrong type are no error: they come out as empty text or mode 0.
void tst_OstrelDevsWorker::configGet_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QString>("ipAddress");
    QTest::addColumn<QString>("subnetMask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<int>("ipMode");

    const QString ip = QStringLiteral("10.71.1.101");
    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("10.71.1.1");
    QTest::addRow("fixed address") << QByteArrayList{FixedReply} << ip << mask << gateway << 0;
    QTest::addRow("automatic")
        << QByteArrayList{R"({"jsonrpc":"2.0","id":4858,"result":{"inet_ipmode":1,"inet_address":"10.71.1.101","inet_netmask":"255.255.255.0","inet_gateway":"10.71.1.1"}})"}
        << ip << mask << gateway << 1;
    QTest::addRow("members missing")
        << QByteArrayList{R"({"jsonrpc":"2.0","result":{"inet_address":"10.71.1.101"},"id":4858})"} << ip << ""
        << "" << 0;
    // A text "1" is not converted to the number 1, nor the number 7 to a text: both members fall
    // back to their defaults while the well-formed address is kept.
    QTest::addRow("ipmode as string")
        << QByteArrayList{R"({"result":{"inet_ipmode":"1","inet_address":"10.71.1.101","inet_netmask":7},"id":4858})"}
        << ip << ""
        << "" << 0;
    // 1.5 is a number but not a whole one, so the mode becomes 0 and is neither rounded nor cut to
    // 1.
    QTest::addRow("ipmode fractional") << QByteArrayList{R"({"result":{"inet_ipmode":1.5},"id":4858})"} << ""
                                       << ""
                                       << "" << 0;
    // The id matches, so the request is answered: an unusable result still ends it with empty
    // values and not with an error.
    QTest::addRow("result not an object") << QByteArrayList{R"({"result":[1,2],"id":4858})"} << ""
                                          << ""
                                          << "" << 0;
    QTest::addRow("result missing") << QByteArrayList{R"({"jsonrpc":"2.0","id":4858})"} << ""
                                    << ""
                                    << "" << 0;

    // A byte stream: a reply may arrive in pieces.
    QTest::addRow("two pieces, id in the first")
        << QByteArrayList{FixedReply.left(FixedReply.size() - 20), FixedReply.mid(FixedReply.size() - 20)} << ip << mask
        << gateway << 0;
    const int idAt = FixedReply.indexOf("\"id\"");
    // The cut falls three bytes into the key: the first piece ends in "id without its closing
    // quote and the second begins with that quote. The id can be found only in the joined bytes,
    // not in either piece.
    QTest::addRow("two pieces, id in the second")
        << QByteArrayList{FixedReply.left(idAt + 3), FixedReply.mid(idAt + 3)} << ip << mask << gateway << 0;
    // Brackets and an escaped quote inside a string, which a plain bracket count would take for
    // structure. The first cut falls right after }] and before the backslash, so the state of
    // being inside a string has to survive from one piece to the next. Mode 2 is reported as it
    // came.
    const QByteArray braces = R"({"result":{"note":"}]\"}{","inet_ipmode":2,"inet_address":"10.71.1.101"},"id":4858})";
    const int cut = braces.indexOf("}]") + 2;
    QTest::addRow("brackets inside a string, cut there")
        << QByteArrayList{braces.left(cut), braces.mid(cut, 10), braces.mid(cut + 10)} << ip << ""
        << "" << 2;
    QTest::addRow("white space around") << QByteArrayList{"\r\n  ", FixedReply + "\r\n"} << ip << mask << gateway << 0;
    // The id of the write stands only inside the nested object. What decides is the outer id, so
    // the text counts as the reply to the read.
    QTest::addRow("both ids: a config.get reply")
        << QByteArrayList{R"({"result":{"inet_ipmode":1,"inet_address":"10.71.1.101","last":{"id":8796}},"id":4858})"}
        << ip << ""
        << "" << 1;
    // Only the reply to the request counts, and what follows it changes
    // nothing.
    QTest::addRow("more after the reply") << QByteArrayList{FixedReply + "}"} << ip << mask << gateway << 0;
    QTest::addRow("the reply twice") << QByteArrayList{FixedReply + FixedReply} << ip << mask << gateway << 0;
    // The foreign reply comes first in the same bytes. It must be passed over without ending the
    // request, and the reply behind it must still be found.
    QTest::addRow("a config.set reply before it")
        << QByteArrayList{R"({"jsonrpc":"2.0","id":8796,"result":true})" + FixedReply} << ip << mask << gateway << 0;
}

void tst_OstrelDevsWorker::configGet()
{
    QFETCH(QByteArrayList, pieces);
    QVERIFY2(m_peer->listen(NetLab::deviceA), qPrintable(m_peer->errorString()));
    m_peer->setReply(Get, pieces);

    requestGet(NetLab::deviceA);
    // The signal arrives while the worker may still be finishing the request; settle() then waits
    // for that, or isWaitingForReply() below could still be true.
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 1, GetWaitMs);
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_tcpErrors, 0);
    QVERIFY(!m_worker->isWaitingForReply());

    const JsonData &data = m_arrived.first();
    // QTEST compares with the column of that name in the current row, which is why these four
    // columns are not fetched above.
    QTEST(data.ipAddress, "ipAddress");
    QTEST(data.subnetMask, "subnetMask");
    QTEST(data.gateway, "gateway");
    QTEST(data.ipMode, "ipMode");

    QCOMPARE(m_peer->requests(), QList<QByteArray>{GetText});
    // The whole list is compared, so one info message more, or the two in another order, fails as
    // well.
    const QStringList infos = m_capture->messagesOfType(QtInfoMsg);
    QCOMPARE(infos,
             (QStringList{
                 QStringLiteral(R"(Config.get request sent to "10.71.1.100" . Waiting for response in readyRead...)"),
                 QStringLiteral("Received config.get response.")}));
    // The worker closes the connection once the reply is handled.
    QTRY_COMPARE(m_peer->closedCount(), 1);
}

// An empty listenOn means that nobody listens, which gives the refused connection. The warnings
// column separates failures that would otherwise look alike: a parse error with no warning was
// found as soon as the text was complete, one with the "incomplete" warning only when the time-out
// fired.
void tst_OstrelDevsWorker::configGetFailure_data()
{
    QTest::addColumn<QString>("listenOn");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QList<DevicePeer::Piece>>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("warnings");

    const QString device = NetLab::deviceA;
    const QString timeout = QStringLiteral("Device did not respond to parameter request.");
    const QStringList timeoutWarning{QStringLiteral("Timeout: device did not respond within 3 seconds.")};
    const QString parseError = QStringLiteral("Invalid response from device (JSON parse error).");
    const QString invalidAddress = QStringLiteral("Connection error:Invalid IPv4 address");
    const QStringList invalidAddressWarning{QLatin1Char('"') + invalidAddress + QLatin1Char('"')};
    using Script = QList<DevicePeer::Piece>;

    QTest::addRow("silence") << device << device << Script{} << timeout << timeoutWarning;
    // Valid JSON with the right number, yet the blank after the colon keeps it from being
    // recognised as the reply. It then counts as a text that answers nothing, so the read ends as
    // unanswered and not as broken.
    QTest::addRow("blank in the id") << device << device
                                     << Script{{0, R"({"jsonrpc":"2.0","result":{"inet_ipmode":1},"id": 4858})", false}}
                                     << timeout << timeoutWarning;
    // The device answered, but its answer never became a JSON text.
    const QStringList incompleteWarning{QStringLiteral("Timeout: device response incomplete after 3 seconds.")};
    QTest::addRow("half a reply") << device << device << Script{{0, FixedReply.left(60), false}} << parseError
                                  << incompleteWarning;
    // The first object is complete but carries another id; the second never closes. The unfinished
    // rest is what turns the time-out into a parse error.
    QTest::addRow("half a reply, then a foreign text")
        << device << device << Script{{0, R"({"id":1}{"jsonrpc":"2.0","id":4858,"result":{)", false}} << parseError
        << incompleteWarning;
    QTest::addRow("an answer that is no JSON")
        << device << device << Script{{0, "HTTP/1.0 400 Bad Request\r\n\r\n", false}} << parseError
        << incompleteWarning;
    // White space alone is no answer, so the message is that of a silent device and not that of a
    // broken reply.
    QTest::addRow("only blanks") << device << device << Script{{0, " \r\n ", false}} << timeout << timeoutWarning;
    QTest::addRow("invalid JSON with the id")
        << device << device << Script{{0, R"({"jsonrpc":"2.0","result":{inet_ipmode:1},"id":4858})", false}}
        << parseError << QStringList();
    // The reply is intact but wrapped, so the outermost text is an array. It carries the awaited
    // id and therefore ends the request at once, as an invalid reply.
    QTest::addRow("array holding the reply")
        << device << device << Script{{0, "[" + FixedReply + "]", false}} << parseError << QStringList();
    // A well-formed reply to the other kind of request counts as no answer at all, so the user is
    // told that the device did not respond.
    QTest::addRow("only the config.set id")
        << device << device << Script{{0, R"({"jsonrpc":"2.0","id":8796,"result":true})", false}} << timeout
        << timeoutWarning;
    // The text carries the awaited id but never closes, so it ends as an invalid reply once the
    // allowance is used up. No warning is logged here, unlike for the foreign texts below, which
    // exceed the allowance without any reply having begun.
    QTest::addRow("never ends, past what a request reads")
        << device << device
        << Script{{0, R"({"id":4858,"pad":")" + QByteArray(40000, 'x'), false}, {200, QByteArray(40000, 'x'), false}}
        << parseError << QStringList();
    // Qt's parser would take the last "result"; the reply is refused instead.
    QTest::addRow("a reply repeating a key")
        << device << device
        << Script{{0, R"({"result":{"inet_ipmode":1},"result":{"inet_ipmode":0},"id":4858})", false}} << parseError
        << QStringList();
    // Neither text has an id, but both repeat a key, which makes them a broken answer: the
    // time-out reports a parse error and not silence.
    QTest::addRow("texts repeating a key")
        << device << device << Script{{0, R"({"a":{"b":1},"a":{"b":1}}{"a":[1],"a":[1]})", false}} << parseError
        << incompleteWarning;
    // One text is 38 bytes long, so 300 of them make 11400 bytes, more than one request may read.
    // Each is valid and answers nothing, so only the allowance can end the request before the
    // time-out.
    const QByteArray foreignTexts = QByteArray(R"({"jsonrpc":"2.0","id":1,"result":true})").repeated(300);
    const QStringList overranWarning{QStringLiteral("Device response exceeds %1 bytes without a reply.")
                                         .arg(OstrelDevsReplyReader::MaxRequestBytes)};
    QTest::addRow("texts past what a request reads")
        << device << device << Script{{0, foreignTexts, false}} << parseError << overranWarning;
    QTest::addRow("connection refused") << QString() << device << Script{} << "Connection error:Connection refused"
                                        << QStringList{QStringLiteral(R"("Connection error:Connection refused")")};
    // The peer does listen on this address, so a worker that accepted it would get through. The
    // connection count checked in configGetFailure() shows that it did not try.
    QTest::addRow("IPv6 address") << QStringLiteral("fd00:71::100") << QStringLiteral("fd00:71::100") << Script{}
                                  << invalidAddress << invalidAddressWarning;
    // QHostAddress reads 10.71.356 as 10.71.1.100.
    QTest::addRow("shorthand address") << device << QStringLiteral("10.71.356") << Script{} << invalidAddress
                                       << invalidAddressWarning;
    QTest::addRow("host name") << device << QStringLiteral("localhost") << Script{} << invalidAddress
                               << invalidAddressWarning;
    // An empty address is refused like any other text that is not an IPv4 address, with the same
    // error and no attempt to connect.
    QTest::addRow("empty") << device << QString() << Script{} << invalidAddress << invalidAddressWarning;
    // Whatever ends the connection while the reply is awaited is told.
    const QString closed = QStringLiteral("Connection error:The remote host closed the connection");
    QTest::addRow("device closes") << device << device << Script{{0, QByteArray(), true}} << closed
                                   << QStringList{QLatin1Char('"') + closed + QLatin1Char('"')};
    // The close takes precedence over the half-received text: the user is told about the
    // connection, not about a parse error.
    QTest::addRow("device closes mid-reply")
        << device << device << Script{{0, FixedReply.left(60), false}, {100, QByteArray(), true}} << closed
        << QStringList{QLatin1Char('"') + closed + QLatin1Char('"')};
    // An aborted connection is reported with the same text as an orderly close.
    DevicePeer::Piece reset;
    reset.reset = true;
    QTest::addRow("device resets") << device << device << Script{reset} << closed
                                   << QStringList{QLatin1Char('"') + closed + QLatin1Char('"')};
    // A config.set reply to a read must not reboot the device nor report a
    // change: the read times out.
    QTest::addRow("config.set reply to a read")
        << device << device << Script{{0, R"({"jsonrpc":"2.0","result":true,"id":8796})", false}} << timeout
        << timeoutWarning;
}

void tst_OstrelDevsWorker::configGetFailure()
{
    QFETCH(QString, listenOn);
    QFETCH(QString, ip);
    QFETCH(QList<DevicePeer::Piece>, reply);
    QFETCH(QString, error);
    QFETCH(QStringList, warnings);

    if (!listenOn.isEmpty())
        QVERIFY2(m_peer->listen(listenOn), qPrintable(m_peer->errorString()));
    m_peer->setReply(Get, reply);

    requestGet(ip);
    // Every failed read emits tcpError once along with its error text. Waiting for the count and
    // then settling brings in the text too, and any surplus signal.
    QTRY_VERIFY_WITH_TIMEOUT(m_tcpErrors > 0, GetWaitMs);
    settle();
    // One outcome for one request: a second error would close the dialog of
    // a request made after this one.
    QCOMPARE(m_tcpErrors, 1);
    // Compared as a whole list, so a second text for the same failure is caught too.
    QCOMPARE(m_errors, QStringList{error});
    QCOMPARE(m_arrived.size(), 0);
    QCOMPARE(m_applied, QStringList());
    QVERIFY(!m_worker->isWaitingForReply());
    QCOMPARE(m_capture->messagesOfType(QtWarningMsg), warnings);
    // No failed read may restart the device, including the row in which the device answers with a
    // successful write reply.
    if (!listenOn.isEmpty())
        QVERIFY(!m_peer->requests().contains(RebootText));
    // An address that is not accepted must be refused before any connection is opened, not after a
    // failed attempt.
    if (error == QLatin1String("Connection error:Invalid IPv4 address"))
        QCOMPARE(m_peer->connectionCount(), 0);
}

// Exactly one of applied and error is filled in each row. "Failed" is an applied outcome, not an
// error: only a reply with an error object goes through errorOccurred.
void tst_OstrelDevsWorker::configSet_data()
{
    QTest::addColumn<int>("ipMode");
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("warnings");

    const QByteArray success = R"({"jsonrpc":"2.0","result":true,"id":8796})";
    QTest::addRow("result true") << 0 << QByteArrayList{success} << "Success"
                                 << "" << QStringList();
    // Mode 1 changes only the number in the request; address, mask and gateway are sent as in mode
    // 0, which the comparison with setText() confirms.
    QTest::addRow("automatic, values still sent") << 1 << QByteArrayList{success} << "Success"
                                                  << "" << QStringList();
    QTest::addRow("two pieces") << 0 << QByteArrayList{success.left(10), success.mid(10)} << "Success"
                                << "" << QStringList();
    QTest::addRow("result false") << 0 << QByteArrayList{R"({"jsonrpc":"2.0","result":false,"id":8796})"} << "Failed"
                                  << "" << QStringList();
    // Only the JSON value true counts as success. The text "true" gives "Failed", as do false and
    // a missing result.
    QTest::addRow("result the text true") << 0 << QByteArrayList{R"({"result":"true","id":8796})"} << "Failed"
                                          << "" << QStringList();
    QTest::addRow("result missing") << 0 << QByteArrayList{R"({"jsonrpc":"2.0","id":8796})"} << "Failed"
                                    << "" << QStringList();
    // A read reports such a text as a parse error, whereas a write turns it into the outcome
    // "Failed".
    QTest::addRow("invalid JSON with the id") << 0 << QByteArrayList{R"({result:true,"id":8796})"} << "Failed"
                                              << "" << QStringList();
    // Qt's parser would take the last "result", true.
    QTest::addRow("a key repeated in the reply")
        << 0 << QByteArrayList{R"({"result":false,"result":true,"id":8796})"} << "Failed"
        << "" << QStringList();
    // The device's message is passed on letter for letter, markup included, behind a fixed prefix.
    // The log carries the code as well, unquoted because it is a number.
    QTest::addRow("error object")
        << 0
        << QByteArrayList{R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Invalid <b>netmask</b>"},"id":8796})"}
        << ""
        << "Configuration error: Invalid <b>netmask</b>"
        << QStringList{QStringLiteral(R"(Config.set error : -32602 "Invalid <b>netmask</b>")")};
    // Only the reply to the request counts, and what follows it changes
    // nothing.
    QTest::addRow("the reply twice") << 0 << QByteArrayList{success + success} << "Success"
                                     << "" << QStringList();
    QTest::addRow("a config.get reply before it") << 0 << QByteArrayList{FixedReply + success} << "Success"
                                                  << "" << QStringList();
}

void tst_OstrelDevsWorker::configSet()
{
    QFETCH(int, ipMode);
    QFETCH(QByteArrayList, pieces);
    QFETCH(QString, applied);
    QFETCH(QString, error);
    QFETCH(QStringList, warnings);

    QVERIFY2(m_peer->listen(NetLab::deviceA), qPrintable(m_peer->errorString()));
    m_peer->setReply(Set, pieces);

    // No config.get first: the worker makes its socket for config.set too.
    const auto settings = config(ipMode, NetLab::deviceA);
    requestSet(settings);
    // Either list may be the one to fill, depending on the row. Waiting for applied alone would
    // let the error row run into the limit.
    QTRY_VERIFY_WITH_TIMEOUT(!m_applied.isEmpty() || !m_errors.isEmpty(), SetWaitMs);
    // The reboot text, if any, arrives before the worker's close.
    QTRY_COMPARE(m_peer->closedCount(), 1);
    // Needed although the connection has closed: a further outcome still in the queue would
    // otherwise be missed by the checks below.
    settle();

    QCOMPARE(m_applied, applied.isEmpty() ? QStringList() : QStringList{applied});
    QCOMPARE(m_errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(m_tcpErrors, 0);
    QVERIFY(!m_worker->isWaitingForReply());
    // The reboot text follows both applied outcomes, "Success" and "Failed"; only the error object
    // holds it back. The comparison takes in the whole list, so the order and the absence of
    // anything else are checked too.
    QList<QByteArray> expected{setText(*settings)};
    if (!applied.isEmpty())
        expected << RebootText;
    QCOMPARE(m_peer->requests(), expected);
    QCOMPARE(m_capture->messagesOfType(QtWarningMsg), warnings);
    QVERIFY(m_capture->messages().contains(QStringLiteral(R"(Configuration update request sent to "10.71.1.100")")));
    QCOMPARE(m_capture->count(QStringLiteral("Settings accepted (config.set). Sending reboot command...")),
             applied.isEmpty() ? 0 : 1);
}

// The texts differ from those of a read: here the connection error has a blank before its colon.
// The last column tells how often tcpError comes as well: once when the device drops an
// established connection, and not at all for time-outs, refused connections, rejected addresses or
// unusable answers.
void tst_OstrelDevsWorker::configSetFailure_data()
{
    QTest::addColumn<QString>("listenOn");
    QTest::addColumn<QString>("deviceIp");
    QTest::addColumn<QList<DevicePeer::Piece>>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("tcpErrors");

    const QString device = NetLab::deviceA;
    using Script = QList<DevicePeer::Piece>;
    QTest::addRow("no reply") << device << device << Script{} << "Device failed to respond to parameter changes."
                              << QStringList{QStringLiteral("Timeout: device did not respond within 5 seconds.")} << 0;
    // Only the closing brace is missing. Result and id are both there, yet the text is not taken
    // as a reply until it is closed.
    QTest::addRow("half a reply") << device << device << Script{{0, R"({"result":true,"id":8796)", false}}
                                  << "Invalid response from device (JSON parse error)."
                                  << QStringList{QStringLiteral("Timeout: device response incomplete after 5 seconds.")}
                                  << 0;
    QTest::addRow("an answer that is no JSON")
        << device << device << Script{{0, "\x15\x03\x01\x00\x02\x02\x0a", false}}
        << "Invalid response from device (JSON parse error)."
        << QStringList{QStringLiteral("Timeout: device response incomplete after 5 seconds.")} << 0;
    QTest::addRow("only the config.get id")
        << device << device << Script{{0, FixedReply, false}} << "Device failed to respond to parameter changes."
        << QStringList{QStringLiteral("Timeout: device did not respond within 5 seconds.")} << 0;
    // The same 11400 bytes as in the read's row: the allowance holds for a write as well, and here
    // too it ends the request before the time-out.
    QTest::addRow("texts past what a request reads")
        << device << device << Script{{0, QByteArray(R"({"jsonrpc":"2.0","id":1,"result":true})").repeated(300), false}}
        << "Invalid response from device (JSON parse error)."
        << QStringList{QStringLiteral("Device response exceeds %1 bytes without a reply.")
                           .arg(OstrelDevsReplyReader::MaxRequestBytes)}
        << 0;
    QTest::addRow("connection refused") << QString() << device << Script{} << "Connection error : Connection refused"
                                        << QStringList{QStringLiteral(R"("Connection error : Connection refused")")}
                                        << 0;
    QTest::addRow("not an IPv4 literal") << QStringLiteral("fd00:71::100") << QStringLiteral("fd00:71::100") << Script{}
                                         << "Connection error : Invalid IPv4 address"
                                         << QStringList{QStringLiteral(R"("Connection error : Invalid IPv4 address")")}
                                         << 0;
    QTest::addRow("host name") << device << QStringLiteral("localhost") << Script{}
                               << "Connection error : Invalid IPv4 address"
                               << QStringList{QStringLiteral(R"("Connection error : Invalid IPv4 address")")} << 0;
    QTest::addRow("config.get reply to a write")
        << device << device << Script{{0, FixedReply, false}} << "Device failed to respond to parameter changes."
        << QStringList{QStringLiteral("Timeout: device did not respond within 5 seconds.")} << 0;
    // The device dropping the connection before it answered is told.
    const QString closed = QStringLiteral("Connection error : The remote host closed the connection");
    const QStringList closedWarning{QLatin1Char('"') + closed + QLatin1Char('"')};
    QTest::addRow("device closes") << device << device << Script{{0, QByteArray(), true}} << closed << closedWarning
                                   << 1;
    DevicePeer::Piece reset;
    reset.reset = true;
    QTest::addRow("device resets") << device << device << Script{reset} << closed << closedWarning << 1;
}

void tst_OstrelDevsWorker::configSetFailure()
{
    QFETCH(QString, listenOn);
    QFETCH(QString, deviceIp);
    QFETCH(QList<DevicePeer::Piece>, reply);
    QFETCH(QString, error);
    QFETCH(QStringList, warnings);
    QFETCH(int, tcpErrors);

    if (!listenOn.isEmpty())
        QVERIFY2(m_peer->listen(listenOn), qPrintable(m_peer->errorString()));
    m_peer->setReply(Set, reply);

    requestSet(config(0, deviceIp));
    // Unlike a read, most failed writes emit no tcpError, so the error text has to be able to end
    // the wait by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!m_errors.isEmpty() || m_tcpErrors > 0, SetWaitMs);
    settle();
    QCOMPARE(m_errors, QStringList{error});
    QCOMPARE(m_tcpErrors, tcpErrors);
    QCOMPARE(m_applied, QStringList());
    QCOMPARE(m_arrived.size(), 0);
    QVERIFY(!m_worker->isWaitingForReply());
    QCOMPARE(m_capture->messagesOfType(QtWarningMsg), warnings);
    // The two failure texts differ before this ending. As with a read, a rejected address must not
    // lead to a connection, and a write that failed must not be followed by a reboot.
    if (error.endsWith(QLatin1String("Invalid IPv4 address")))
        QCOMPARE(m_peer->connectionCount(), 0);
    else if (!listenOn.isEmpty())
        QVERIFY(!m_peer->requests().contains(RebootText));
}

void tst_OstrelDevsWorker::getTimeoutDoesNotReachSet()
{
    QVERIFY2(m_peer->listen(NetLab::deviceA), qPrintable(m_peer->errorString()));
    m_peer->setReply(Get, QList<QByteArray>{FixedReply});
    // The set is never answered: its own time-out ends it, 5 s after it was
    // sent. The answered get's 3 s, left running, would end it less than 3 s
    // after. A busy machine only makes the end later, never earlier; a
    // device that answered between the two would have to be on time.
    requestGet(NetLab::deviceA);
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 1, GetWaitMs);
    // Started before the request is claimed and sent, so the measured time can only be longer than
    // the worker's own wait. That errs on the side that cannot fail the lower bound by mistake.
    QElapsedTimer sinceSet;
    sinceSet.start();
    requestSet(config(0, NetLab::deviceA));
    QTRY_VERIFY_WITH_TIMEOUT(!m_errors.isEmpty(), SetWaitMs);
    // Qt's coarse timers may fire up to 5 % early, and the clocks round to the
    // millisecond: 4.5 s still tells the set's 5 s from the get's 3 s.
    QVERIFY2(sinceSet.elapsed() >= 5000 * 90 / 100, qPrintable(QString::number(sinceSet.elapsed())));
    settle();
    QCOMPARE(m_errors, QStringList{QStringLiteral("Device failed to respond to parameter changes.")});
    QCOMPARE(m_tcpErrors, 0);
    // The warning names the time-out that fired: 5 seconds is the write's. A leftover read
    // time-out would have logged 3 seconds.
    QCOMPARE(m_capture->messagesOfType(QtWarningMsg),
             QStringList{QStringLiteral("Timeout: device did not respond within 5 seconds.")});
    QCOMPARE(m_applied, QStringList());
}

// Sends a request of another type and a null pointer, both without a claim. Neither may connect,
// emit an outcome or log a line. settle() is enough as a wait, because both calls have been
// handled when it returns.
void tst_OstrelDevsWorker::foreignRequestIsIgnored()
{
    QVERIFY2(m_peer->listen(NetLab::deviceA), qPrintable(m_peer->errorString()));
    Q_EMIT setRequested(std::make_shared<ForeignConfig>());
    Q_EMIT setRequested(ConfigPtr());
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_tcpErrors, 0);
    QCOMPARE(m_applied, QStringList());
    QCOMPARE(m_capture->messages(), QStringList());
    QCOMPARE(m_peer->connectionCount(), 0);
}

void tst_OstrelDevsWorker::discoveryProbeAndReply()
{
    // A reply of the exact size the worker expects, zero except for the bytes set below. The name
    // goes in at offset 19, right behind the four bytes at 15 to 18, and replaces as many bytes as
    // it has, so the size stays the same.
    QByteArray reply(OstrelDevsWorker::ReplySize, '\0');
    reply[1] = 0x54;
    reply[2] = 2;
    reply[3] = 1;
    reply[4] = 0x2A;
    qToLittleEndian<quint32>(0x0002000A, reply.data() + 15);
    reply.replace(19, 4, "Lab1");
    // The first byte is chosen so that all bytes add up to 0 modulo 256. It is still 0 while the
    // sum is taken: the others add up to 461, which is 205 modulo 256, so the first byte becomes
    // 51, and 205 + 51 = 256.
    quint8 sum = 0;
    for (const char c : qAsConst(reply))
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    reply[0] = static_cast<char>(static_cast<quint8>(-sum));

    // Guards probes, which the socket's lambda fills while the test function goes on and later
    // reads the list.
    std::mutex mutex;
    QList<QNetworkDatagram> probes;
    bool bound = false;
    m_peer->runInDevices([&](QObject *context) {
        auto *socket = new QUdpSocket(context);
        bound = socket->bind(QHostAddress::AnyIPv4, OstrelDevsWorker::DiscoveryPort, QUdpSocket::ShareAddress);
        // The pointer is captured by value because it is a local of the enclosing lambda, which
        // has returned by the time data arrives. The rest is captured by reference and belongs to
        // the test function, so the socket has to be gone before that function ends.
        connect(socket, &QUdpSocket::readyRead, socket, [&, socket] {
            // One readyRead may stand for several datagrams, so the queue is emptied each time;
            // otherwise a probe could stay unanswered and the count of three would not be reached.
            while (socket->hasPendingDatagrams()) {
                const QNetworkDatagram probe = socket->receiveDatagram();
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    probes << probe;
                }
                socket->writeDatagram(reply, probe.senderAddress(), static_cast<quint16>(probe.senderPort()));
            }
        });
    });
    QVERIFY(bound);

    Q_EMIT startRequested();
    // One probe out of every IPv4 address of the PC's interfaces that are up.
    QTRY_COMPARE(m_found.size(), 3);

    QStringList senders;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const QNetworkDatagram &probe : qAsConst(probes)) {
            QCOMPARE(probe.data(), QByteArray::fromHex("ff0402fb"));
            // Rebuilt from the plain IPv4 number, so that the text is in dotted form even if the
            // socket reported the sender as an IPv4-mapped IPv6 address.
            senders << QHostAddress(probe.senderAddress().toIPv4Address()).toString();
        }
    }
    // Probes arrive in no fixed order, so both lists are sorted as text before the comparison. The
    // expected lists therefore have to stand in text order too.
    senders.sort();
    QCOMPARE(senders, (QStringList{NetLab::lanA1, NetLab::lanA2, NetLab::lanB}));

    QStringList devices;
    for (const BaseDeviceInfo &info : qAsConst(m_found)) {
        QCOMPARE(info.name, QStringLiteral("Lab1"));
        QCOMPARE(info.firmwareVersion, QStringLiteral("2.a"));
        devices << info.ipAddress;
    }
    devices.sort();
    QCOMPARE(
        devices,
        (QStringList{QStringLiteral("10.71.1.100"), QStringLiteral("10.71.2.100"), QStringLiteral("192.168.71.100")}));
    QCOMPARE(m_capture->startingWith(QStringLiteral("Sent \"\\xFF\\x04\\x02\\xFB\" to 255.255.255.255 from")).size(),
             3);

    Q_EMIT stopRequested();
    // This log line is the only sign of the end of discovery that the test waits for, as Stop
    // emits nothing it listens to.
    QTRY_COMPARE(m_capture->count(QStringLiteral("All sockets closed and scheduled for deletion.")), 1);
    // Deletes the socket, whose lambda refers to this function's locals, before they go out of
    // scope. It runs through the peer, as the creation did.
    m_peer->runInDevices([](QObject *context) { qDeleteAll(context->findChildren<QUdpSocket *>()); });
}

// Discovery and the settings exchange share one worker but must not disturb each other: starting
// and stopping discovery while a reply is awaited must leave that connection open and the request
// alive.
void tst_OstrelDevsWorker::stopLeavesSettingsExchange()
{
    QVERIFY2(m_peer->listen(NetLab::deviceA), qPrintable(m_peer->errorString()));
    // The reply has to be still outstanding when Stop runs, or the test would show nothing; hence
    // the 500 in front of it.
    m_peer->setReply(Get, QList<DevicePeer::Piece>{{500, FixedReply, false}});

    requestGet(NetLab::deviceA);
    // Waits until the request has reached the device, so that Start and Stop fall between request
    // and reply and not before the connection exists.
    QTRY_COMPARE(m_peer->requests().size(), 1);
    Q_EMIT startRequested();
    Q_EMIT stopRequested();
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 1, GetWaitMs);
    settle();
    QCOMPARE(m_arrived.first().ipAddress, QStringLiteral("10.71.1.101"));
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_tcpErrors, 0);
}

// Starts a QCoreApplication without a GUI: queued signals, the QTRY waits and processEvents() need
// the application object, but no display.
QTEST_GUILESS_MAIN(tst_OstrelDevsWorker)
#include "tst_ostreldevsworker.moc"
