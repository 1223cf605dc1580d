/*
 * Installs a Qt message handler on construction and puts the earlier one back on destruction; in
 * between, type and text pairs gather in m_messages for the query methods.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt message of every thread while it exists.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;
    QStringList messagesOfType(QtMsgType type) const;
    int count(const QString &message) const;
    QStringList startingWith(const QString &prefix) const;
    void clear();

private:
    // Static because Qt takes a plain function pointer.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    QList<QPair<QtMsgType, QString>> m_messages;
    QtMessageHandler m_previous;
};
