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
// Drops to false at the first failed write and stays there; the remaining seeds are still written,
// and main turns it into exit code 1.
bool g_ok = true;

// Replaces a seed of the same name but leaves other files in the folder alone, so a renamed seed's
// old file stays behind. A plain literal passed as bytes ends at its first zero byte; seeds that
// contain one need a QByteArray with an explicit length.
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

// Overwrites as many bytes as the field has, so the packet keeps its size while the field fits. A
// field running past the end would lengthen the packet, and an empty one changes nothing.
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
    // Each octet is widened before its shift: a quint8 promotes to int, where 192 << 24 would
    // overflow. ipv4(10, 40, 0, 21) gives 0x0A280015.
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | d;
}

// ---- old protocol: datagrams as <sender 4><length 2><payload>

QByteArray oldDatagram(quint32 sender, const QByteArray &payload)
{
    // The length lets several datagrams follow one another in a seed. A 30-byte payload gets the
    // length bytes 00 1E and takes 36 bytes in all; a payload above 65535 bytes would wrap the
    // length.
    return be32(sender) + be16(quint16(payload.size())) + payload;
}

QByteArray oldIdentification(const QByteArray &mac, const QByteArray &kind = QByteArray::fromHex("000000F7"))
{
    // Bytes 18 to 23 keep the filler, between the fixed bytes at 4 to 17 and the MAC address at 24
    // to 29, which ends the packet.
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
    // leftJustified with truncation makes the field exactly 16 bytes, padded with zeros or cut. A
    // text that fills it has no terminator: the next byte is the 0x3C filler. The name at 107 to
    // 120 works the same way with 14 bytes.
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
    // The information from b comes between a's identification and a's information, and the latter
    // arrives twice.
    write(t, "two-devices-interleaved",
          oldDatagram(a, oldIdentification(macA)) + oldDatagram(b, oldIdentification(macB)) + oldDatagram(b, infoB)
              + oldDatagram(a, infoA) + oldDatagram(a, infoA));
    write(t, "identify-other-sender", oldDatagram(b, oldIdentification(macB)) + oldDatagram(a, infoA));
    write(t, "firmware-extremes",
          oldDatagram(a, oldInformation(0, "A", "B")) + oldDatagram(a, oldInformation(0xFFFF, "A", "B")));
    // The serial number has exactly 16 bytes and the name exactly 14, so neither field holds a
    // zero.
    write(t, "texts-fill-fields", oldDatagram(a, oldInformation(105, "0123456789ABCDEF", "Name-14-chars!")));
    write(t, "texts-utf8",
          oldDatagram(a, oldInformation(250, "S\xC3\xA9rie\xE2\x82\xAC", "Str\xC3\xB6m \xF0\x9F\x94\x8C")));
    // C3 is followed by a byte that cannot continue it, E2 82 lacks its third byte, FF and FE
    // never occur in UTF-8, and F0 9F 94 lacks its fourth.
    write(t, "texts-broken-utf8", oldDatagram(a, oldInformation(250, "\xC3\x28\xE2\x82", "\xFF\xFE\xF0\x9F\x94")));
    write(t, "information-wrong-signature",
          oldDatagram(a, oldInformation(300, "K7", "X", 130, QByteArray::fromHex("000000D2FE"))));
    write(t, "information-too-long", oldDatagram(a, oldInformation(300, "K7", "X", 131)));
    write(t, "identify-wrong-kind", oldDatagram(a, oldIdentification(macA, QByteArray::fromHex("000000F6"))));
    write(t, "identify-too-short", oldDatagram(a, oldIdentification(macA).left(29)));
    write(t, "probe-echo",
          oldDatagram(a, QByteArray::fromHex("000100F6")) + oldDatagram(a, QByteArray::fromHex("000100E2")));
    // The cut applies to the second datagram only: 60 bytes are its 6 header bytes and 54 of the
    // 130 payload bytes its length announces.
    write(t, "truncated-last", oldDatagram(a, oldIdentification(macA)) + oldDatagram(a, infoA).left(60));
    write(t, "empty-payload", oldDatagram(ipv4(0, 0, 0, 0), QByteArray()));
}

