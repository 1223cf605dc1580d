#include "families/torvane/TorvaneConfirmations.h"

quint64 TorvaneConfirmations::commandSent(const QString &serial, qint64 nowMs)
{
    forgetOlderThan(nowMs);
    // A new command for the same device replaces the one before: its
    // confirmation and its deadline are the ones that count now.
    m_commands.insert(serial, Command{++m_lastId, nowMs, false});
    return m_lastId;
}

bool TorvaneConfirmations::confirm(const QString &serial, qint64 nowMs)
{
    forgetOlderThan(nowMs);
    auto it = m_commands.find(serial);
    if (it == m_commands.end() || it->confirmed)
        return false;
    it->confirmed = true;
    return true;
}

bool TorvaneConfirmations::isUnconfirmed(quint64 id) const
{
    for (const Command &command : m_commands) {
        if (command.id == id)
            return !command.confirmed;
    }
    return false;
}

void TorvaneConfirmations::forgetOlderThan(qint64 nowMs)
{
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        if (nowMs - it->sentAtMs > RememberMs)
            it = m_commands.erase(it);
        else
            ++it;
    }
}
