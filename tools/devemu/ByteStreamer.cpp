/*
 * Feeds one socket in one of two ways: flow() and repeat() refill its buffer as bytesWritten
 * reports progress, while drip() lets a timer write single bytes. m_queued counts what was handed
 * to the socket and m_sent what it reports as written; the stream ends when m_sent reaches m_total
 * or the connection drops. The counters are not reset, so an object serves a single stream.
 */
#include "tools/devemu/ByteStreamer.h"

#include "tools/devemu/EventLog.h"

#include <QTcpSocket>
#include <QTimer>

#include <vector>

namespace {
constexpr int chunkSize = 64 * 1024;
// Checked before a chunk is written, so the buffer can pass 256 KiB and peak just below 320 KiB.
constexpr qint64 bufferedAtMost = 4 * chunkSize;
} // namespace

ByteStreamer::ByteStreamer(QTcpSocket *socket, const QString &deviceIp, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_deviceIp(deviceIp)
    , m_dripTimer(new QTimer(this))
    , m_random(qHash(deviceIp))
{
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ByteStreamer::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &ByteStreamer::finish);
    connect(m_dripTimer, &QTimer::timeout, this, &ByteStreamer::dripOne);
}

void ByteStreamer::flow(const QByteArray &head, qint64 total, Fill fill)
{
    m_head = head;
    m_total = qMax<qint64>(total, head.size());
    m_fill = fill;
    topUp();
}

void ByteStreamer::repeat(const QByteArray &pattern, qint64 total)
{
    m_pattern = pattern;
    // An empty pattern must not reach topUp(), which takes an offset modulo the pattern's size.
    flow(QByteArray(), total, pattern.isEmpty() ? Fill::Letters : Fill::Pattern);
}

void ByteStreamer::drip(const QByteArray &bytes, int intervalMs)
{
    m_dripping = true;
    m_head = bytes;
    m_total = bytes.size();
    dripOne();
    m_dripTimer->start(intervalMs);
}

void ByteStreamer::topUp()
{
    while (!m_finished && m_queued < m_total && m_socket->state() == QAbstractSocket::ConnectedState
           && m_socket->bytesToWrite() < bufferedAtMost) {
        QByteArray chunk;
        if (m_queued < m_head.size())
            chunk = m_head.mid(static_cast<int>(m_queued), chunkSize);
        // With a head of 100 bytes and a total of 100000, the first chunk is 100 + 65436 bytes and
        // the second the remaining 34464.
        const int fill = static_cast<int>(qMin<qint64>(chunkSize - chunk.size(), m_total - m_queued - chunk.size()));
        if (fill > 0) {
            if (m_fill == Fill::Random) {
                // The extra word covers a size not divisible by 4: 10 bytes need 3 words.
                std::vector<quint32> words(static_cast<size_t>(fill) / 4 + 1);
                m_random.fillRange(words.data(), static_cast<qsizetype>(words.size()));
                chunk += QByteArray(reinterpret_cast<const char *>(words.data()), fill);
            } else if (m_fill == Fill::Pattern) {
                // Where the pattern stands at this point of the stream.
                int at = static_cast<int>((m_queued + chunk.size() - m_head.size()) % m_pattern.size());
                for (int left = fill; left > 0;) {
                    const int piece = qMin(left, m_pattern.size() - at);
                    chunk += m_pattern.mid(at, piece);
                    left -= piece;
                    at = 0;
                }
            } else {
                chunk += QByteArray(fill, 'A');
            }
        }
        m_queued += chunk.size();
        m_socket->write(chunk);
    }
}

void ByteStreamer::dripOne()
{
    if (m_finished || m_queued >= m_total || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_dripTimer->stop();
        return;
    }
    m_socket->write(m_head.mid(static_cast<int>(m_queued), 1));
    ++m_queued;
    m_socket->flush();
}

void ByteStreamer::onBytesWritten(qint64 bytes)
{
    m_sent += bytes;
    if (m_sent >= m_total) {
        finish();
        return;
    }
    // Topping up here would send the rest of a drip at once.
    if (!m_dripping)
        topUp();
}

void ByteStreamer::finish()
{
    // Reached by both completion and disconnect; the flag keeps the log to one line.
    if (m_finished)
        return;
    m_finished = true;
    m_dripTimer->stop();
    EventLog::line(QStringLiteral("tcp %1 streamed sent=%2 of=%3").arg(m_deviceIp).arg(m_sent).arg(m_total));
}
