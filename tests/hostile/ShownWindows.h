#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// Notes every dialog and message box the program shows, in order, as one
// line of text each, and clicks OK on every message box as soon as it shows
// (the critical "Error" box blocks in its own event loop until then).
// Settings dialogs stay open for the test to drive.
class ShownWindows : public QObject
{
    Q_OBJECT

public:
    explicit ShownWindows(QObject *parent = nullptr);
    ~ShownWindows() override;

    // "box <title>: <text>" or "dialog ip=<ip> mask=<mask> gateway=<gateway> auto=<0|1>".
    QStringList seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void note(QWidget *window);

    QStringList m_seen;
};
