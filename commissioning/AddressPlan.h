#pragma once

#include "model/AddressAssignment.h"
#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

// What a change of addresses for several listed devices at once would do to
// each of them, worked out before anything is sent: the devices in list
// order, each with its new address or the reason it is left alone.
class AddressPlan
{
public:
    enum class Action {
        Change,
        // A family whose devices only answer the search.
        NotChangeable,
        // The same device as an earlier row: changed there.
        Duplicate,
        Refused,
    };

    struct Row
    {
        BaseDeviceInfo device;
        Action action = Action::Change;
        AddressAssignment assignment;
        // Why the device is left alone; empty for a change.
        QString reason;
        // The plan file's line the row comes from, from 1; 0 when the form
        // made it.
        int line = 0;
    };

    // The form: automatic addresses, or fixed ones counting up from FIRST,
    // all with MASK (a valid subnet mask) and GATEWAY (0: none).
    struct Form
    {
        bool automatic = true;
        quint32 first = 0;
        quint32 mask = 0;
        quint32 gateway = 0;
        // Addresses another host answers on: the count passes over them.
        QSet<quint32> skip;
    };

    // SELECTED: the rows to change, in list order. LISTED: every listed
    // record, to tell which addresses devices already answer from.
    // CHANGEABLE: the families whose settings can be changed.
    static QVector<Row> make(const QList<BaseDeviceInfo> &selected, const QList<BaseDeviceInfo> &listed,
                             const Form &form, const QSet<int> &changeable);

    // The address column's text: the fixed address, or "Automatic".
    static QString addressText(const Row &row);

    // Why DEVICE could not take the fixed ADDRESS, MASK and GATEWAY: an
    // address no device can use, a gateway off the subnet or the address
    // itself, an address another listed device answers from. Empty when it
    // can.
    static QString fixedProblem(quint32 address, quint32 mask, quint32 gateway, const BaseDeviceInfo &device,
                                const QList<BaseDeviceInfo> &listed);
    // Why DEVICE's settings could not be sent to it safely (an OstrelDevs
    // device takes them over TCP at an address another device answers from
    // too); empty when they can.
    static QString reachProblem(const BaseDeviceInfo &device, const QList<BaseDeviceInfo> &listed);

    // The same device in two records: the same family, serial number and MAC
    // address.
    static bool sameDevice(const BaseDeviceInfo &a, const BaseDeviceInfo &b);
    // A device as a reason names it: its name and serial number.
    static QString describe(const BaseDeviceInfo &device);
};
