#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

// The device emulator running in the lab's devices namespace, with the lines
// it prints (one per event).
class Emulator : public QObject
{
    Q_OBJECT

public:
    explicit Emulator(QObject *parent = nullptr);
    ~Emulator() override;

    // Starts the emulator with these device-list lines and waits for "ready".
    bool start(const QStringList &deviceLines, int timeoutMs = 10000);
    void stop();

    QStringList output() const { return m_output; }
    QStringList outputStartingWith(const QString &prefix) const;
    QString errors() const { return m_errors; }

private:
    void readOutput();

    QProcess m_process;
    QStringList m_output;
    QString m_errors;
    QByteArray m_partial;
};
