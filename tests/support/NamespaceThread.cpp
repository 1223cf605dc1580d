/*
 * Runs functions on a thread that enters a network namespace and then serves an event loop.
 * runInside stores the function in m_task and emits taskPosted, whose blocking connection holds
 * the caller until runTask has run it there.
 */
#include "NamespaceThread.h"

#include "NetLab.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

NamespaceThread::NamespaceThread(const QString &netns, QObject *parent)
    : QThread(parent)
    , m_netns(netns.isEmpty() ? NetLab::devicesNamespace() : netns)
    , m_context(new QObject)
{
    // Queued slots run in the receiver's thread, so this move is what brings runTask into the
    // namespace.
    m_context->moveToThread(this);
    connect(this, &QThread::finished, m_context, &QObject::deleteLater);
    // Made before the thread starts, so the thread sees the connection without
    // relying on Qt's own locks.
    connect(
        this, &NamespaceThread::taskPosted, m_context, [this] { runTask(); }, Qt::BlockingQueuedConnection);
}

NamespaceThread::~NamespaceThread()
{
    quit();
    wait();
    if (!m_ran.load())
        delete m_context; // never started
}

void NamespaceThread::runInside(const std::function<void()> &fn)
{
    if (!isRunning())
        start();
    {
        const std::lock_guard<std::mutex> lock(m_taskMutex);
        m_task = fn;
    }
    Q_EMIT taskPosted(QPrivateSignal());
    // Pairs with the release at the end of runTask.
    const std::lock_guard<std::mutex> lock(m_taskMutex);
}

void NamespaceThread::runTask()
{
    std::function<void()> task;
    {
        const std::lock_guard<std::mutex> lock(m_taskMutex);
        // Copied so that the lock is not held while the task runs.
        task = m_task;
    }
    task();
    const std::lock_guard<std::mutex> lock(m_taskMutex);
    m_task = nullptr;
}

void NamespaceThread::run()
{
    const QByteArray path = QByteArrayLiteral("/run/netns/") + m_netns.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // setns changes only the calling thread. If it fails, m_entered stays false but the loop
        // still serves tasks.
        m_entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
    }
    exec();
    m_ran.store(true);
}
