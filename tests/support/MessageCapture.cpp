#include "MessageCapture.h"

#include <mutex>

namespace {
// Guards `current` and its messages. A worker thread may be inside the handler
// while the capture goes away, so the pointer is only read under the lock.
// std::mutex rather than QMutex, which ThreadSanitizer cannot see.
std::mutex mutex;
MessageCapture *current = nullptr;
} // namespace

MessageCapture::MessageCapture()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        current = this;
    }
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    const std::lock_guard<std::mutex> lock(mutex);
    current = nullptr;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (current)
        current->m_messages.append({type, msg});
}

QStringList MessageCapture::messages() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    QStringList out;
    for (const auto &m : m_messages)
        out << m.second;
    return out;
}

QStringList MessageCapture::messagesOfType(QtMsgType type) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    QStringList out;
    for (const auto &m : m_messages) {
        if (m.first == type)
            out << m.second;
    }
    return out;
}

int MessageCapture::count(const QString &message) const
{
    return messages().count(message);
}

QStringList MessageCapture::startingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &m : messages()) {
        if (m.startsWith(prefix))
            out << m;
    }
    return out;
}

void MessageCapture::clear()
{
    const std::lock_guard<std::mutex> lock(mutex);
    m_messages.clear();
}
