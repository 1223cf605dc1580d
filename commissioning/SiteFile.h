#pragma once

#include "commissioning/Site.h"

#include <QByteArray>
#include <QString>

// A site as a file: JSON, indented, its keys in alphabetical order and its
// devices sorted by key, so that two visits' files compare line by line.
// The file is untrusted (it travels between installers): whatever it holds,
// reading it ends in the site or in one reason, and costs at most what the
// limits below allow. Writing goes to a temporary file beside it, renamed
// over it only once complete, so that a failed write leaves the old file.
class SiteFile
{
public:
    static constexpr int FormatVersion = 1;
    static constexpr qint64 MaxBytes = 16 * 1024 * 1024;
    // Twice the devices of the largest site a search is measured with.
    static constexpr int MaxDevices = 20000;
    static constexpr int MaxRanges = 1000;
    // Names, labels, ranges and a device's texts; notes may be longer.
    static constexpr int MaxTextLength = 256;
    static constexpr int MaxNoteLength = 4096;

    struct Result
    {
        Site site;
        // Empty when SITE was read; else why not, a sentence in lower case.
        QString error;

        bool ok() const { return error.isEmpty(); }
    };

    static Result read(const QString &path);
    static Result parse(const QByteArray &bytes);

    static QByteArray serialize(const Site &site);
    // False, with the reason in ERROR, when the file could not be written;
    // the file at PATH is then as it was.
    static bool write(const QString &path, const Site &site, QString *error);
};
