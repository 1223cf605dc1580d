#include "NetLab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include "UnixProgram.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#else
#include <sys/stat.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace NetLab {

namespace {
#ifdef Q_OS_WIN
// The Windows tests run under Wine, which starts Unix programs by their full
// path; the Windows PATH holds no Unix folders.
const QString ipProgram = QStringLiteral("/bin/ip");

// A Windows program cannot see which network namespace it runs in, but a
// Unix program it starts runs in the same one: ask ip. Under Wine such a
// program has no process handle to wait on, so its answer comes as a file in
// a Unix folder (drive Z: is the Unix root).
bool inNamespace(const QString &name)
{
    const QTemporaryDir folder(QStringLiteral("Z:/tmp/skerrow-netns-XXXXXX"));
    if (!folder.isValid())
        return false;
    const QString script =
        QStringLiteral("%1 netns identify >\"$0/ns.tmp\" && mv \"$0/ns.tmp\" \"$0/ns\"").arg(ipProgram);
    if (!UnixProgram::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, folder.path().mid(2)}))
        return false;
    QFile answer(folder.filePath(QStringLiteral("ns")));
    QDeadlineTimer deadline(10000);
    while (!answer.exists() && !deadline.hasExpired())
        QThread::msleep(50);
    return answer.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(answer.readAll()).trimmed() == name;
}
#else
const QString ipProgram = QStringLiteral("ip");

bool sameNamespace(const QByteArray &a, const QByteArray &b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    if (stat(a.constData(), &sa) != 0 || stat(b.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool inNamespace(const QString &name)
{
    return sameNamespace(QByteArrayLiteral("/proc/self/ns/net"), QByteArrayLiteral("/run/netns/") + name.toLocal8Bit());
}
#endif
} // namespace

QString pcNamespace()
{
    return qEnvironmentVariable("SKERROW_LAB_PC_NS");
}

QString devicesNamespace()
{
    return qEnvironmentVariable("SKERROW_LAB_DEV_NS");
}

QString routerNamespace()
{
    return qEnvironmentVariable("SKERROW_LAB_ROUTER_NS");
}

bool routed()
{
    return !routerNamespace().isEmpty();
}

QString routedSubnet(int n)
{
    return QStringLiteral("10.73.%1.0/24").arg(n);
}

QString routedAddress(int n, int host)
{
    return QStringLiteral("10.73.%1.%2").arg(n).arg(host);
}

QString routedLink(int n)
{
    return QStringLiteral("devR%1").arg(n);
}

bool active()
{
    const QString pc = pcNamespace();
    if (pc.isEmpty() || devicesNamespace().isEmpty())
        return false;
    return inNamespace(pc);
}

void require()
{
    if (!active()) {
        std::fprintf(stderr,
                     "This test opens sockets and must run inside the network lab: "
                     "tests/lab/netlab.sh <test>\n");
        std::abort();
    }
}

void requireRouted()
{
    require();
    if (!routed()) {
        std::fprintf(stderr,
                     "This test needs the lab's router and the device subnets behind it: "
                     "tests/lab/netlab.sh --router <test>\n");
        std::abort();
    }
}

void startInDevices(QProcess &process, const QString &program, const QStringList &args)
{
    process.setProgram(ipProgram);
    process.setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), devicesNamespace(), program}
                         + args);
    process.start();
}

QString builtProgram(const QString &relativePath)
{
    const QString buildDir = qEnvironmentVariable("SKERROW_BUILD_DIR");
    if (!buildDir.isEmpty())
        return QDir(buildDir).filePath(relativePath);
    return QDir(QCoreApplication::applicationDirPath()).filePath(relativePath);
}

} // namespace NetLab
