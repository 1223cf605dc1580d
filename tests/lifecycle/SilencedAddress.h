#pragma once

#include <QString>

// Takes a device's address away from the lab's devices side while it exists,
// and gives it back when it goes. The PC side still knows the device's
// hardware address from the search, so a connection to it sends its SYN to
// the devices side, where nothing takes it and nothing answers: the
// connection waits, as for a device that has gone silent.
class SilencedAddress
{
public:
    SilencedAddress(const QString &address, const QString &deviceInterface);
    ~SilencedAddress();
    SilencedAddress(const SilencedAddress &) = delete;
    SilencedAddress &operator=(const SilencedAddress &) = delete;

    bool silenced() const { return m_silenced; }

    // Whether this namespace holds a TCP connection to ADDRESS:PORT that
    // still waits for the answer to its SYN.
    static bool connectionWaiting(const QString &address, quint16 port);

private:
    bool change(const QString &verb) const;

    QString m_address;
    QString m_interface;
    bool m_silenced = false;
};
