#pragma once

#include "commissioning/AddressPlan.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The outcome of a batch as a CSV file for the installer's records: each
// device with its old and new settings, how its change went and what the
// search after it found. Written as the list's own CSV (ListExport's quoting
// and formula guard, UTF-8 with a byte order mark), so that the program and
// spreadsheets read it back alike.
class BatchReport
{
public:
    struct Entry
    {
        AddressPlan::Row row;
        QString status;
        QString verification;
    };

    static QByteArray csvFile(const QVector<Entry> &entries);
};
