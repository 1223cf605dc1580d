/*
 * Turns SIGTERM and SIGINT into a Qt signal. The handler writes the signal number to one end of a
 * socket pair, and a notifier on the other end wakes the event loop, where readSignal() emits
 * terminationRequested(). The pair is global because a signal handler gets no object to work on.
 */
#include "tools/devemu/TerminationWatcher.h"

#include <QSocketNotifier>

#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const auto byte = static_cast<char>(signalNumber);
    // write() may change errno, which the interrupted code might be about to read.
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = savedErrno;
}
} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent)
    : QObject(parent)
{
}

TerminationWatcher::~TerminationWatcher()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

bool TerminationWatcher::install(QString &error)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        error = QStringLiteral("cannot create the signal socket pair: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The pair and the notifier exist before the handlers are set, so an early signal finds an
    // open descriptor and its byte waits to be read.
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        error =
            QStringLiteral("cannot install the signal handlers: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

void TerminationWatcher::readSignal()
{
    char byte = 0;
    if (::read(signalPipe[1], &byte, 1) == 1)
        Q_EMIT terminationRequested(static_cast<quint8>(byte));
}
