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

// True when the lab has its router (netlab.sh --router; tests registered
// ROUTED), whose namespace routerNamespace() names.
bool routed();
QString routerNamespace();
// Aborts the test program unless active() and routed(): call from
// initTestCase() of a test that needs the device subnets behind the router.
void requireRouted();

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

// The routed lab. The PC's lanR (10.72.0.1/24) reaches eight device subnets
// through the router at 10.72.0.254, and has no default route. Subnet N, from
// 1 to 8, is 10.73.N.0/24: the router is 10.73.N.1, the devices namespace's
// link devRN carries the 100 device addresses 10.73.N.10 to 10.73.N.109.
inline const char *const lanR = "10.72.0.1";
inline const char *const router = "10.72.0.254";
inline constexpr int routedSubnets = 8;
inline constexpr int routedFirstHost = 10;
inline constexpr int routedLastHost = 109;
inline constexpr int routedHostsPerSubnet = routedLastHost - routedFirstHost + 1;
// "10.73.N.0/24", and its device address "10.73.N.HOST".
QString routedSubnet(int n);
QString routedAddress(int n, int host);
// The devices namespace's link into subnet N: "devRN".
QString routedLink(int n);
// A network no route leads to from the PC.
inline const char *const unroutedNetwork = "10.99.0.0/24";

} // namespace NetLab