// ---- new protocol: <sender 4><payload>

QByteArray newReply(quint32 address, const QByteArray &mac, const QByteArray &secondName, const QByteArray &firstName,
                    const QByteArray &serial, quint16 firmware, int size = 204)
{
    // The packet is built with at least 204 bytes so that every field fits, and is cut to size at
    // the end: 203 loses the last byte, 205 gains a zero.
    QByteArray packet(qMax(size, 204), '\0');
    put(packet, 0, QByteArray::fromHex("E1980000C0000009"));
    put(packet, 68, be32(address));
    put(packet, 80, mac);
    // Order matters for long texts, as later fields overwrite earlier ones: the second name has 4
    // bytes before the first name starts, and the serial number has 8 before the firmware.
    // "NX-00042" fills its 8 exactly.
    put(packet, 120, secondName);
    put(packet, 124, firstName);
    put(packet, 140, serial);
    QByteArray fw(2, '\0');
    // Little-endian, unlike the old protocol's firmware: 300 is stored as 2C 01.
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
    // The two loops leave out bytes 148 and 149, so the firmware number stays 1.
    for (int i = 120; i < 148; ++i)
        unterminated[i] = 'n';
    for (int i = 150; i < 204; ++i)
        unterminated[i] = 't';
    write(t, "reply-texts-without-zero", sender + unterminated);
    QByteArray tail = newReply(ipv4(10, 1, 2, 3), mac, "", "", "", 1);
    for (int i = 150; i < 204; ++i)
        tail[i] = 'x';
    put(tail, 140, "\xE2\x82"); // a cut UTF-8 sequence running into the tail
    write(t, "reply-serial-runs-to-end", sender + tail);
    write(t, "reply-utf8-names",
          sender + newReply(ipv4(172, 16, 0, 1), mac, "\xC3\xA9t", "\xE2\x82\xAC", "\xF0\x9F\x94\x8C", 77));
    write(t, "reply-203-bytes", sender + newReply(ipv4(10, 0, 0, 5), mac, "1", "A", "S", 1, 203));
    write(t, "reply-205-bytes", sender + newReply(ipv4(10, 0, 0, 5), mac, "1", "A", "S", 1, 205));
    QByteArray wrongSignature = newReply(ipv4(10, 0, 0, 5), mac, "1", "A", "S", 1);
    // Turns C0 into C1, a single bit away from the signature that newReply writes.
    wrongSignature[4] = '\xC1';
    write(t, "reply-wrong-signature", sender + wrongSignature);
    write(t, "probe-echo", sender + QByteArray::fromHex("CDF1000000000009F938A8DF"));
    write(t, "empty", QByteArray());
}

// ---- Torvane: <sender 4><payload>

void torvane()
{
    const char *t = "fuzz_torvane";
    const QByteArray sender = be32(ipv4(10, 40, 0, 44));

    // The worker drops the keyword, splits at the commas and skips the first field: the name
    // becomes "Rack ,12", the serial number SN42 and the firmware 1.07.
    write(t, "identify-reply", sender + "IDENTIFY:x,Rack,12,SN42,1.07");
    write(t, "identify-empty-name", sender + "IDENTIFY:x,,,SN42,1.07");
    write(t, "identify-extra-fields", sender + "IDENTIFY:TV-2,Hall,B,TV000917,2.3.1,ext,9");
    // The fields that are lacking read as empty, which gives the name "Rack ," and no serial
    // number or firmware.
    write(t, "identify-few-fields", sender + "IDENTIFY:x,Rack");
    write(t, "identify-keyword-only", sender + "IDENTIFY:");
    write(t, "identify-zero-padded", sender + QByteArray("IDENTIFY:x,Dock,7,SN9,1.0") + QByteArray(23, '\0'));
    write(t, "identify-text-after-zero", sender + QByteArray("IDENTIFY:x,A,B,SN1,1.0\0,C,D", 29));
    write(t, "identify-utf8", sender + "IDENTIFY:x,Str\xC3\xB6m,\xE2\x82\xAC,S\xC3\xA9r,\xF0\x9F\x94\x8C");
    // The worker logs the text through the two-string form of arg(), which fills placeholders in
    // one pass, so these percent signs must come out unchanged.
    write(t, "identify-percent", sender + "IDENTIFY:%1,%2,%3,%4,%5");
    // The worker compares keywords case-sensitively and so ignores this text.
    write(t, "identify-lower-case", sender + "identify:x,Rack,12,SN42,1.07");
    write(t, "confirmation", sender + "INTO:123456789");
    write(t, "confirmation-empty", sender + "INTO:");
    write(t, "confirmation-broken-utf8", sender + "INTO:\xC3\x28\xFF");
    write(t, "probe-echo", sender + "IDENTIFY?");
    write(t, "command-echo", sender + "INTS:123456789,53626,0,10001,3232235786,4294967040,3232235777");
    write(t, "empty", QByteArray());
}

