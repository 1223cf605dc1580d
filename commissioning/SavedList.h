#pragma once

#include "services/CsvReader.h"
#include "model/BaseDeviceInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A device list saved earlier, as "Save List As..." and "skerrow --scan
// --format csv" write it: a header line naming the columns, then one device
// a line. The file is untrusted (CsvReader reads it): whatever it holds, the
// outcome is the records or one message naming the line and what is wrong
// there.
//
// The columns are found by their titles, in any order and case: the list's
// own ("IP address", "MAC address", ...) or the short ones a hand-made list
// may use ("ip", "mac", "serial"); others, such as the marks of a compared
// list, are passed over. An address column and a MAC address or serial
// number column are needed to compare devices. A list of more than MaxRows
// devices is refused.
class SavedList
{
public:
    // Twice the devices of the largest list the window is measured with.
    static constexpr int MaxRows = CsvReader::MaxRows;
    // The lines left out that are named one by one; a count says how many
    // more there are.
    static constexpr int MaxNotes = 5;

    static SavedList read(const QString &path);
    static SavedList parse(const QByteArray &bytes);

    bool isValid() const { return m_error.isEmpty(); }
    // "Line 3: ..." or what kept the file from being read.
    const QString &error() const { return m_error; }
    const QList<BaseDeviceInfo> &records() const { return m_records; }
    // What the user should know of how the file was read, one line each:
    // that it was read as Windows-1252, then the lines left out with their
    // reason (devices with neither a MAC address nor a serial number, which
    // no later search could be told to be), the first MaxNotes of them and
    // then how many more.
    const QStringList &notes() const { return m_notes; }

    // The family of a name the list writes, -1 for none given, -2 for a name
    // that is no family's.
    static int familyOf(const QString &name);

private:
    static SavedList fromTable(const CsvReader::Table &table);
    static SavedList failed(int line, const QString &reason);

    QList<BaseDeviceInfo> m_records;
    QStringList m_notes;
    QString m_error;
};
