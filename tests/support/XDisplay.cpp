/*
 * Starts a private Xvfb server and acts on it as a plain xcb client. The window and pointer calls
 * need a successful start() first, because they go through m_connection, which is null until then.
 * Queries wait for their reply and free it, and a missing reply becomes an empty or false result.
 * Calls that merely send are queued by xcb: the public ones flush at their end, while moveTo() and
 * button() leave that to their caller.
 */
#include "XDisplay.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

XDisplay::XDisplay() = default;

XDisplay::~XDisplay()
{
    // xcb_connect() returns an object even when connecting fails, so a failed start() can also
    // leave one to release here.
    if (m_connection)
        xcb_disconnect(m_connection);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        // Collects the process after a kill; when the server has already ended, this returns at
        // once.
        m_server.waitForFinished(5000);
    }
}

bool XDisplay::start(QString *error)
{
    // -displayfd makes the server pick a free display and report it once it
    // takes clients.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1024x600x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
    m_server.start();
    if (!m_server.waitForStarted()) {
        *error = m_server.errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    // The short waits let the loop notice a server that died or the 15 seconds running out, not
    // just a complete line.
    while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_server.waitForReadyRead(100);
    const QByteArray number = m_server.readLine().trimmed();
    if (number.isEmpty()) {
        *error = QString::fromLocal8Bit(m_server.readAllStandardError());
        return false;
    }
    // The server reports a bare number: 99 gives the name ":99".
    m_name = ':' + number;
    m_connection = xcb_connect(m_name.constData(), nullptr);
    if (xcb_connection_has_error(m_connection) != 0) {
        *error = QStringLiteral("cannot connect to the X server");
        return false;
    }
    return true;
}

quint32 XDisplay::atom(const char *name) const
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// The length limit counts 32-bit units, so 1 << 20 allows 4 MiB. A property that is absent or of
// another type gives an empty array, as does a window that is gone.
QByteArray XDisplay::property(Window window, const char *name, const char *type) const
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(m_connection, 0, window, atom(name), atom(type), 0, 1 << 20);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    QByteArray value;
    if (reply) {
        value =
            QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

QList<XDisplay::Window> XDisplay::windowsTitled(const QString &title) const
{
    QList<Window> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        // A window that vanished since the tree was read has an empty title here, so it is passed
        // over unless TITLE is empty too.
        if (QString::fromUtf8(property(children[i], "_NET_WM_NAME", "UTF8_STRING")) == title)
            found.append(children[i]);
    }
    std::free(tree);
    return found;
}

bool XDisplay::isViewable(Window window) const
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

QRect XDisplay::geometry(Window window) const
{
    xcb_get_geometry_reply_t *size =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    if (!size)
        return QRect();
    const xcb_window_t root = size->root;
    const QSize extent(size->width, size->height);
    std::free(size);
    // The position in the geometry reply is relative to the parent, so the window's own corner (0,
    // 0) is translated to the root instead.
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, root, 0, 0), nullptr);
    if (!origin)
        return QRect();
    const QPoint topLeft(origin->dst_x, origin->dst_y);
    std::free(origin);
    return QRect(topLeft, extent);
}

void XDisplay::requestClose(Window window) const
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask, the server delivers the event to the client that created the window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

void XDisplay::giveFocus(Window window) const
{
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

void XDisplay::moveTo(const QPoint &rootPosition) const
{
    // A detail of 0 makes the coordinates absolute rather than a step from the current position.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE,
                        static_cast<int16_t>(rootPosition.x()), static_cast<int16_t>(rootPosition.y()), 0);
}

// TYPE is XCB_BUTTON_PRESS or XCB_BUTTON_RELEASE, for button 1. The button acts wherever the
// pointer is, so moveTo() has to come first.
void XDisplay::button(quint8 type) const
{
    xcb_test_fake_input(m_connection, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XDisplay::click(const QPoint &rootPosition) const
{
    moveTo(rootPosition);
    button(XCB_BUTTON_PRESS);
    button(XCB_BUTTON_RELEASE);
    xcb_flush(m_connection);
}

void XDisplay::doubleClick(const QPoint &rootPosition) const
{
    // Both clicks carry the server's time, well within the double-click interval.
    moveTo(rootPosition);
    for (int i = 0; i < 2; ++i) {
        button(XCB_BUTTON_PRESS);
        button(XCB_BUTTON_RELEASE);
    }
    xcb_flush(m_connection);
}
