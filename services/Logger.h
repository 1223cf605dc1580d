#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QFile;

// Writes every Qt message of every thread as one line of "Skerrow.log" in the
// application data folder. Used only through its static members.
class Logger : public QObject
{
    Q_OBJECT

public:
    static void init();
    static QString getLogPath();
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

private:
    static QFile *m_logFile;
    static const QHash<QtMsgType, QString> contextNames;
};
