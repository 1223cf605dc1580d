/*
 * Runs the device emulator as a child process and turns its printed lines into a list that tests
 * query. On Linux, QProcess signals and explicit reads both feed readOutput(), which splits the
 * bytes into lines; on Windows the lines are read again from a file at each query. start() returns
 * once "ready" is among them, and command() appends to the control file and waits for a new
 * "control " line. enableControl() has to come before start(), since the option is passed on the
 * command line.
 */
#include "Emulator.h"

#include "NetLab.h"
#ifdef Q_OS_WIN
#include "UnixProgram.h"
#endif

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

Emulator::Emulator(QObject *parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &Emulator::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_errors += QString::fromUtf8(m_process.readAllStandardError()); });
}

Emulator::~Emulator()
{
    // A test that leaves early on a failed check still ends its emulator here.
    stop();
}

bool Emulator::start(const QStringList &deviceLines, int timeoutMs)
{
    QStringList args;
    if (m_control) {
        if (!m_files.isValid())
            return false;
        // Commands are appended, so a file from an earlier start() would still hold that run's
        // lines.
        QFile::remove(controlPath());
#ifdef Q_OS_WIN
        // As the emulator sees it: drive Z: is the Unix root.
        args << QStringLiteral("--control-file") << controlPath().mid(2);
#else
        args << QStringLiteral("--control-file") << controlPath();
#endif
    }
    for (const QString &line : deviceLines)
        args << QStringLiteral("-e") << line;
#ifdef Q_OS_WIN
    return startDetached(args, timeoutMs);
#endif
    NetLab::startInDevices(m_process, NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")), args);
    // The timeout applies to this wait and again to the one for "ready", so a start may take up to
    // about twice timeoutMs.
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!m_output.contains(QStringLiteral("ready"))) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Short waits let the loop notice an emulator that has ended, for instance after refusing
        // its arguments, well before the deadline.
        m_process.waitForReadyRead(100);
        readOutput();
    }
    return true;
}

void Emulator::stop()
{
#ifdef Q_OS_WIN
    stopDetached();
    return;
#endif
    if (m_process.state() == QProcess::NotRunning)
        return;
    // "ip netns exec" replaces itself with the program it runs, so the signal reaches the emulator
    // and not a wrapper. One that ignores it for five seconds is killed.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    readOutput();
}

bool Emulator::command(const QString &line, int timeoutMs)
{
    // Counted before the command is written, so that a quick answer is not taken for an old one.
    // With two answers already there, the loop below ends at the third, and at(2) is the reply to
    // this command.
    const int answered = outputStartingWith(QStringLiteral("control ")).size();
    QFile control(controlPath());
    const QByteArray bytes = line.toUtf8() + '\n';
    // One write: the emulator takes a line once its end has come.
    if (!control.open(QIODevice::WriteOnly | QIODevice::Append) || control.write(bytes) != bytes.size()
        || !control.flush()) {
        m_errors += QStringLiteral("cannot write to %1: %2\n").arg(controlPath(), control.errorString());
        return false;
    }
    control.close();
    QDeadlineTimer deadline(timeoutMs);
    QStringList answers;
    while ((answers = outputStartingWith(QStringLiteral("control "))).size() == answered) {
#ifdef Q_OS_WIN
        const bool gone = !running();
#else
        const bool gone = m_process.state() == QProcess::NotRunning;
#endif
        if (gone || deadline.hasExpired())
            return false;
        waitForOutput(100);
    }
    const QString answer = answers.at(answered);
    // A refusal is kept in errors(), where a failing test can show its reason.
    if (!answer.startsWith(QLatin1String("control ok ")))
        m_errors += answer + QLatin1Char('\n');
    return answer.startsWith(QLatin1String("control ok "));
}

void Emulator::waitForOutput(int ms)
{
#ifdef Q_OS_WIN
    // The output is a file the emulator writes: read again after a while.
    QThread::msleep(static_cast<unsigned long>(qMin(ms, 50)));
#else
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(ms);
    // Reads even when the process has ended, so that its last lines are not lost.
    readOutput();
#endif
}

QString Emulator::controlPath() const
{
    return m_files.filePath(QStringLiteral("control"));
}

void Emulator::readOutput()
{
    // Kept as bytes until a line is whole, so that a UTF-8 character split between two reads is
    // decoded correctly. "rea" followed by "dy\nco" gives the line "ready" and leaves "co" for the
    // next read.
    m_partial += m_process.readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_output << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

QStringList Emulator::output() const
{
#ifdef Q_OS_WIN
    // split() gives one empty string for an empty or missing file, so there is always an entry to
    // remove.
    QStringList lines = QString::fromUtf8(fileContents("out")).split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line end: a line not yet complete
    return lines;
#else
    return m_output;
#endif
}

QString Emulator::errors() const
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(fileContents("err")) + m_errors;
#else
    return m_errors;
#endif
}

QStringList Emulator::outputStartingWith(const QString &prefix) const
{
    QStringList out;
    const QStringList lines = output();
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

#ifdef Q_OS_WIN
QString Emulator::filePath(const char *name) const
{
    return m_files.filePath(QString::fromLatin1(name));
}

QByteArray Emulator::fileContents(const char *name) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Emulator::startDetached(const QStringList &args, int timeoutMs)
{
    // A process id still held means that stop() has not run since the last start.
    if (!m_files.isValid() || !m_pid.isEmpty())
        return false;
    // An old "ready" or process id would be taken for the new run's.
    for (const char *name : {"pid", "out", "err"})
        QFile::remove(filePath(name));
    // The folder as the Unix programs see it: drive Z: is the Unix root.
    const QString unixFolder = m_files.path().mid(2);
    // $0 is the folder and $@ the emulator with its arguments. The rename makes the id appear
    // complete or not at all, and exec keeps the shell's id, so the number written is the
    // emulator's own.
    const QString script = QStringLiteral("echo $$ >\"$0/pid.tmp\" && mv \"$0/pid.tmp\" \"$0/pid\" && "
                                          "exec \"$@\" >\"$0/out\" 2>\"$0/err\"");
    if (!UnixProgram::startDetached(QStringLiteral("/bin/ip"),
                                    QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                                NetLab::devicesNamespace(), QStringLiteral("/bin/sh"),
                                                QStringLiteral("-c"), script, unixFolder,
                                                NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu"))}
                                        + args))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_pid.isEmpty())
            m_pid = QString::fromLatin1(fileContents("pid")).trimmed();
        if (output().contains(QStringLiteral("ready")))
            return true;
        // Gone before it was ready: a bad device line or a socket it could not bind.
        if (!m_pid.isEmpty() && !running())
            return false;
        QThread::msleep(50);
    }
    return false;
}

bool Emulator::running() const
{
    // A process that has ended but not been reaped yet is a zombie ("Z").
    QFile stat(QStringLiteral("Z:/proc/%1/stat").arg(m_pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or a ")", so the last one
    // is searched for. In "12 (a b) S 1" the state "S" is two characters after it.
    const int end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) != "Z";
}

void Emulator::stopDetached()
{
    if (m_pid.isEmpty())
        return;
    for (const char *signal : {"-TERM", "-KILL"}) {
        UnixProgram::startDetached(QStringLiteral("/bin/kill"), {QString::fromLatin1(signal), m_pid});
        QDeadlineTimer deadline(5000);
        while (running() && !deadline.hasExpired())
            QThread::msleep(50);
        if (!running())
            break;
    }
    // Lets startDetached() run again.
    m_pid.clear();
}
#endif
