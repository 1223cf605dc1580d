#include "tools/devemu/ControlInput.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

ControlInput::ControlInput(QObject *parent)
    : QObject(parent)
    , m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlInput::readPending);
}

void ControlInput::readPending()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        // The end of the input (or a fault): a notifier left on would fire
        // for ever.
        m_notifier->setEnabled(false);
        return;
    }
    const QList<QByteArray> lines = m_lines.take(buffer, static_cast<int>(got));
    for (const QByteArray &line : lines)
        Q_EMIT command(line);
}
