#pragma once

#include "ui/ResultModel.h"
#include "engine/LocalNetworks.h"
#include "model/BaseDeviceInfo.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <vector>

// Marks the rows whose address an installer cannot use as it is: a device
// outside every network of the PC, and two devices answering from one
// address. A device outside them that a search range found is marked too,
// as one reached through a router. A mark is an icon in the address cell with a tool tip; the cell's
// text stays the address, so copying and sorting are untouched.
class AddressHints
{
public:
    // Forgets the rows of the last search; the networks are the PC's as the
    // new search uses them.
    void reset(const QList<LocalNetworks::Network> &networks);

    // Marks the row numbered ROW of MODEL (just added for RECORD) and, when
    // it is a second device on an address, the rows of the devices already
    // there. Every row of a search is in one model, which holds the rows'
    // records: a second row from an address reads the first one's there.
    void add(ResultModel *model, int row, const BaseDeviceInfo &record);

    // What tells two devices apart: the MAC address, or the serial number
    // where the reply carries no MAC address.
    static QString identity(const BaseDeviceInfo &record);

    // True when RECORD's address is an IPv4 address in none of NETWORKS.
    static bool isOutside(const BaseDeviceInfo &record, const QList<LocalNetworks::Network> &networks);

    // The PC's networks as a tool tip lists them: "10.71.1.1/24 (lanA), ...".
    static QString ownNetworksText(const QList<LocalNetworks::Network> &networks);

    // The tool tip of a device outside every one of NETWORKS. It names no
    // device (the row does), so that one text serves every such row: a burst
    // of replies from outside costs no text of its own per row.
    static QString outsideText(const QList<LocalNetworks::Network> &networks);

    // The tool tip of a device outside every one of NETWORKS that answered
    // a probe of the search range RANGE: one text for every device that
    // range found.
    static QString routedText(const QString &range, const QList<LocalNetworks::Network> &networks);

    // The tool tip of a device that shares its address with OTHER_COUNT
    // other devices, naming those in OTHERS (at most three are named, the
    // rest are "more devices").
    static QString conflictText(const BaseDeviceInfo &record, const QList<BaseDeviceInfo> &others, int otherCount);

    // Family, name, serial number and MAC address, as a tool tip names a device.
    static QString describeDevice(const BaseDeviceInfo &record);

private:
    struct Device
    {
        BaseDeviceInfo record;
        QList<int> rows;
    };

    // The conflict mark last made for an address, with what it names and
    // the count it was made for (up to one past the named devices).
    struct SharedMark
    {
        QStringList namedKeys;
        int otherCount = -1;
        QSharedPointer<const ResultModel::Mark> mark;
    };

    // Two or more rows from one address: its distinct devices by identity,
    // and its conflict mark.
    struct Crowd
    {
        QMap<QString, Device> devices;
        SharedMark conflict;
    };

    // One address as this search saw it: its first row, whether it lies
    // outside the PC's networks (worked out once), and its crowd once a
    // second row comes from it. Almost every address of a search has one
    // row: it costs this much, and its device's identity is not worked out.
    struct Address
    {
        qint32 firstRow = -1;
        // In m_crowds; -1 while the address has one row.
        qint32 crowd = -1;
        bool outside = false;
    };

    // RANGE: the search range that found the row's device, empty for a
    // broadcast's find. CROWD: the address's, null while it has one row.
    void mark(ResultModel *model, int row, const QString &key, const QString &range, bool outside, Crowd *crowd);
    void loadIcons();

    QList<LocalNetworks::Network> m_networks;
    // Made once per search and shared by every row outside the networks.
    QString m_outsideText;
    QSharedPointer<const ResultModel::Mark> m_outsideMark;
    // By search range: made when the range's first find is listed.
    QHash<QString, QSharedPointer<const ResultModel::Mark>> m_routedMarks;
    // Looked up once: the style builds an icon anew on every request.
    QIcon m_outsideIcon;
    QIcon m_conflictIcon;
    // By address text.
    QHash<QString, Address> m_addresses;
    std::vector<Crowd> m_crowds;
};
