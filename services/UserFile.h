#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The bytes of a file a user names (an address plan, a saved list): whatever
// the path is, reading it ends promptly and costs at most MAXBYTES.
//
// Only a regular file is read. A named pipe would block open() until someone
// writes to it (the window would freeze), and a device or a socket has no
// end to read to, so what the path names is checked before it is opened,
// and the handle once it is: a file swapped for a pipe in between is opened
// without waiting and refused all the same. A file larger than MAXBYTES is
// refused by its size before any of it is read.
class UserFile
{
public:
    struct Contents
    {
        QByteArray bytes;
        // Empty when BYTES hold the whole file; else why it was not read, as
        // a sentence that starts in lower case ("cannot open ...").
        QString error;

        bool ok() const { return error.isEmpty(); }
    };

    static Contents read(const QString &path, qint64 maxBytes);

    // "16 MiB"; "16,777,217 bytes" where a rounded size would read as the
    // limit itself.
    static QString sizeText(qint64 bytes, qint64 limit);
};
