#pragma once

#include "model/BaseDeviceInfo.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVector>

class DeviceManager;

// Asks the network whether anything other than the device being changed answers on an address.
class AddressCheck : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QHostAddress address; // the address the device is to be given
        BaseDeviceInfo device; // the device being changed (its MAC, serial, family, current address)
    };
    enum class Use { Free, InUse, Untested };
    struct Outcome
    {
        QHostAddress address;
        Use use = Use::Untested;
        QString text; // the sentence the user reads, e.g. "10.1.2.3 answers ping: in use"
        QString answeringMac; // "00-11-22-33-44-55" when ARP named the host, else empty
    };
    // The platform's check. MANAGER, when given, also sends the families' probes to each address.
    static AddressCheck *create(DeviceManager *manager, QObject *parent = nullptr);
    using QObject::QObject;
    // All REQUESTS at once, paced; checked() once per request (INDEX into REQUESTS), then finished().
    virtual void start(const QVector<Request> &requests) = 0;
    virtual void cancel() = 0;

    // What the network said about one address, which judge() weighs.
    struct Evidence
    {
        // The address is one of the PC's own.
        bool pcAddress = false;
        // The routing table has a way to the address.
        bool routed = true;
        // On one of the PC's networks, asked by ARP (and ARP could be asked).
        bool onLink = false;
        bool arpAsked = false;
        // The link address that answered ARP; empty when nothing did.
        QString arpMac;
        // Behind a router: ping could be sent (the system lets this user),
        // was answered, or the router reported the host unreachable.
        bool pingAllowed = true;
        bool pingAnswered = false;
        bool hostUnreachable = false;
        // The first TCP port that answered, 0 for none; refused (a reset)
        // proves a host as much as an accepted connection.
        quint16 tcpPort = 0;
        // The devices of ours that answered a family's probe on the address.
        QVector<BaseDeviceInfo> devices;
    };
    // The verdict on REQUEST from EVIDENCE: the device's own address and an
    // answer from the device itself are not "in use"; an address nothing
    // could be asked about is neither free nor in use.
    static Outcome judge(const Request &request, const Evidence &evidence);
    // The same link address, whatever its spelling ("00:11:..", "00-11-..").
    static bool sameMac(const QString &a, const QString &b);
    // "00-11-22-33-44-55" from six bytes.
    static QString macText(const QByteArray &bytes);
    // The TCP ports asked behind a router.
    static const QVector<quint16> &tcpPorts();
Q_SIGNALS:
    void checked(int index, AddressCheck::Outcome outcome);
    void finished();
};

Q_DECLARE_METATYPE(AddressCheck::Outcome)
