#include "NetLab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace NetLab {

namespace {
bool sameNamespace(const QByteArray &a, const QByteArray &b)
{
    struct stat sa{};
    struct stat sb{};
    if (stat(a.constData(), &sa) != 0 || stat(b.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

QString pcNamespace()
{
    return qEnvironmentVariable("SKERROW_LAB_PC_NS");
}

QString devicesNamespace()
{
    return qEnvironmentVariable("SKERROW_LAB_DEV_NS");
}

bool active()
{
    const QString pc = pcNamespace();
    if (pc.isEmpty() || devicesNamespace().isEmpty())
        return false;
    return sameNamespace(QByteArrayLiteral("/proc/self/ns/net"), QByteArrayLiteral("/run/netns/") + pc.toLocal8Bit());
}

void require()
{
    if (!active()) {
        std::fprintf(stderr, "This test opens sockets and must run inside the network lab: "
                             "tests/lab/netlab.sh <test>\n");
        std::abort();
    }
}

void startInDevices(QProcess &process, const QString &program, const QStringList &args)
{
    process.setProgram(QStringLiteral("ip"));
    process.setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), devicesNamespace(), program} + args);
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
