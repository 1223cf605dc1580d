#pragma once

#include <QObject>

class QSocketNotifier;

// Turns a request to stop the program from outside (SIGINT or SIGTERM on
// POSIX; Ctrl+C or Ctrl+Break in a Windows console) into a signal of the
// event loop, so that a command can stop where it is safe to. The handler
// itself only passes the request on: on POSIX it writes a byte to a socket
// pair, on Windows (where it runs in a thread of its own) it queues a call.
// One instance at a time.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // False with the reason when the handlers cannot be installed.
    bool install(QString *error);

Q_SIGNALS:
    // NAME: "SIGTERM", "SIGINT", "Ctrl+C", "Ctrl+Break".
    void stopRequested(const QString &name);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};
