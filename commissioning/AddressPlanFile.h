#pragma once

#include "services/CsvReader.h"
#include "model/BaseDeviceInfo.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

// An address plan as an installer brings it: a CSV file, one device a line,
// which device (MAC address or serial number) gets which settings. The
// header names the columns, in any order and case: "mac" or "serial" (at
// least one), "ip", and optionally "mask" (255.255.255.0 when left out),
// "gateway" (none when left out), "mode" ("fixed" or "dhcp"; "fixed" when
// left out) and "family", and "label" and "note", the installer's own for
// the device, which go into the site. Other columns are left alone, so a
// spreadsheet's own remarks may stay in it.
//
// A file the CSV reader refuses, whose header lacks the columns a plan needs,
// or that holds more than MaxLines lines, is refused as a whole. A line
// with a value that cannot be read stays in the plan with the reason, so
// that the preview shows it beside the others.
class Site;

class AddressPlanFile
{
public:
    struct Line
    {
        // The file's line, from 1.
        int line = 0;
        // Six upper-case hexadecimal pairs joined by "-", or empty.
        QString mac;
        QString serial;
        // A DeviceTypes value; -1 when the line names no family.
        int family = -1;
        bool automatic = false;
        quint32 address = 0;
        quint32 mask = 0;
        quint32 gateway = 0;
        QString label;
        QString note;
        // Why the line cannot be used as written; empty when it can.
        QString error;
    };

    // The lines of the file, in file order; empty with ERROR set when the
    // file is refused as a whole.
    QVector<Line> lines;
    CsvReader::Error error;
    // How the file was read, when the user should know it ("Not UTF-8:
    // read as Windows-1252."); empty otherwise.
    QString note;

    bool ok() const { return error.isEmpty(); }

    // More lines than a site has devices, by far: each line is a row of the
    // preview, so a plan is refused past this.
    static constexpr int MaxLines = 10000;

    // Gives SITE the label and note of every line that has one, by its
    // device: its MAC address, else its serial number and family (a line
    // without a family takes that of the one LISTED device with its serial
    // number). Returns how many lines it took them from.
    int applyLabels(Site *site, const QList<BaseDeviceInfo> &listed) const;

    static AddressPlanFile fromTable(const CsvReader::Table &table);
    static AddressPlanFile read(const QByteArray &bytes);
    static AddressPlanFile readFile(const QString &path);

    // TEXT as a MAC address in the list's spelling, from any of
    // "00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e", "001A2B3C4D5E" and
    // "001a.2b3c.4d5e"; empty when it is none.
    static QString normalizedMac(const QString &text);
    // A family's name as the list and its export write it, in any case and
    // with or without the blank ("OstrelDevs", "old protocol"); -1 for none.
    static int familyFromName(const QString &text);
};
