#pragma once

#include <QString>

// The folder of the log and the settings. Normally the user's application
// data folder; when a file named "portable" stands beside the program, a
// "data" folder beside it instead, so that a program run from a USB stick on
// someone else's PC writes nothing outside its own folder.
class DataFolder
{
public:
    // For the running program: the folder of its executable decides.
    static QString path();
    // For a program whose executable lies in PROGRAMFOLDER.
    static QString pathFor(const QString &programFolder);
};
