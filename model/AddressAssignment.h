#pragma once

#include <QMetaType>
#include <QString>

// New network settings for one device of a batch: an automatic address, or a
// fixed address, mask and gateway as dotted decimal texts without leading
// zeros.
struct AddressAssignment
{
    bool automatic = true;
    QString ipAddress;
    QString subnetMask;
    QString gateway;
};

Q_DECLARE_METATYPE(AddressAssignment)
