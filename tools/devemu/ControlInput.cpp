#include "tools/devemu/ControlInput.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace {
// A line longer than this is no command: dropped up to its end.
constexpr int MaxLine = 4096;
} // namespace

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
    m_partial.append(buffer, static_cast<int>(got));
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(end).trimmed();
        m_partial.remove(0, end + 1);
        if (!line.isEmpty())
            Q_EMIT command(line);
    }
    if (m_partial.size() > MaxLine)
        m_partial.clear();
}
