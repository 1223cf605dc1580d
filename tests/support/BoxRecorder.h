#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

class QTimer;

// Notes every message box as it appears and presses its OK button, so that a
// test can count the boxes a flow opens, the blocking "Error" box included.
class BoxRecorder : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    explicit BoxRecorder(QObject *parent = nullptr);

    const QList<Box> &boxes() const;
    QStringList titles() const;
    void clear();

private:
    void sweep();

    QTimer *m_timer;
    QList<Box> m_boxes;
};
