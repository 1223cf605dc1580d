#include "MessageCapture.h"

#include <QMutexLocker>

namespace {
MessageCapture *current = nullptr;
}

MessageCapture::MessageCapture()
{
    current = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (!current)
        return;
    QMutexLocker lock(&current->m_mutex);
    current->m_messages.append({type, msg});
}

QStringList MessageCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &m : m_messages)
        out << m.second;
    return out;
}

QStringList MessageCapture::messagesOfType(QtMsgType type) const
{
    QMutexLocker lock(&m_mutex);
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
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}
