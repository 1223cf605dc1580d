#include "Emulator.h"

#include "NetLab.h"

#include <QDeadlineTimer>

Emulator::Emulator(QObject *parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &Emulator::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_errors += QString::fromUtf8(m_process.readAllStandardError()); });
}

Emulator::~Emulator()
{
    stop();
}

bool Emulator::start(const QStringList &deviceLines, int timeoutMs)
{
    QStringList args;
    for (const QString &line : deviceLines)
        args << QStringLiteral("-e") << line;
    NetLab::startInDevices(m_process, NetLab::builtProgram(QStringLiteral("tools/devemu/skerrow-devemu")), args);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!m_output.contains(QStringLiteral("ready"))) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(100);
        readOutput();
    }
    return true;
}

void Emulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    readOutput();
}

void Emulator::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_output << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

QStringList Emulator::outputStartingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &line : m_output) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}
