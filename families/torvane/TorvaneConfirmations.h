#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// Which "INTO:" confirmations answer a settings command this program sent.
// Any host may send one at any time, and a device on a link the PC has two
// addresses on hears a command twice and confirms it twice; only the first
// confirmation of a recent command is news to the user. Times are
// milliseconds on one monotonic clock.
class TorvaneConfirmations
{
public:
    // A device that has not confirmed by then is reported.
    static constexpr qint64 ConfirmWithinMs = 5000;
    // A confirmation later than this answers no command of ours.
    static constexpr qint64 RememberMs = 30000;

    // Notes a command for SERIAL; returns its number for isUnconfirmed().
    quint64 commandSent(const QString &serial, qint64 nowMs);
    // True for the first confirmation of a command for SERIAL sent at most
    // RememberMs ago.
    bool confirm(const QString &serial, qint64 nowMs);
    // True while command ID is the latest for its serial number and has not
    // been confirmed.
    bool isUnconfirmed(quint64 id) const;

private:
    struct Command
    {
        quint64 id = 0;
        qint64 sentAtMs = 0;
        bool confirmed = false;
    };

    void forgetOlderThan(qint64 nowMs);

    QHash<QString, Command> m_commands;
    quint64 m_lastId = 0;
};
