#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// The network lab that tests/lab/netlab.sh builds around a test run.
namespace NetLab {

// True when this process runs in the lab's PC namespace. Every test that
// opens a socket checks it first, so that nothing ever reaches this machine's
// own interfaces.
bool active();

// Aborts the test program unless active(): call from initTestCase().
void require();

QString pcNamespace();
QString devicesNamespace();

// Starts PROGRAM with ARGS inside the devices namespace.
void startInDevices(QProcess &process, const QString &program, const QStringList &args);

// A program built next to the tests, such as the device emulator.
QString builtProgram(const QString &relativePath);

// PC side addresses.
inline const char *const lanA1 = "10.71.1.1";
inline const char *const lanA2 = "10.71.2.1";
inline const char *const lanB = "192.168.71.1";
// Devices side: devA carries 10.71.1.100-131 and 10.71.2.100, devB
// 192.168.71.100-131.
inline const char *const deviceA = "10.71.1.100";
inline const char *const deviceB = "192.168.71.100";

} // namespace NetLab
