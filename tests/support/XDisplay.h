#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

struct xcb_connection_t;

// An X server of its own (Xvfb) and just enough of an X client to drive the
// built program as a user does: find its windows by title, read where they
// are, click with the pointer (XTEST) and ask a window to close, as a window
// manager's close button does (WM_DELETE_WINDOW).
class XDisplay
{
public:
    using Window = quint32;

    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // Starts the server and connects to it; the reason on failure.
    bool start(QString *error);
    // ":N", for DISPLAY.
    QByteArray name() const { return m_name; }

    // The top-level windows (children of the root) whose title is TITLE.
    QList<Window> windowsTitled(const QString &title) const;
    // Mapped and not withdrawn: the window is on the screen.
    bool isViewable(Window window) const;
    // The window's area in root coordinates; empty when it is gone.
    QRect geometry(Window window) const;
    QByteArray property(Window window, const char *name, const char *type) const;

    void requestClose(Window window) const;
    // Gives WINDOW the keyboard, as a window manager does for the window a
    // user turns to (the server runs none).
    void giveFocus(Window window) const;
    void doubleClick(const QPoint &rootPosition) const;
    void click(const QPoint &rootPosition) const;

private:
    quint32 atom(const char *name) const;
    void button(quint8 type) const;
    void moveTo(const QPoint &rootPosition) const;

    QProcess m_server;
    QByteArray m_name;
    xcb_connection_t *m_connection = nullptr;
};
