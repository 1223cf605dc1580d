/*
 * Polls for visible message boxes and answers each with OK after copying its texts and icon.
 * boxes() and titles() report them in the order they were found, until clear() empties the list.
 */
#include "BoxRecorder.h"

#include "ModalWaiter.h"

#include <QAbstractButton>
#include <QTimer>

BoxRecorder::BoxRecorder(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &BoxRecorder::sweep);
    // The timer also fires inside a dialog's own event loop, so a blocking box still gets
    // answered.
    m_timer->start(20);
}

const QList<BoxRecorder::Box> &BoxRecorder::boxes() const
{
    return m_boxes;
}

QStringList BoxRecorder::titles() const
{
    QStringList out;
    for (const Box &box : m_boxes)
        out << box.title;
    return out;
}

void BoxRecorder::clear()
{
    m_boxes.clear();
}

void BoxRecorder::sweep()
{
    const auto boxes = ModalWaiter::visibleMessageBoxes();
    for (QMessageBox *box : boxes) {
        // Pressed at once, so a box is seen once; a hidden box is done.
        m_boxes.append({box->windowTitle(), box->text(), box->informativeText(), box->icon()});
        box->button(QMessageBox::Ok)->click();
    }
}
