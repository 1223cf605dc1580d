#pragma once

#include "commissioning/AddressPlan.h"
#include "commissioning/AddressPlanFile.h"

#include <QList>
#include <QSet>
#include <QVector>

// Finds the listed device each line of an address plan means, and what the
// batch would do with it, before anything is sent. A line names its device
// by MAC address, or else by serial number (and family, where two families
// share a serial number); records of one device heard more than once count
// as one device.
//
// A line is refused, with the reason, when it could not be read, matches no
// listed device or several, names a device of a family that only answers the
// search, plans a device another line plans too, plans an address another
// line plans for another device, or fails the rules every batch keeps
// (AddressPlan::fixedProblem and reachProblem).
class PlanMatcher
{
public:
    // One row per plan line, in file order. A row whose line matches no
    // single device carries the line's MAC address, serial number and family
    // as its device.
    static QVector<AddressPlan::Row> match(const AddressPlanFile &plan, const QList<BaseDeviceInfo> &listed,
                                           const QSet<int> &changeable);
};
