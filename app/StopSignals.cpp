/*
 * Carries a stop request from a signal or console handler into the Qt event loop, where it is
 * emitted as stopRequested. install() lays the path before it registers the handler, and the
 * destructor takes it down in the reverse order. The handlers are plain functions with no object
 * of their own, so file-level state ties them to the installed instance: a pointer on Windows, a
 * socket pair on POSIX.
 */
#include "app/StopSignals.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Read in the handler's own thread.
std::atomic<StopSignals *> s_instance{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const char *name = nullptr;
    if (event == CTRL_C_EVENT)
        name = "Ctrl+C";
    else if (event == CTRL_BREAK_EVENT)
        name = "Ctrl+Break";
    // Closing the console or logging off ends the process whatever the
    // handler does: left to the system.
    if (!name)
        return FALSE;
    StopSignals *instance = s_instance.load();
    if (!instance)
        return FALSE;
    const QString text = QString::fromLatin1(name);
    // Queued, so the emission runs in the instance's thread and not in the handler's. The instance
    // is also the call's context: destroyed before delivery, it takes the call with it.
    QMetaObject::invokeMethod(
        instance, [instance, text] { Q_EMIT instance->stopRequested(text); }, Qt::QueuedConnection);
    return TRUE;
}
#else
int s_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const auto byte = static_cast<char>(signalNumber);
    // write() may change errno, and the interrupted code may be about to read its own value.
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &byte, 1);
    errno = savedErrno;
}
#endif

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
}

StopSignals::~StopSignals()
{
    if (!m_installed)
        return;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    s_instance.store(nullptr);
#else
    // Default handling comes back first, so that a later signal cannot write to a closed
    // descriptor; the notifier goes before the descriptor it watches.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
#endif
}

bool StopSignals::install(QString *error)
{
    if (m_installed)
        return true;
#ifdef Q_OS_WIN
    s_instance.store(this);
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        *error = QStringLiteral("cannot install the console handler (error %1)").arg(GetLastError());
        s_instance.store(nullptr);
        return false;
    }
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        *error = QStringLiteral("cannot create the signal socket pair: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_installed = true;
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        *error =
            QStringLiteral("cannot install the signal handlers: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
#endif
#ifdef Q_OS_WIN
    m_installed = true;
#endif
    return true;
}

void StopSignals::readPending()
{
#ifndef Q_OS_WIN
    char byte = 0;
    // One byte stands for one signal. A further byte keeps the socket readable, so the notifier
    // fires again for it.
    if (::read(s_pipe[1], &byte, 1) == 1)
        Q_EMIT stopRequested(byte == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT"));
#endif
}
