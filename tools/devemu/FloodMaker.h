#pragma once

#include "tools/devemu/DeviceEntry.h"

#include <QByteArray>
#include <QRandomGenerator>

// The datagrams of a flooding device: now and then its own valid reply,
// between them garbage of every shape (random bytes, cut or overlong
// replies, replies with one wrong byte, replies of the other families, empty
// datagrams, datagrams up to the largest UDP payload) that no reader of the
// receiving socket's family could take for a reply. Seeded, so that a run can
// be repeated byte for byte.
class FloodMaker
{
public:
    FloodMaker(const DeviceEntry &device, quint32 seed);

    // The next datagram of the flood towards the socket that probed; VALID
    // tells whether it is the device's own reply.
    QByteArray next(bool &valid);
    // Garbage for a socket of family TARGET.
    QByteArray garbage(DeviceFamily target);

    // The device's own discovery reply; for the old protocol the information
    // reply, which lists the device without setting off more requests.
    static QByteArray validReply(const DeviceEntry &device, DeviceFamily family);
    // Whether a reader of FAMILY would take BYTES as a reply (for the old
    // protocol also as an identification reply, which makes the reader ask
    // every device again).
    static bool readable(DeviceFamily family, const QByteArray &bytes);

    static constexpr int LargestPayload = 65507;

private:
    QByteArray randomBytes(int size);
    int between(int low, int high);

    const DeviceEntry &m_device;
    QRandomGenerator m_random;
    int m_index = 0;
};
