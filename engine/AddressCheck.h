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
        QHostAddress address;  // the address the device is to be given
        BaseDeviceInfo device; // the device being changed (its MAC, serial, family, current address)
    };
    enum class Use { Free, InUse, Untested };
    struct Outcome
    {
        QHostAddress address;
        Use use = Use::Untested;
        QString text;         // the sentence the user reads, e.g. "10.1.2.3 answers ping: in use"
        QString answeringMac; // "00-11-22-33-44-55" when ARP named the host, else empty
    };
    // The platform's check. MANAGER, when given, also sends the families' probes to each address.
    static AddressCheck *create(DeviceManager *manager, QObject *parent = nullptr);
    using QObject::QObject;
    // All REQUESTS at once, paced; checked() once per request (INDEX into REQUESTS), then finished().
    virtual void start(const QVector<Request> &requests) = 0;
    virtual void cancel() = 0;
Q_SIGNALS:
    void checked(int index, AddressCheck::Outcome outcome);
    void finished();
};

Q_DECLARE_METATYPE(AddressCheck::Outcome)
