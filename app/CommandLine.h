#pragma once

#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QStringList>

class AddressPlanFile;
class ReportFiles;

// The program started with arguments: "--scan", "--plan" or "--watch" and their
// options, "--help", "--version". Without arguments the program opens its window instead.
class CommandLine
{
public:
    // Runs the command the arguments ask for; returns the exit status: 0 when
    // a device answered (or help or version was shown; with --plan, when
    // every plan line was done; with --watch, when stopped), 2 when no
    // device answered, 3 when a device of the list compared with did not, 4
    // when a plan line was refused, failed or not verified, 1 on a usage
    // error or when the reservations or a report cannot be written.
    static int run(int argc, char **argv);

private:
    static int runPlan(const AddressPlanFile &planFile, int seconds, int format, const QStringList &ranges, bool apply,
                       int retries, const QString &reportPath, bool assignInUse, const ReportFiles &reportFiles,
                       int reservationsFormat, const QString &reservationsPath);
    static int runWatch(int seconds, int interval, int missed, int format, const QStringList &ranges, bool fromList,
                        const QList<BaseDeviceInfo> &saved);
    // A program built for the window has no console of its own on Windows:
    // its output goes to the console it was started from.
    static void attachToConsole();
};
