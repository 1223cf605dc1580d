#include "tools/devemu/FloodMaker.h"

#include "tools/devemu/NewProtocolResponder.h"
#include "tools/devemu/OldProtocolResponder.h"
#include "tools/devemu/OstrelDevsResponder.h"
#include "tools/devemu/TorvaneResponder.h"

#include <vector>

namespace {

const DeviceFamily allFamilies[] = {DeviceFamily::Old, DeviceFamily::New, DeviceFamily::Torvane,
                                    DeviceFamily::OstrelDevs};

bool startsWith(const QByteArray &bytes, const char *hex)
{
    return bytes.startsWith(QByteArray::fromHex(hex));
}

} // namespace

FloodMaker::FloodMaker(const DeviceEntry &device, quint32 seed)
    : m_device(device)
    , m_random(seed)
{
}

QByteArray FloodMaker::next(bool &valid)
{
    const int index = m_index++;
    if (m_device.floodValid > 0 && index % m_device.floodValid == 0) {
        const QByteArray reply = validReply(m_device, m_device.family);
        // A device whose mode= spoils its replies floods spoilt ones.
        valid = readable(m_device.family, reply);
        return reply;
    }
    valid = false;
    return garbage(m_device.family);
}

QByteArray FloodMaker::garbage(DeviceFamily target)
{
    const DeviceFamily other = allFamilies[between(0, 3)];
    const QByteArray reply = validReply(m_device, other);
    const int largest = qMax(1, m_device.floodMax);
    QByteArray bytes;
    switch (between(0, 6)) {
    case 0: // random bytes of an ordinary size
        bytes = randomBytes(between(1, qMin(1472, largest)));
        break;
    case 1: // a reply cut short
        bytes = reply.left(between(0, reply.size() - 1));
        break;
    case 2: // a reply followed by random bytes, up to the largest payload
        bytes = reply + randomBytes(qMax(0, between(reply.size() + 1, largest) - reply.size()));
        break;
    case 3: // as large as a datagram gets
        bytes = reply.left(largest) + randomBytes(qMax(0, largest - reply.size()));
        break;
    case 4: { // a reply with one byte changed
        bytes = reply;
        const int at = between(0, bytes.size() - 1);
        bytes[at] = static_cast<char>(static_cast<quint8>(bytes.at(at)) ^ static_cast<quint8>(between(1, 255)));
        break;
    }
    case 5: // a reply of another family, or the device's own for a foreign socket
        bytes = reply;
        break;
    default:
        break; // empty
    }
    bytes.truncate(largest);
    // A leading byte makes any reply unreadable: wrong length, or text that
    // no longer starts with its keyword.
    while (readable(target, bytes)) {
        bytes.prepend('\x01');
        if (bytes.size() > largest)
            bytes.chop(2);
    }
    return bytes;
}

QByteArray FloodMaker::validReply(const DeviceEntry &device, DeviceFamily family)
{
    switch (family) {
    case DeviceFamily::Old:
        return OldProtocolResponder::informationReply(device);
    case DeviceFamily::New:
        return NewProtocolResponder::reply(device);
    case DeviceFamily::Torvane:
        return TorvaneResponder::identifyReply(device);
    case DeviceFamily::OstrelDevs:
        return OstrelDevsResponder::reply(device);
    }
    return QByteArray();
}

bool FloodMaker::readable(DeviceFamily family, const QByteArray &bytes)
{
    switch (family) {
    case DeviceFamily::Old:
        return (bytes.size() == 30 && startsWith(bytes, "000000F7"))
            || (bytes.size() == 130 && startsWith(bytes, "000000D2FF"));
    case DeviceFamily::New:
        return bytes.size() == 204 && startsWith(bytes, "E1980000C0000009");
    case DeviceFamily::Torvane: {
        QByteArray text = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));
        // A decoder might drop a byte-order mark.
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        return text.startsWith("IDENTIFY:") || text.startsWith("INTO:");
    }
    case DeviceFamily::OstrelDevs: {
        if (bytes.size() != 84)
            return false;
        const int length = static_cast<qint8>(bytes.at(1));
        if (length < 4 && bytes.at(2) != 2)
            return false;
        // A frame longer than the datagram is left to the reader: count it
        // as readable.
        if (length > 84)
            return true;
        quint8 sum = 0;
        for (int i = 0; i < length; ++i)
            sum = static_cast<quint8>(sum + static_cast<quint8>(bytes.at(i)));
        return sum == 0;
    }
    }
    return false;
}

QByteArray FloodMaker::randomBytes(int size)
{
    std::vector<quint32> words(static_cast<size_t>(size) / 4 + 1);
    m_random.fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

int FloodMaker::between(int low, int high)
{
    return high <= low ? low : low + static_cast<int>(m_random.bounded(static_cast<quint32>(high - low + 1)));
}
