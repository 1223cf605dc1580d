#pragma once

#include "tools/devemu/ControlLines.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Commands on standard input, one a line (skerrow-devemu --control), so that
// a test can change the devices while they run: read as they come, without
// blocking the devices. At the end of the input, nothing more is read.
class ControlInput : public QObject
{
    Q_OBJECT

public:
    explicit ControlInput(QObject *parent = nullptr);

Q_SIGNALS:
    void command(const QByteArray &line);

private:
    void readPending();

    QSocketNotifier *m_notifier;
    ControlLines m_lines;
};
