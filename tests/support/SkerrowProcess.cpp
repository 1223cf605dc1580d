#include "SkerrowProcess.h"

#include "NetLab.h"

#include <QFile>

namespace {
// "yyyy.MM.dd hh:mm:ss", a blank, the eight-character level, a blank.
constexpr int MessageColumn = 29;
} // namespace

SkerrowProcess::SkerrowProcess(const QString &dataHome, const QByteArray &display)
    : m_dataHome(dataHome)
    , m_display(display)
{
}

SkerrowProcess::~SkerrowProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SkerrowProcess::dataFolder(const QString &dataHome)
{
    return dataHome + QStringLiteral("/Ostrel Engineering/Skerrow");
}

QString SkerrowProcess::logPath() const
{
    return dataFolder(m_dataHome) + QStringLiteral("/Skerrow.log");
}

QString SkerrowProcess::settingsPath() const
{
    return dataFolder(m_dataHome) + QStringLiteral("/settings.ini");
}

bool SkerrowProcess::start(const QStringList &wrapper)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome);
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The program draws nothing with OpenGL. Qt's xcb platform would still
    // load the machine's GL driver for every window, and some drivers keep
    // memory to the end (Mesa does on some processors), which the leak
    // checker then reports against the program.
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // Qt's own theme rather than whatever desktop theme plugin the machine
    // has installed, so that the program behaves alike on every machine.
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("generic"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString program = NetLab::builtProgram(QStringLiteral("skerrow"));
    if (wrapper.isEmpty()) {
        m_process.setProgram(program);
        m_process.setArguments({});
    } else {
        m_process.setProgram(wrapper.first());
        m_process.setArguments(wrapper.mid(1) << program);
    }
    m_process.start();
    return m_process.waitForStarted();
}

QStringList SkerrowProcess::logMessages() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList messages;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        messages.append(line.mid(MessageColumn));
    return messages;
}
