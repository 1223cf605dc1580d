#pragma once

#include <QString>
#include <QtGlobal>

// Whether a device could live with a fixed address, mask and gateway. A slip
// of the finger (a loopback or broadcast address, a gateway in another
// subnet) would strand the device where only a reset by hand brings it back,
// so the settings dialogs and every batch refuse such values before anything is
// sent.
class FixedAddressCheck
{
public:
    // Why no device can use ADDRESS in the subnet given by MASK; empty when
    // it can.
    static QString addressProblem(quint32 address, quint32 mask);
    // Why a device at ADDRESS could not use GATEWAY; empty when it can.
    // 0.0.0.0 is no gateway at all, and always allowed.
    static QString gatewayProblem(quint32 gateway, quint32 address, quint32 mask);
};
