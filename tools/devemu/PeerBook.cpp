/*
 * Remembers when each address and port was last heard, on one clock started at construction, and
 * lists the recent ones by sorting copies of the entries.
 */
#include "tools/devemu/PeerBook.h"

#include <algorithm>

PeerBook::PeerBook()
{
    m_clock.start();
}

void PeerBook::heard(const QHostAddress &address, quint16 port, DeviceFamily family)
{
    // The lookup creates or reuses the entry, so a socket heard again becomes the newest and keeps
    // only its latest family.
    Entry &entry = m_peers[QStringLiteral("%1:%2").arg(address.toString()).arg(port)];
    entry.peer = {address, port, family};
    entry.heardAt = m_clock.elapsed();
}

QVector<PeerBook::Peer> PeerBook::recent(qint64 withinMs) const
{
    QVector<Entry> entries;
    const qint64 now = m_clock.elapsed();
    for (const Entry &entry : m_peers) {
        if (now - entry.heardAt <= withinMs)
            entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.heardAt < b.heardAt; });
    QVector<Peer> peers;
    for (const Entry &entry : qAsConst(entries))
        peers.append(entry.peer);
    return peers;
}