// ---- OstrelDevs discovery: <sender 4><payload>

// An 84-byte reply; byte 0 is set so that the first frameLength bytes add up
// to 0 when frameLength is between 1 and 84.
QByteArray ostrelReply(quint8 frameLength, quint8 type, quint8 format, quint8 serial, const QByteArray &mac,
                       quint32 firmware, const QByteArray &name, int size = 84)
{
    QByteArray packet(qMax(size, 84), '\0');
    packet[1] = char(frameLength);
    packet[2] = char(type);
    packet[3] = char(format);
    packet[4] = char(serial);
    put(packet, 5, QByteArray::fromHex("11223344"));
    put(packet, 9, mac);
    QByteArray fw(4, '\0');
    qToLittleEndian(firmware, fw.data());
    put(packet, 15, fw);
    // 65 bytes from offset 19 end at byte 83, the last of the reply; a longer name would lengthen
    // the packet.
    put(packet, 19, name.left(65));
    // Read as signed, just as frameIsValid reads it: 0x90 is -112, so no checksum is set and byte
    // 0 stays zero.
    const int length = qint8(frameLength);
    if (length >= 1 && length <= 84) {
        quint8 sum = 0;
        for (int i = 1; i < length; ++i)
            sum = quint8(sum + quint8(packet.at(i)));
        // The negated sum brings the total to a multiple of 256. With length 3 and type 2, bytes 1
        // and 2 add up to 5, byte 0 becomes 0xFB, and the total 0x100 is zero in a byte.
        packet[0] = char(quint8(-sum));
    }
    return packet.left(size);
}

