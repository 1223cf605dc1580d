#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// Reads a fuzz input from the front. Running out gives zeros and short
// pieces, so that every input, however short, is usable.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size);

    bool atEnd() const;
    quint32 takeBigEndian32();
    quint16 takeBigEndian16();
    // At most count bytes: fewer when the input ends first.
    QByteArray take(size_t count);
    QByteArray takeRest();

private:
    quint8 takeByte();

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};
