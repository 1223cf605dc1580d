#include "NamespaceThread.h"

#include "NetLab.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

NamespaceThread::NamespaceThread(const QString &netns, QObject *parent)
    : QThread(parent)
    , m_netns(netns.isEmpty() ? NetLab::devicesNamespace() : netns)
{
}

NamespaceThread::~NamespaceThread()
{
    quit();
    wait();
}

void NamespaceThread::run()
{
    const QByteArray path = QByteArrayLiteral("/run/netns/") + m_netns.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        m_entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
    }
    exec();
}
