#pragma once

#include "model/BaseDeviceInfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// A list of devices saved on an earlier visit, against which the devices
// heard now are told apart: new, moved, changed or as saved, and the saved
// ones not heard at all. One device is one MAC address when both records
// carry one, else one serial number of one family.
//
// The saved list may hold a device more than once (repeated replies are
// listed and saved as they came): its rows make one saved device, with every
// address it was saved at. A reply from any of them is no move.
//
// Looking a record up costs the same however long the saved list is, so
// that the results list can mark each row as it comes.
class ListComparison
{
public:
    enum Kind { New, Moved, Changed, AsSaved, Missing };

    // What one record heard now is, against the saved list.
    struct Outcome
    {
        Kind kind = New;
        // The saved device it is, or -1 when new.
        int device = -1;
        // For a move: the address the device was saved at.
        QString savedAddress;
        // The saved name and firmware where they differ from the record's,
        // else empty.
        bool nameChanged = false;
        bool firmwareChanged = false;
        QString savedName;
        QString savedFirmware;
    };

    // One line of a report: a device and what happened to it.
    struct Difference
    {
        Kind kind = New;
        // The record heard now (for a missing device: as saved).
        BaseDeviceInfo record;
        Outcome outcome;
    };

    ListComparison() = default;
    explicit ListComparison(const QList<BaseDeviceInfo> &saved);

    Outcome compare(const BaseDeviceInfo &record) const;

    // Saved devices, each once however many rows it had.
    int deviceCount() const { return m_devices.size(); }
    // The first saved row of DEVICE.
    const BaseDeviceInfo &savedDevice(int device) const;
    const QStringList &savedAddresses(int device) const;

    // Every device heard now that is not as saved, and every saved device
    // not heard: one entry per device, whatever number of replies it sent.
    // A device heard from one of its saved addresses has not moved, though
    // it answered from another too.
    QList<Difference> differences(const QList<BaseDeviceInfo> &heard) const;

    // The column text of an outcome: "New", "Moved from 10.1.2.3",
    // "Changed: name (was X)", "As saved"; and of a missing device.
    static QString text(const Outcome &outcome);
    static QString missingText();

    // A MAC address in one spelling (00-1A-2B-3C-4D-5E) whether written with
    // dashes, colons, dots or none, in either case; empty for an empty text.
    // A text that is no MAC address stays as written, upper case.
    static QString normalisedMac(const QString &text);
    // How a report names a device: its MAC address, else its serial number.
    static QString deviceName(const BaseDeviceInfo &record);

private:
    struct Device
    {
        BaseDeviceInfo first;
        QStringList addresses;
        // Each saved row's address, name and firmware: a device has a row
        // or a few, looked through one by one.
        struct Row
        {
            QString address;
            QString name;
            QString firmware;
        };
        QVector<Row> rows;
        bool hasMac = false;
    };

    static QString serialKey(const BaseDeviceInfo &record, int deviceType);
    int find(const BaseDeviceInfo &record) const;
    int find(const BaseDeviceInfo &record, const QString &mac) const;

    QVector<Device> m_devices;
    QHash<QString, int> m_byMac;
    // By family and serial number; a saved row without a family under -1.
    QHash<QString, int> m_bySerial;
};
