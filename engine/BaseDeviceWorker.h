#pragma once

#include "engine/DatagramInbox.h"
#include "engine/SweepPlan.h"
#include "model/BaseDeviceInfo.h"
#include "model/ILinkConfig.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVector>

#include <vector>

class QNetworkDatagram;
class QTimer;
class QUdpSocket;

// The half of a family that lives in the family's own thread: it owns the
// broadcast sockets (one per IPv4 interface address) and runs the family's
// protocols.
class BaseDeviceWorker : public QObject
{
    Q_OBJECT

public:
    BaseDeviceWorker();
    ~BaseDeviceWorker() override;

Q_SIGNALS:
    void dataReady(BaseDeviceInfo info);
    void errorOccurred(QString message);
    void settingsApplied(QString msg);
    // The records of every reply decoded since the last hand-off, in their
    // order: what crosses to the GUI thread, one queued call for many
    // replies instead of one per reply. SEARCH is the number the worker's
    // latest search was begun with, so that the GUI thread can tell the
    // records of a search it has since stopped or replaced.
    void recordsReady(QVector<BaseDeviceInfo> records, quint64 search);
    // The search numbered SEARCH has ended this family's sweep of its range
    // number RANGE (an index into the sweep plan's ranges): its probes went
    // out FIRST_MS to LAST_MS after the search began, in ROUNDS rounds. What
    // the log says of each range's sweep.
    void rangeSwept(quint64 search, int range, qint64 firstMs, qint64 lastMs, int rounds);
    // A batch change numbered REQUEST (see ILinkConfig::request) reached a
    // new stage, STATUS ("Sent").
    void requestProgress(quint64 request, QString status);
    // A batch change ended: exactly once per request, with the device's
    // verdict or the reason it failed.
    void requestEnded(quint64 request, bool success, QString status);

public Q_SLOTS:
    // Starts the family's search, numbered SEARCH; its probe also goes to
    // every address that SWEEP lists.
    void beginSearch(quint64 search, SweepPlanPtr sweep = {});
    // Sends the family's discovery probe to each of ADDRESSES alone, from
    // the socket bound to the PC address SOURCES names for it (where its
    // route leaves), opening the sockets if no search runs: what answers is
    // decoded as any reply is. The address check asks this, to learn whether
    // a device of ours answers on an address.
    void probeAddresses(QVector<quint32> addresses, QVector<quint32> sources);
    virtual void processIncomingDatagram(const QNetworkDatagram &data) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetNewParams(ConfigPtr config) = 0;

protected:
    struct ProbeDatagram
    {
        QByteArray bytes;
        quint16 port = 0;
    };
    // The family's discovery probe as probeAddresses sends it; none unless
    // the family names one.
    virtual ProbeDatagram discoveryProbe() const;

    void prepareSockets();
    void SendBroadcast(const QByteArray &data, quint16 port);
    // The discovery probe: broadcast at once, and sent to every address of
    // the search's ranges at the sweep's pace.
    void SendProbe(const QByteArray &probe, quint16 port);
    // DATA to one device, from the socket whose network the routing table
    // sends it through (a device behind a router answers only to that
    // socket). False when no socket of ours reaches it.
    bool SendTo(const QByteArray &data, quint16 port, const QHostAddress &destination);
    // Whether ADDRESS was probed by the running search's sweep or by
    // probeAddresses: a device that may be behind a router, which no
    // broadcast of ours reaches.
    bool isSwept(const QHostAddress &address) const;
    void stopAndClearSockets();
    // Keeps the sockets' safety read going for MS milliseconds outside a
    // search too: a reply is expected (a settings confirmation).
    void expectRepliesFor(int ms);
    // Logs the "Found" line of a decoded reply and hands its record on.
    void reportFound(const BaseDeviceInfo &info);

    QList<QUdpSocket *> m_sockets;

private:
    void readAllSockets();
    void readSignalledSockets();
    void decodeInbox();
    void destroySockets();
    void collect(const BaseDeviceInfo &info);
    void handOff();
    void sendDueProbes();
    void endSweep();
    QUdpSocket *socketBoundTo(quint32 address) const;

    DatagramInbox m_inbox;
    bool m_decodeQueued = false;
    QTimer *m_sweep;
    // A socket that signals a datagram is read a moment later, with whatever
    // came meanwhile on the others that signalled.
    QTimer *m_readSoon;
    QVector<QUdpSocket *> m_signalled;
    // Records waiting for their hand-off, and the pace of hand-offs.
    QVector<BaseDeviceInfo> m_outbox;
    QTimer *m_handOffTimer;
    QElapsedTimer m_sinceHandOff;
    quint64 m_search = 0;
    // From the start of a search until its stop.
    bool m_searching = false;
    QElapsedTimer m_clock;
    qint64 m_expectUntilMs = 0;
    // The running search's sweep: its plan, the probe it sends, the round and
    // how far it has come in it, and the beat it is sent on.
    SweepPlanPtr m_plan;
    QByteArray m_sweepProbe;
    quint16 m_sweepPort = 0;
    size_t m_sweepNext = 0;
    int m_round = 0;
    QElapsedTimer m_sinceSearch;
    // The pace counts from the start of the sweep, or from the end of a wait
    // for an address's gap between rounds: a wait is not made up for by a
    // burst.
    QElapsedTimer m_sinceSweep;
    quint64 m_paceSent = 0;
    bool m_paceHeld = false;
    QTimer *m_sweepBeat;
    // Per target of the plan: whether this family's probe has been answered
    // from there, and when it was last sent (-1: not yet).
    std::vector<bool> m_answered;
    std::vector<qint64> m_lastSentMs;
    size_t m_unanswered = 0;
    // Per range: its first and last probe, and the rounds that probed it.
    struct RangeSweep
    {
        qint64 firstMs = -1;
        qint64 lastMs = -1;
        int rounds = 0;
        int lastRound = 0;
    };
    QVector<RangeSweep> m_rangeSweeps;
    // The sender of the datagram being decoded: a reply from a swept address
    // names the range that found it.
    quint32 m_decodingFrom = 0;
    // The addresses probeAddresses has sent the probe to, until the sockets
    // close.
    QSet<quint32> m_probed;
};
