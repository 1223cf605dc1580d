// Writes the fuzz targets' seed corpora: well-formed replies of every family,
// built here from the replies' byte layouts, plus edge cases next to them.
//
//   skerrow_fuzz_corpus <corpus-folder>
//
// writes <corpus-folder>/<target>/<seed>; the committed corpora are its output.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdio>

namespace {

QString g_root;
bool g_ok = true;

void write(const char *target, const char *seed, const QByteArray &bytes)
{
    const QString folder = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(seed));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        g_ok = false;
    }
}

void put(QByteArray &packet, int offset, const QByteArray &field)
{
    packet.replace(offset, field.size(), field);
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray be16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

constexpr quint32 ipv4(quint8 a, quint8 b, quint8 c, quint8 d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | d;
}

// ---- old protocol: datagrams as <sender 4><length 2><payload>

QByteArray oldDatagram(quint32 sender, const QByteArray &payload)
{
    return be32(sender) + be16(quint16(payload.size())) + payload;
}

QByteArray oldIdentification(const QByteArray &mac, const QByteArray &kind = QByteArray::fromHex("000000F7"))
{
    QByteArray packet(30, '\x5A');
    put(packet, 0, kind);
    put(packet, 4, QByteArray::fromHex("0010200358412200021100006301"));
    put(packet, 24, mac);
    return packet;
}

QByteArray oldInformation(quint16 firmware, const QByteArray &serial, const QByteArray &name, int size = 130,
                          const QByteArray &signature = QByteArray::fromHex("000000D2FF"))
{
    QByteArray packet(size, '\x3C');
    put(packet, 0, signature);
    put(packet, 28, be16(firmware));
    put(packet, 31, serial.leftJustified(16, '\0', true));
    put(packet, 107, name.leftJustified(14, '\0', true));
    return packet;
}

void oldProtocol()
{
    const char *t = "fuzz_oldprotocol";
    const quint32 a = ipv4(10, 40, 0, 21);
    const quint32 b = ipv4(192, 168, 7, 3);
    const QByteArray macA = QByteArray::fromHex("02AB00C4D101");
    const QByteArray macB = QByteArray::fromHex("02AB00C4D1FE");
    const QByteArray infoA = oldInformation(300, "K7-0001", "Pump hall");
    const QByteArray infoB = oldInformation(1234, "K7-0002", "Gate 4");

    write(t, "identify-then-information", oldDatagram(a, oldIdentification(macA)) + oldDatagram(a, infoA));
    write(t, "information-only", oldDatagram(a, infoA));
    write(t, "information-before-identify",
          oldDatagram(a, infoA) + oldDatagram(a, oldIdentification(macA)) + oldDatagram(a, infoA));
    write(t, "two-devices-interleaved",
          oldDatagram(a, oldIdentification(macA)) + oldDatagram(b, oldIdentification(macB)) + oldDatagram(b, infoB)
              + oldDatagram(a, infoA) + oldDatagram(a, infoA));
    write(t, "identify-other-sender", oldDatagram(b, oldIdentification(macB)) + oldDatagram(a, infoA));
    write(t, "firmware-extremes",
          oldDatagram(a, oldInformation(0, "A", "B")) + oldDatagram(a, oldInformation(0xFFFF, "A", "B")));
    write(t, "texts-fill-fields", oldDatagram(a, oldInformation(105, "0123456789ABCDEF", "Name-14-chars!")));
    write(t, "texts-utf8", oldDatagram(a, oldInformation(250, "S\xC3\xA9rie\xE2\x82\xAC", "Str\xC3\xB6m \xF0\x9F\x94\x8C")));
    write(t, "texts-broken-utf8", oldDatagram(a, oldInformation(250, "\xC3\x28\xE2\x82", "\xFF\xFE\xF0\x9F\x94")));
    write(t, "information-wrong-signature",
          oldDatagram(a, oldInformation(300, "K7", "X", 130, QByteArray::fromHex("000000D2FE"))));
    write(t, "information-too-long", oldDatagram(a, oldInformation(300, "K7", "X", 131)));
    write(t, "identify-wrong-kind", oldDatagram(a, oldIdentification(macA, QByteArray::fromHex("000000F6"))));
    write(t, "identify-too-short", oldDatagram(a, oldIdentification(macA).left(29)));
    write(t, "probe-echo", oldDatagram(a, QByteArray::fromHex("000100F6")) + oldDatagram(a, QByteArray::fromHex("000100E2")));
    write(t, "truncated-last", oldDatagram(a, oldIdentification(macA)) + oldDatagram(a, infoA).left(60));
    write(t, "empty-payload", oldDatagram(ipv4(0, 0, 0, 0), QByteArray()));
}

// ---- new protocol: <sender 4><payload>

QByteArray newReply(quint32 address, const QByteArray &mac, const QByteArray &secondName, const QByteArray &firstName,
                    const QByteArray &serial, quint16 firmware, int size = 204)
{
    QByteArray packet(qMax(size, 204), '\0');
    put(packet, 0, QByteArray::fromHex("E1980000C0000009"));
    put(packet, 68, be32(address));
    put(packet, 80, mac);
    put(packet, 120, secondName);
    put(packet, 124, firstName);
    put(packet, 140, serial);
    QByteArray fw(2, '\0');
    qToLittleEndian(firmware, fw.data());
    put(packet, 148, fw);
    return packet.left(size);
}

void newProtocol()
{
    const char *t = "fuzz_newprotocol";
    const QByteArray sender = be32(ipv4(10, 40, 0, 30));
    const QByteArray mac = QByteArray::fromHex("02C0FFEE0042");

    write(t, "reply", sender + newReply(ipv4(192, 168, 1, 10), mac, "12", "ABC", "NX-00042", 300));
    write(t, "reply-empty-second-name", sender + newReply(ipv4(10, 0, 0, 5), mac, "", "Tower", "NX-7", 0));
    write(t, "reply-firmware-max", sender + newReply(ipv4(0, 0, 0, 0), mac, "9", "Z", "S", 0xFFFF));
    QByteArray unterminated = newReply(ipv4(255, 255, 255, 255), mac, "", "", "", 1);
    for (int i = 120; i < 148; ++i)
        unterminated[i] = 'n';
    for (int i = 150; i < 204; ++i)
        unterminated[i] = 't';
    write(t, "reply-texts-without-zero", sender + unterminated);
    QByteArray tail = newReply(ipv4(10, 1, 2, 3), mac, "", "", "", 1);
    for (int i = 150; i < 204; ++i)
        tail[i] = 'x';
    put(tail, 140, "\xE2\x82");  // a cut UTF-8 sequence running into the tail
    write(t, "reply-serial-runs-to-end", sender + tail);
    write(t, "reply-utf8-names", sender + newReply(ipv4(172, 16, 0, 1), mac, "\xC3\xA9t", "\xE2\x82\xAC", "\xF0\x9F\x94\x8C", 77));
    write(t, "reply-203-bytes", sender + newReply(ipv4(10, 0, 0, 5), mac, "1", "A", "S", 1, 203));
    write(t, "reply-205-bytes", sender + newReply(ipv4(10, 0, 0, 5), mac, "1", "A", "S", 1, 205));
    QByteArray wrongSignature = newReply(ipv4(10, 0, 0, 5), mac, "1", "A", "S", 1);
    wrongSignature[4] = '\xC1';
    write(t, "reply-wrong-signature", sender + wrongSignature);
    write(t, "probe-echo", sender + QByteArray::fromHex("CDF1000000000009F938A8DF"));
    write(t, "empty", QByteArray());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus-folder>\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    oldProtocol();
    newProtocol();
    return g_ok ? 0 : 1;
}
