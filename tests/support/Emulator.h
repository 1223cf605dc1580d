#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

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

    // Before start(): the emulator takes commands from a control file of
    // its own (skerrow-devemu --control-file), which a Windows test under
    // Wine can write to as well as a Linux one.
    void enableControl() { m_control = true; }
    // Sends one command ("away 10.71.1.103", "move A B", "set A name=X") and
    // waits for its answer; false when it was refused or never answered.
    // Blocks meanwhile: no event of the test is handled before the command
    // has been carried out.
    bool command(const QString &line, int timeoutMs = 10000);

    QStringList output() const;
    QStringList outputStartingWith(const QString &prefix) const;
    QString errors() const;

private:
    void readOutput();
    // Reads the output that has come, and waits up to MS for more.
    void waitForOutput(int ms);
    QString controlPath() const;

#ifdef Q_OS_WIN
    // Under Wine, a Unix program started from a Windows one has no process
    // handle to wait on or to end: the emulator runs detached, writes its
    // process id and its output to files in a Unix folder that Wine shows
    // as drive Z:, and is ended with kill.
    bool startDetached(const QStringList &args, int timeoutMs);
    void stopDetached();
    bool running() const;
    QString filePath(const char *name) const;
    QByteArray fileContents(const char *name) const;
    QTemporaryDir m_files{QStringLiteral("Z:/tmp/skerrow-emulator-XXXXXX")};
    QString m_pid;
#else
    QTemporaryDir m_files;
#endif

    QProcess m_process;
    bool m_control = false;
    QStringList m_output;
    QString m_errors;
    QByteArray m_partial;
};
