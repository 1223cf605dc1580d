#pragma once

#include "commissioning/AddressPlanFile.h"
#include "engine/LocalNetworks.h"
#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QSet>
#include <QString>

// A new unit put where a saved one was: a device of the saved list that no
// longer answers ("Not found") and one heard now that the list does not hold
// ("New"), of the same family. The new unit takes the missing one's address,
// mask and gateway through a one-line plan, so that Assign Addresses checks,
// sends and verifies it as it does any plan line.
//
// The saved list gives the address. The mask is the saved one, else that of
// the PC's network that holds the address, else 255.255.255.0; the gateway
// is the saved one, else none.
class ReplacementPair
{
public:
    // What the saved list holds of the missing unit's settings besides its
    // address; 0 where it holds nothing.
    struct Saved
    {
        quint32 mask = 0;
        quint32 gateway = 0;
    };

    // The missing unit as saved, the new one as heard.
    BaseDeviceInfo missing;
    BaseDeviceInfo replacement;
    // The missing unit's key in the saved list (its MAC address, else its
    // family and serial number): what follows it to the new unit besides
    // its settings, such as a label.
    QString missingKey;
    // The plan line that gives the new unit the missing one's settings.
    AddressPlanFile::Line line;
    // How the mask and the gateway were chosen, for the preview to say.
    QString settingsNote;
    // Why the two cannot be paired; empty when they can.
    QString problem;

    bool ok() const { return problem.isEmpty(); }

    // Why REPLACEMENT cannot take MISSING's place: another family, a family
    // not in CHANGEABLE, no MAC address and no serial number to name it
    // by, no address saved. Empty when it can.
    static QString pairProblem(const BaseDeviceInfo &missing, const BaseDeviceInfo &replacement,
                               const QSet<int> &changeable);
    // The pair with its plan line; NETWORKS: the PC's, for the mask.
    static ReplacementPair make(const BaseDeviceInfo &missing, const Saved &saved, const BaseDeviceInfo &replacement,
                                const QList<LocalNetworks::Network> &networks, const QSet<int> &changeable);
    // Those of CANDIDATES that may pair with RECORD, each device once:
    // new ones for a missing RECORD (RECORD_MISSING), else missing ones.
    static QList<BaseDeviceInfo> partners(const BaseDeviceInfo &record, bool recordMissing,
                                          const QList<BaseDeviceInfo> &candidates, const QSet<int> &changeable);
    // The mask for ADDRESS: SAVED, else the mask of the network of NETWORKS
    // that holds it, else 255.255.255.0.
    static quint32 maskFor(quint32 address, quint32 saved, const QList<LocalNetworks::Network> &networks);
    // The missing unit's key, as the saved list tells devices apart.
    static QString keyOf(const BaseDeviceInfo &missing);
};