void ostrelDiscovery()
{
    const char *t = "fuzz_ostreldevs_discovery";
    const QByteArray sender = be32(ipv4(10, 40, 0, 61));
    const QByteArray mac = QByteArray::fromHex("02001A2B3C4D");

    // 0x54 is 84, so the checksum covers the whole reply. Format 1 shows the firmware as "2.a";
    // the next seed has the same number, 131082, with format 0 and shows it in decimal.
    write(t, "reply-full-frame", sender + ostrelReply(0x54, 2, 1, 0x2A, mac, 0x0002000A, "Boiler room"));
    write(t, "reply-decimal-firmware", sender + ostrelReply(0x54, 2, 0, 0x01, mac, 131082, "Pump"));
    write(t, "reply-length-zero", sender + ostrelReply(0, 2, 1, 0xFF, mac, 7, "Zero"));
    write(t, "reply-length-three", sender + ostrelReply(3, 2, 0, 0x10, mac, 7, "Three"));
    // The checksum is right, but a frame shorter than 4 needs type 2, so the worker rejects it.
    write(t, "reply-length-three-wrong-type", sender + ostrelReply(3, 5, 0, 0x10, mac, 7, "Three"));
    // At length 4 the type no longer matters, yet the format byte does not count either: the
    // firmware shows as 65538, not "1.2".
    write(t, "reply-length-four-format-one", sender + ostrelReply(4, 9, 1, 0x10, mac, 0x00010002, "Four"));
    // The signed length is negative, so the checksum loop adds nothing and type 2 lets the frame
    // pass. firmwareText compares the same byte unsigned, 144 > 4, and so uses format 1:
    // "ffff.ffff".
    write(t, "reply-negative-length", sender + ostrelReply(0x90, 2, 1, 0x80, mac, 0xFFFFFFFF, "Neg"));
    write(t, "reply-length-past-end", sender + ostrelReply(100, 2, 1, 0x42, mac, 1, "Long"));
    write(t, "reply-name-without-zero", sender + ostrelReply(0x54, 2, 1, 0x07, mac, 1, QByteArray(65, 'N')));
    write(t, "reply-name-utf8", sender + ostrelReply(0x54, 2, 0, 0x07, mac, 1, "Str\xC3\xB6m \xF0\x9F\x94"));
    QByteArray badSum = ostrelReply(0x54, 2, 1, 0x2A, mac, 0x0002000A, "Boiler room");
    // The name ends at byte 29, so this zero becomes 1 and the covered bytes add up to 1.
    badSum[30] = char(badSum.at(30) + 1);
    write(t, "reply-bad-checksum", sender + badSum);
    // Length 0 and type 2 pass the frame check, which leaves the size alone to decide here and in
    // the next seed.
    write(t, "reply-83-bytes", sender + ostrelReply(0, 2, 0, 1, mac, 1, "S", 83));
    write(t, "reply-85-bytes", sender + ostrelReply(0, 2, 0, 1, mac, 1, "S", 85));
    write(t, "probe-echo", sender + QByteArray::fromHex("ff0402fb"));
    write(t, "empty", QByteArray());
}

// ---- OstrelDevs settings replies: steps, each one byte: 1 sends config.get,
// 2 sends config.set, 0 (or 3) delivers a batch of reply bytes: <length 2><bytes>.

QByteArray sendGet()
{
    return QByteArray(1, '\x01');
}

QByteArray sendSet()
{
    return QByteArray(1, '\x02');
}

// "garbage" becomes 00, 00 07 and its seven bytes. The length has 16 bits, which is ample for the
// largest batch here, 350 texts of 25 bytes or 8750 bytes.
QByteArray batch(const QByteArray &bytes)
{
    return QByteArray(1, '\0') + be16(quint16(bytes.size())) + bytes;
}

