#include "NetLab.h"
#include "SkerrowProcess.h"
#include "XDisplay.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

int indexOfLineEndingWith(const QStringList &lines, const QString &text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).endsWith(text))
            return i;
    }
    return -1;
}

} // namespace

// Runs the built program as a user does: on an X display of its own inside
// the lab, with no options, closed through its window. The program takes no
// options and must save its settings only on a clean exit, so the test closes
// the window the way a window manager does (WM_DELETE_WINDOW) rather than
// killing the process.
class tst_Startup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void searchesAtStartAndSavesOnClose();

private:
    XDisplay m_x;
};

void tst_Startup::initTestCase()
{
    // The program searches every interface it sees.
    NetLab::require();
    QVERIFY2(QFileInfo(NetLab::builtProgram(QStringLiteral("skerrow"))).isExecutable(),
             "the skerrow program is not built");
    QString error;
    QVERIFY2(m_x.start(&error), qPrintable(error));
}

void tst_Startup::searchesAtStartAndSavesOnClose()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    SkerrowProcess program(dataHome.path(), m_x.name());
    QVERIFY2(program.start(), qPrintable(program.process().errorString()));

    // The first search starts at once and ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(indexOfLineEndingWith(program.logMessages(), QStringLiteral("Search ended.")) >= 0, 30000);
    const QString settingsPath = program.settingsPath();
    QVERIFY(!QFile::exists(settingsPath) || QFileInfo(settingsPath).size() == 0);

    QList<XDisplay::Window> windows;
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = m_x.windowsTitled(QStringLiteral("Skerrow ver. 1.0.0"))).isEmpty(), 10000);
    QCOMPARE(windows.size(), 1);
    // The logo is the window's icon: width, height and pixels of at least one size.
    const QByteArray icon = m_x.property(windows.first(), "_NET_WM_ICON", "CARDINAL");
    QVERIFY2(icon.size() > 8, "the window has no icon");

    m_x.requestClose(windows.first());
    QVERIFY(program.process().waitForFinished(30000));
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);

    const QStringList lines = program.logMessages();
    const int started = indexOfLineEndingWith(lines, QStringLiteral("Search started."));
    const int ended = indexOfLineEndingWith(lines, QStringLiteral("Search ended."), started + 1);
    const int stopped = indexOfLineEndingWith(lines, QStringLiteral("Search stoped."), ended + 1);
    const int shutdown = indexOfLineEndingWith(lines, QStringLiteral("Shutdown."), stopped + 1);
    QVERIFY2(started >= 0 && ended > started && stopped > ended && shutdown > stopped,
             qPrintable(lines.join(QLatin1Char('\n'))));

    // Written on the clean exit.
    QVERIFY(QFile::exists(settingsPath));
    const QSettings settings(settingsPath, QSettings::IniFormat);
    for (const char *key : {"MainWindow/geometry", "MainWindow/state", "TreeWidget/headerState"})
        QVERIFY2(!settings.value(QLatin1String(key)).toByteArray().isEmpty(), key);
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
