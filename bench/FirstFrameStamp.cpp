#include "FirstFrameStamp.h"

#include "ProcessFigures.h"

#include <QEvent>
#include <QWindow>

FirstFrameStamp::FirstFrameStamp(QObject *parent)
    : QObject(parent)
{
}

bool FirstFrameStamp::eventFilter(QObject *watched, QEvent *event)
{
    if (m_shownNs != 0 || event->type() != QEvent::Expose || !watched->isWindowType())
        return false;
    if (!static_cast<QWindow *>(watched)->isExposed())
        return false;
    // The same handler the event would reach next; calling it here lets the
    // stamp follow the painting it does.
    watched->event(event);
    m_shownNs = ProcessFigures::monotonicNs();
    Q_EMIT shown();
    return true;
}