void ostrelReplies()
{
    const char *t = "fuzz_ostreldevs_replies";
    const QByteArray getReply = R"({"jsonrpc": "2.0", "result": {"inet_ipmode": 0, "inet_address": "192.168.1.50", )"
                                R"("inet_netmask": "255.255.255.0", "inet_gateway": "192.168.1.1"}, "id":4858})";
    const QByteArray setTrue = R"({"jsonrpc": "2.0", "result": true, "id":8796})";

    write(t, "get-reply", sendGet() + batch(getReply));
    // Byte 40 falls inside the key "inet_ipmode", so neither piece can be parsed alone.
    write(t, "get-reply-in-two-pieces", sendGet() + batch(getReply.left(40)) + batch(getReply.mid(40)));
    // The id arrives in the first piece while the object is still open: seeing the id does not
    // mean that the reply is complete.
    write(t, "get-reply-id-first", sendGet() + batch(R"({"id":4858, "jsonrpc": "2.0", )") + batch(R"("result": {}})"));
    write(t, "get-reply-missing-members", sendGet() + batch(R"({"result": {"inet_address": "10.0.0.9"}, "id":4858})"));
    write(t, "get-reply-mode-as-text",
          sendGet() + batch(R"({"result": {"inet_ipmode": "1", "inet_address": 5}, "id":4858})"));
    write(t, "get-reply-result-not-object", sendGet() + batch(R"({"result": [1, 2], "id":4858})"));
    write(t, "get-reply-not-json",
          sendGet()
              + batch(R"({"id":4858, "result": {)"
                      "\n}}}"));
    write(t, "get-reply-array", sendGet() + batch(R"([{"id":4858}])"));
    write(t, "get-reply-id-with-blank", sendGet() + batch(R"({"result": {}, "id": 4858})"));
    // The raw string leaves the escapes to the JSON parser: the address holds a quote, a backslash
    // and a zero character. The brace inside "x" is text and does not close the object.
    write(t, "get-reply-escapes",
          sendGet() + batch(R"({"result": {"inet_address": "\u0031\"0.\\0\u0000", "x": "}"}, "id":4858})"));
    write(t, "set-reply-true", sendSet() + batch(setTrue));
    write(t, "set-reply-false", sendSet() + batch(R"({"jsonrpc": "2.0", "result": false, "id":8796})"));
    write(t, "set-reply-error",
          sendSet()
              + batch(R"({"jsonrpc": "2.0", "error": {"code": -32602, "message": "Bad <b>mask</b>"}, "id":8796})"));
    write(t, "set-reply-error-not-object", sendSet() + batch(R"({"error": "no", "id":8796})"));
    write(t, "set-reply-not-json", sendSet() + batch(R"("id":8796 result true)"));
    // The set request's id sits only in a nested object, while the outer id is that of a get
    // reply.
    write(t, "both-ids", sendSet() + batch(R"({"id":4858, "other": {"id":8796}})"));
    write(t, "reply-while-idle", batch(setTrue) + batch(getReply));
    write(t, "reboot-reply-after-set", sendSet() + batch(setTrue) + batch(R"({"result": null, "id":1257})"));
    write(t, "get-then-set", sendGet() + batch(getReply) + sendSet() + batch(setTrue));
    // The first piece stops right after the brace that opens "result". If it were kept across the
    // second request, it would stand in front of the complete reply and spoil it.
    write(t, "new-request-drops-piece", sendGet() + batch(getReply.left(30)) + sendGet() + batch(getReply));
    write(t, "foreign-text-then-reply", sendGet() + batch("garbage") + batch(getReply));
    write(t, "deep-nesting", sendGet() + batch(QByteArray(300, '[') + R"("id":4858)"));
    // Qt's parser keeps the memory of a repeated key's object or array value.
    write(t, "get-reply-repeated-key",
          sendGet() + batch(R"({"result": {"inet_address": "10.0.0.1", "inet_address": "10.0.0.2"}, "id":4858})"));
    write(t, "set-reply-repeated-key-escaped", sendSet() + batch(R"({"result": [1], "r\u0065sult": true, "id":8796})"));
    write(t, "get-reply-repeated-key-byte-order-mark",
          sendGet() + batch("{\"\xef\xbb\xbf\": 1, \"\\ufeff\": 2, \"id\":4858}"));
    write(t, "foreign-texts-repeating-keys-then-reply",
          sendSet() + batch(R"({"a": {"b": 1}, "a": {"b": 1}}[{"c": [], "c": []}])") + batch(setTrue));
    // A request reads a bounded number of bytes in all.
    write(t, "foreign-texts-past-the-allowance",
          sendGet() + batch(QByteArray(R"({"id": 1, "result": true})").repeated(350)) + batch(getReply));
}

