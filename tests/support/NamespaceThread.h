#pragma once

#include <QThread>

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
    bool entered() const { return m_entered; }

protected:
    void run() override;

private:
    QString m_netns;
    bool m_entered = false;
};
