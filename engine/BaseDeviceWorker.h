#pragma once

#include "engine/DatagramInbox.h"
#include "model/BaseDeviceInfo.h"
#include "model/ILinkConfig.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QVector>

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
    // A batch change numbered REQUEST (see ILinkConfig::request) reached a
    // new stage, STATUS ("Sent").
    void requestProgress(quint64 request, QString status);
    // A batch change ended: exactly once per request, with the device's
    // verdict or the reason it failed.
    void requestEnded(quint64 request, bool success, QString status);

public Q_SLOTS:
    // Starts the family's search, numbered SEARCH.
    void beginSearch(quint64 search);
    virtual void processIncomingDatagram(const QNetworkDatagram &data) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetNewParams(ConfigPtr config) = 0;

protected:
    void prepareSockets();
    void SendBroadcast(const QByteArray &data, quint16 port);
    void stopAndClearSockets();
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
};