// What users type as search ranges: each kind of entry, blanks, overlaps, a
// reason of every kind, addresses without a route (10.99.0.0/16 in the
// target), and bytes that are no text.
void searchRanges()
{
    write("fuzz_searchrange", "cidr-24", "10.20.30.0/24");
    write("fuzz_searchrange", "span", "10.20.30.10-10.20.30.200");
    write("fuzz_searchrange", "one-address", "172.16.4.4");
    write("fuzz_searchrange", "blanks", "  10.0.0.1 -  10.0.0.9\t");
    write("fuzz_searchrange", "overlaps", "10.20.0.0/16\n10.20.5.0/24\n10.20.5.7");
    // In order: an octet above 255, a span that runs backwards, a very large network, a multicast
    // address, loopback, the all-zero address and the broadcast address.
    write("fuzz_searchrange", "every-refusal",
          "10.1.2.300\n10.20.30.200-10.20.30.10\n10.0.0.0/8\n239.1.2.3\n127.0.0.1\n0.0.0.0\n255.255.255.255");
    write("fuzz_searchrange", "small-and-own", "192.168.5.8/31\n192.168.5.8/32\n10.72.0.0/23");
    write("fuzz_searchrange", "no-route", "10.98.255.0/24\n10.98.255.200-10.99.0.50\n10.99.0.0/23");
    // The literal is split because a hex escape takes in every hex digit that follows: "\x00"
    // directly before "0" would read as one escape. The length 17 keeps the zero byte and what
    // comes after it.
    write("fuzz_searchrange", "junk-bytes",
          QByteArray("\xff\xfe"
                     "1\x00"
                     "0.0.0.1/\xe2\x80\xae"
                     "24",
                     17));
}

// CSV files a user opens as a plan or a saved list: both separators, the
// export's own output, quoting of every kind, the encodings, and what is
// refused.
void csvFiles()
{
    const char *t = "fuzz_csvreader";
    write(t, "plan-comma",
          "mac,ip,mask,gateway,mode,family\r\n00-1A-2B-3C-4D-5E,10.0.0.10,255.255.255.0,10.0.0.1,"
          "fixed,OstrelDevs\r\n001a2b3c4d5f,,,,dhcp,\r\n");
    write(t, "plan-semicolon", "Serial;IP;Family\nT0001;192.168.1.20;Torvane\nT0002;192.168.1.21;torvane\n");
    // Starts with a UTF-8 byte order mark. The quoted name holds a comma, doubled quotes and a
    // line break, none of which may end the field; apostrophes precede the values that start with
    // =, - or @.
    write(t, "saved-list",
          "\xEF\xBB\xBFIP address,Name,Serial number,Firmware version,MAC address,Family\r\n10.0.0.7,\"'=cmd|' /C "
          "calc'!A0, \"\"hall\"\"\nnorth\",'-42,'@1.2,00-50-C2-00-00-01,OstrelDevs\r\n");
    // A separator inside quotes, a field that is one quote character (four quotes in the file),
    // and a field that is only a line break, followed by an empty one.
    write(t, "quotes", "a;b\n\"x;y\";\"\"\"\"\n\"\r\n\";\n");
    // FC and 80 are not valid UTF-8 here; in Windows-1252 they are u with diaeresis and the euro
    // sign.
    write(t, "code-page", "name;ip\nZ\xFCrich \x80;1\n");
    write(t, "utf8", "name,ip\n\xE6\x9D\xB1\xE4\xBA\xAC,1\n");
    // Single carriage returns end the lines, with blank lines before the header and between the
    // rows.
    write(t, "blank-lines-lone-cr", "\r\ra,b\r\r1,2\r");
    write(t, "unterminated-quote", "mac,ip\n\"1,2\n");
    write(t, "text-after-quote", "mac,ip\n\"1\"x,2\n");
    write(t, "too-many-values", "mac,ip\n1,2,3\n");
    write(t, "column-twice", "ip,IP\n");
    write(t, "nul-byte", QByteArray("ip\n1\0\n", 6));
    // FF FE is the little-endian UTF-16 byte order mark, and each letter is followed by a zero
    // byte; hence the explicit length.
    write(t, "utf16", QByteArray("\xFF\xFEi\0p\0", 6));
    write(t, "long-line", QByteArray("ip\n") + QByteArray(70000, '1'));
}

} // namespace

// Exits with 2 for a wrong argument count before writing anything, and with 1 when any seed could
// not be written. g_root must be set before the first generator runs; their order does not matter,
// as each writes to its own target folder.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus-folder>\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    oldProtocol();
    newProtocol();
    torvane();
    ostrelDiscovery();
    ostrelReplies();
    searchRanges();
    csvFiles();
    return g_ok ? 0 : 1;
}
