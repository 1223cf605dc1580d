/*
 * Copies integers and byte pieces, in order, out of a buffer it does not own. m_pos only grows and
 * never passes m_size, so the pointer built in take stays within the buffer or at its end.
 */
#include "FuzzInput.h"

#include <algorithm>

FuzzInput::FuzzInput(const uint8_t *data, size_t size)
    : m_data(data)
    , m_size(size)
{
}

bool FuzzInput::atEnd() const
{
    return m_pos >= m_size;
}

quint8 FuzzInput::takeByte()
{
    return atEnd() ? 0 : m_data[m_pos++];
}

quint32 FuzzInput::takeBigEndian32()
{
    quint32 value = 0;
    // Bytes past the end count as zero: 12 34 alone gives 0x12340000.
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | takeByte();
    return value;
}

quint16 FuzzInput::takeBigEndian16()
{
    const quint16 high = takeByte();
    return quint16((high << 8) | takeByte());
}

QByteArray FuzzInput::take(size_t count)
{
    const size_t available = std::min(count, m_size - std::min(m_pos, m_size));
    // QByteArray copies, so the fuzzer's buffer is never referenced later.
    QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos), int(available));
    m_pos += available;
    return bytes;
}

QByteArray FuzzInput::takeRest()
{
    return take(m_size);
}
