#pragma once

#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

// A thread whose sockets live in another network namespace (the lab's
// devices namespace by default): network namespaces are per thread on Linux,
// so a test can play a device from inside its own process.
class NamespaceThread : public QThread
{
    Q_OBJECT

public:
    explicit NamespaceThread(const QString &netns = QString(), QObject *parent = nullptr);
    ~NamespaceThread() override;

    // False when the thread could not enter the namespace.
    bool entered() const { return m_entered.load(); }

    // Runs fn inside this thread, starting it first if need be, and returns
    // once fn has run; objects fn creates belong to this thread. Call it from
    // another thread. Prefer it to a blocking queued call: the hand-over goes
    // through a std::mutex, which ThreadSanitizer sees, so whatever fn wrote
    // can be read afterwards without a false report (the semaphore behind a
    // blocking queued call lives in the uninstrumented Qt library).
    void runInside(const std::function<void()> &fn);

Q_SIGNALS:
    void taskPosted(QPrivateSignal);

protected:
    void run() override;

private:
    void runTask();

    QString m_netns;
    // Written by the thread, read by its owner.
    std::atomic<bool> m_entered{false};
    // Set when run() returns: QThread::wait() ends on a QMutex that
    // ThreadSanitizer cannot see, so the destructor reads this to order the
    // thread's last use of the members before they are destroyed.
    std::atomic<bool> m_ran{false};
    // Lives in this thread; runs the tasks.
    QObject *m_context;
    std::mutex m_taskMutex;
    std::function<void()> m_task;
};
