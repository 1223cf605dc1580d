#include "NetLab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// Just enough of an X client to find a top-level window by its title and ask
// it to close, as a window manager's close button does.
class XClient
{
public:
    explicit XClient(const QByteArray &display)
        : m_connection(xcb_connect(display.constData(), nullptr))
    {
    }
    ~XClient() { xcb_disconnect(m_connection); }
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    xcb_atom_t atom(const char *name) const
    {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, window, name, type, 0, 1 << 20);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        QByteArray value;
        if (reply) {
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        }
        free(reply);
        return value;
    }

    // The top-level windows (children of the root) whose title is TITLE.
    QList<xcb_window_t> windowsTitled(const QString &title) const
    {
        QList<xcb_window_t> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const xcb_atom_t netWmName = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (QString::fromUtf8(property(children[i], netWmName, utf8)) == title)
                found.append(children[i]);
        }
        free(tree);
        return found;
    }

    void requestClose(xcb_window_t window) const
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection;
};

QStringList logMessages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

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
    void cleanupTestCase();
    void searchesAtStartAndSavesOnClose();

private:
    QProcess m_xvfb;
    QByteArray m_display;
};

void tst_Startup::initTestCase()
{
    // The program searches every interface it sees.
    NetLab::require();
    QVERIFY2(QFileInfo(NetLab::builtProgram(QStringLiteral("skerrow"))).isExecutable(),
             "the skerrow program is not built");

    // -displayfd makes the server pick a free display and report it when it is
    // ready for clients.
    m_xvfb.setProgram(QStringLiteral("Xvfb"));
    m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1024x600x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    m_xvfb.start();
    QVERIFY2(m_xvfb.waitForStarted(), qPrintable(m_xvfb.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning, 15000);
    const QByteArray number = m_xvfb.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
    m_display = ':' + number;
}

void tst_Startup::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
    }
}

void tst_Startup::searchesAtStartAndSavesOnClose()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QString folder = dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow");
    const QString logPath = folder + QStringLiteral("/Skerrow.log");
    const QString settingsPath = folder + QStringLiteral("/settings.ini");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setProgram(NetLab::builtProgram(QStringLiteral("skerrow")));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    // The first search starts at once and ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(indexOfLineEndingWith(logMessages(logPath), QStringLiteral("Search ended.")) >= 0,
                             30000);
    QVERIFY(!QFile::exists(settingsPath) || QFileInfo(settingsPath).size() == 0);

    XClient x(m_display);
    QVERIFY(x.connected());
    QList<xcb_window_t> windows;
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = x.windowsTitled(QStringLiteral("Skerrow ver. 1.0.0"))).isEmpty(), 10000);
    QCOMPARE(windows.size(), 1);
    // The logo is the window's icon: width, height and pixels of at least one size.
    const QByteArray icon = x.property(windows.first(), x.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL);
    QVERIFY2(icon.size() > 8, "the window has no icon");

    x.requestClose(windows.first());
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const QStringList lines = logMessages(logPath);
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
