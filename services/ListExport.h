#pragma once

#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// The results list as text for other programs: tab-separated for the
// clipboard (a spreadsheet takes it as rows and columns on paste) and CSV for
// a file. Every text a device sent is kept as text: one that a spreadsheet
// would run as a formula gets a leading apostrophe.
class ListExport
{
public:
    enum Format { TabSeparated, Csv };

    // A column of the caller's after the device's own: one text per record.
    struct Column
    {
        QString title;
        QStringList texts;
    };

    // A header line, then one line per record in the given order. With
    // COMPARED (one text per record), a column "Compared with saved list"
    // holds them; the columns of MORE come last, so that a reader of the
    // table without them finds every other column where it was.
    static QString table(const QList<BaseDeviceInfo> &records, Format format,
                         const QStringList &compared = QStringList(), const QList<Column> &more = {});

    // The CSV table as UTF-8 bytes, led by a byte order mark so that
    // spreadsheets on Windows read it as UTF-8.
    static QByteArray csvFile(const QList<BaseDeviceInfo> &records, const QStringList &compared = QStringList(),
                              const QList<Column> &more = {});

    // The column titles, as the list and the files name them.
    static QStringList columnTitles();
    static QString comparedTitle();

    // A device's text as a file holds it: without NUL characters (the zero
    // padding of a fixed-size field) and with every other control character
    // but tab and line ends as U+FFFD, so that a list saved here can be read
    // back as the text file it is.
    static QString fileText(const QString &text);
    // A device's text as a person reads it: without the NUL characters of
    // the zero padding, otherwise as sent. TEXT itself, not copied, when it
    // holds none.
    static QString withoutPadding(const QString &text);

    // One field, made safe and quoted as the format needs.
    static QString field(const QString &text, Format format);

    static QString familyName(int deviceType);
};
