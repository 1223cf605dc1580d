// skerrow-devemu: plays devices of the four families from the device side,
// for tests and trials inside the network lab only.
//
//   skerrow-devemu [--control] [--control-file PATH] [-e LINE]... [FILE]...
//
// Each FILE is a device list (see DeviceListParser.h and README.md); each -e
// gives one more line. With --control, commands on standard input change
// the devices while they run (see DeviceEmulator::control); with
// --control-file, commands appended to PATH do. Exit status: 0 after SIGTERM
// or SIGINT, 1 when a socket cannot be had, 2 for a bad command line, device
// list or control file.

#include "tools/devemu/ControlFile.h"
#include "tools/devemu/ControlInput.h"
#include "tools/devemu/DeviceEmulator.h"
#include "tools/devemu/DeviceListParser.h"
#include "tools/devemu/EventLog.h"
#include "tools/devemu/FileLimit.h"
#include "tools/devemu/TerminationWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("skerrow-devemu"));

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Plays Skerrow's devices from the device side (network lab only)."));
    options.addHelpOption();
    const QCommandLineOption lineOption(QStringList{QStringLiteral("e"), QStringLiteral("device")},
                                        QStringLiteral("One device-list line."), QStringLiteral("line"));
    options.addOption(lineOption);
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral("Read commands on standard input, one a line, each answered with a line \"control ok ...\" "
                       "or \"control error ...\": away IP (the devices at IP answer nothing), back IP, move IP "
                       "NEWIP (they answer from NEWIP), set IP KEY=VALUE... (name, name1, name2, f0, firmware, "
                       "as in a list line)."));
    options.addOption(controlOption);
    const QCommandLineOption controlFileOption(
        QStringLiteral("control-file"),
        QStringLiteral("Take the commands of --control from the lines appended to this file (made when missing), "
                       "in order, as they come: for a test that cannot write to standard input."),
        QStringLiteral("path"));
    options.addOption(controlFileOption);
    options.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Device list files."),
                                  QStringLiteral("[file...]"));
    options.process(app);

    DeviceListParser parser;
    for (const QString &path : options.positionalArguments()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            EventLog::error(QStringLiteral("%1: %2").arg(path, file.errorString()));
            return 2;
        }
        if (!parser.parse(file.readAll())) {
            EventLog::error(QStringLiteral("%1: %2").arg(path, parser.error()));
            return 2;
        }
    }
    const QStringList lines = options.values(lineOption);
    for (const QString &line : lines) {
        if (!parser.parse(line.toUtf8())) {
            EventLog::error(QStringLiteral("-e \"%1\": %2").arg(line, parser.error()));
            return 2;
        }
    }
    if (parser.devices().isEmpty()) {
        EventLog::error(QStringLiteral("no devices given (a device-list file or -e LINE)"));
        return 2;
    }

    TerminationWatcher watcher;
    QString error;
    if (!watcher.install(error)) {
        EventLog::error(error);
        return 1;
    }
    QObject::connect(&watcher, &TerminationWatcher::terminationRequested, &app, [](int signalNumber) {
        EventLog::line(QStringLiteral("stopped signal=%1").arg(signalNumber));
        QCoreApplication::quit();
    });

    if (!FileLimit::raiseToHardLimit())
        EventLog::error(QStringLiteral("cannot raise the limit on open files; a long device list may not fit"));
    DeviceEmulator emulator(parser.devices());
    if (!emulator.start(error)) {
        EventLog::error(error);
        return 1;
    }
    if (options.isSet(controlOption)) {
        auto *control = new ControlInput(&emulator);
        QObject::connect(control, &ControlInput::command, &emulator, &DeviceEmulator::control);
    }
    if (options.isSet(controlFileOption)) {
        auto *control = new ControlFile(options.value(controlFileOption), &emulator);
        if (!control->open(error)) {
            EventLog::error(error);
            return 2;
        }
        QObject::connect(control, &ControlFile::command, &emulator, &DeviceEmulator::control);
    }
    EventLog::line(QStringLiteral("ready"));
    return app.exec();
}
