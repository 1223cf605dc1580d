#pragma once

#include <QByteArray>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

class QTcpSocket;
class QTimer;

// Sends a long or slow run of bytes over one connection: megabytes as fast as
// the connection drains (never more than a little buffered here), or one byte
// at a time at a fixed pace. Stops when the connection ends and then prints
// "tcp <device-ip> streamed sent=<bytes> of=<total>".
class ByteStreamer : public QObject
{
    Q_OBJECT

public:
    enum class Fill { Random, Letters, Pattern };

    ByteStreamer(QTcpSocket *socket, const QString &deviceIp, QObject *parent = nullptr);

    // HEAD, then filler up to TOTAL bytes in all.
    void flow(const QByteArray &head, qint64 total, Fill fill);
    // PATTERN again and again, TOTAL bytes in all.
    void repeat(const QByteArray &pattern, qint64 total);
    // BYTES one at a time, INTERVALMS apart.
    void drip(const QByteArray &bytes, int intervalMs);

private:
    void topUp();
    void dripOne();
    void onBytesWritten(qint64 bytes);
    void finish();

    QTcpSocket *m_socket;
    QString m_deviceIp;
    QTimer *m_dripTimer;
    QRandomGenerator m_random;
    QByteArray m_head;
    QByteArray m_pattern;
    Fill m_fill = Fill::Letters;
    qint64 m_total = 0;
    qint64 m_queued = 0;
    qint64 m_sent = 0;
    bool m_dripping = false;
    bool m_finished = false;
};
