/*
 * Builds device entries from list text in stages: a line is cut into tokens, its keys are checked
 * against one table and percent-decoded, then each device of the line starts from defaults, takes
 * the given values and is measured against the fields of its reply. The table, the decoder,
 * applyKey and the size check also serve changes to a running device, so a rule altered here
 * counts for both uses. Devices collect in the parser as lines succeed, and the first fault ends
 * the parse with its reason.
 */
#include "tools/devemu/DeviceListParser.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>

namespace {

struct KeyRule
{
    const char *key;
    const char *families; // o old, n new, t torvane, d ostreldevs
};

// Consulted before applyKey, which does not check the family itself. A new key needs a row here
// and a branch in applyKey: without the row it is refused, without the branch it is accepted and
// changes nothing.
const KeyRule keyRules[] = {
    {"ip", "ontd"},         {"count", "ontd"},       {"step", "ontd"},
    {"repeat", "ontd"},     {"burst", "ontd"},       {"delay", "ontd"},
    {"mode", "ontd"},       {"serial", "ontd"},      {"firmware", "ontd"},
    {"mac", "ond"},         {"name", "od"},          {"name1", "nt"},
    {"name2", "nt"},        {"payload_ip", "n"},     {"f0", "t"},
    {"into", "t"},          {"fwformat", "d"},       {"length", "d"},
    {"type", "d"},          {"inet_ipmode", "d"},    {"inet_address", "d"},
    {"inet_netmask", "d"},  {"inet_gateway", "d"},   {"tcp", "d"},
    {"tcp_on", "d"},        {"tcp_delay", "d"},      {"tcp_split", "d"},
    {"tcp_pause", "d"},     {"set_error", "d"},      {"reboot_reply", "d"},
    {"flood", "ontd"},      {"flood_valid", "ontd"}, {"flood_ms", "ontd"},
    {"flood_max", "ontd"},  {"flood_seed", "ontd"},  {"spray", "ontd"},
    {"tcp_drip", "d"},      {"tcp_size", "d"},       {"tcp_again", "d"},
    {"after_change", "td"},
};

// Links the enum to the letters in KeyRule::families. The '?' occurs in no row, so a value outside
// the enum would be allowed no key.
char familyLetter(DeviceFamily family)
{
    switch (family) {
    case DeviceFamily::Old:
        return 'o';
    case DeviceFamily::New:
        return 'n';
    case DeviceFamily::Torvane:
        return 't';
    case DeviceFamily::OstrelDevs:
        return 'd';
    }
    return '?';
}

// Words accepted by mode= for one family; badsum on an old device is therefore a bad value, not a
// mode that is ignored.
QStringList modesOf(DeviceFamily family)
{
    switch (family) {
    case DeviceFamily::Old:
        return {QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("badsig"), QStringLiteral("badident"),
                QStringLiteral("noident")};
    case DeviceFamily::New:
        return {QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("badsig")};
    case DeviceFamily::Torvane:
        return {QStringLiteral("lower"), QStringLiteral("zero"), QStringLiteral("fewfields")};
    case DeviceFamily::OstrelDevs:
        return {QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("badsum"), QStringLiteral("badtype")};
    }
    return {};
}

// Compared exactly by parseList, so unlike the family word these must be written in lower case.
const QStringList tcpModes = {
    QStringLiteral("silent"),  QStringLiteral("late"),     QStringLiteral("split"),     QStringLiteral("blankid"),
    QStringLiteral("badjson"), QStringLiteral("seterror"), QStringLiteral("setfalse"),  QStringLiteral("reset"),
    QStringLiteral("refuse"),  QStringLiteral("drip"),     QStringLiteral("garbage"),   QStringLiteral("endless"),
    QStringLiteral("bothids"), QStringLiteral("twice"),    QStringLiteral("resetmid"),  QStringLiteral("wrongid"),
    QStringLiteral("close"),   QStringLiteral("partial"),  QStringLiteral("repeatkeys")};
const QStringList tcpMethods = {QStringLiteral("config.get"), QStringLiteral("config.set"), QStringLiteral("reboot")};

// Splits a line at blanks outside double quotes, drops the quotes and stops
// at a # outside quotes.
bool tokenize(const QByteArray &line, QList<QByteArray> &tokens, QString &error)
{
    QByteArray current;
    bool inToken = false;
    // Kept apart from inToken because quotes may open and close within a token: name="a b"c is one
    // token, name=a bc.
    bool quoted = false;
    for (const char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                current += c;
            continue;
        }
        // Ends the line even in the middle of a token: name=abc#x leaves name=abc, which is
        // appended after the loop.
        if (c == '#')
            break;
        // The carriage return counts as a blank so that a list with CRLF line ends does not leave
        // a stray byte on the last value.
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inToken)
                tokens.append(current);
            current.clear();
            inToken = false;
            continue;
        }
        // Set before the quote is examined, so that "" counts as an empty token instead of
        // vanishing.
        inToken = true;
        if (c == '"')
            quoted = true;
        else
            current += c;
    }
    if (quoted) {
        error = QStringLiteral("unterminated quote");
        return false;
    }
    if (inToken)
        tokens.append(current);
    return true;
}

// Decodes in a single pass and does not look at its own output again, so %2541 becomes the text
// %41 and not the letter A.
bool percentDecode(const QByteArray &in, QByteArray &out, QString &error)
{
    out.clear();
    for (int i = 0; i < in.size(); ++i) {
        if (in.at(i) != '%') {
            out += in.at(i);
            continue;
        }
        static const QByteArray hexDigits("0123456789abcdefABCDEF");
        // Both digits are checked by hand because toInt would also take a sign, as in %+5. The
        // length test refuses an escape cut off by the end: in "a%2" the % is at 1 and 1 + 2
        // reaches the size, 3.
        if (i + 2 >= in.size() || !hexDigits.contains(in.at(i + 1)) || !hexDigits.contains(in.at(i + 2))) {
            // arg() replaces the lowest numbered marker, here %1, so the %25 in the hint is
            // printed as it stands.
            error = QStringLiteral("bad %-escape in \"%1\" (write %HH, %25 for %)").arg(QString::fromUtf8(in));
            return false;
        }
        out += static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
    }
    return true;
}

// Reads decimal or 0x hexadecimal and refuses signs and inner blanks. VALUE may already be
// overwritten when a number above MAX is refused, so callers must not use it after false.
bool parseUnsigned(const QByteArray &text, quint64 max, quint64 &value)
{
    // The digit counts keep the conversion inside 64 bits: 16 hexadecimal digits fill it exactly,
    // and 19 decimal digits stay below its maximum of 20 digits.
    static const QRegularExpression form(QStringLiteral("^(0[xX][0-9a-fA-F]{1,16}|[0-9]{1,19})$"));
    if (!form.match(QString::fromLatin1(text)).hasMatch())
        return false;
    bool ok = false;
    value =
        text.startsWith("0x") || text.startsWith("0X") ? text.mid(2).toULongLong(&ok, 16) : text.toULongLong(&ok, 10);
    return ok && value <= max;
}

// Demands four decimal parts, so short forms such as 10.1 are refused, and a leading zero does not
// mean octal: 010 is 10. ADDRESS is written only on success.
bool parseIpv4(const QByteArray &text, QHostAddress &address)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return false;
    quint32 value = 0;
    for (int i = 1; i <= 4; ++i) {
        const uint octet = match.captured(i).toUInt();
        if (octet > 255)
            return false;
        value = (value << 8) | octet;
    }
    address = QHostAddress(value);
    return true;
}

bool parseMac(const QByteArray &text, QByteArray &mac)
{
    // Either separator may stand at each place, even mixed; both are removed before the
    // hexadecimal conversion.
    static const QRegularExpression form(QStringLiteral("^[0-9a-fA-F]{2}([-:][0-9a-fA-F]{2}){5}$"));
    if (!form.match(QString::fromLatin1(text)).hasMatch())
        return false;
    mac = QByteArray::fromHex(QByteArray(text).replace('-', "").replace(':', ""));
    return mac.size() == 6;
}

// Treats the six bytes as one big-endian number so that a carry moves into the byte before:
// 00-80-A3-D1-EA-FF plus 1 is 00-80-A3-D1-EB-00. A carry out of the first byte is dropped.
QByteArray addToMac(const QByteArray &mac, int add)
{
    quint64 value = 0;
    for (const char byte : mac)
        value = (value << 8) | static_cast<quint8>(byte);
    value += static_cast<quint64>(add);
    QByteArray out(6, '\0');
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

// "3.00" -> 300; at most two decimals, at most 655.35.
bool parseFirmware100(const QByteArray &text, quint32 &value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})(?:\\.(\\d{1,2}))?$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return false;
    // Padded on the right, since the digits are decimals: 3.5 becomes "50" and gives 350, while
    // 3.05 gives 305. With no fraction the text is empty and becomes "00".
    QString fraction = match.captured(2);
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    value = match.captured(1).toUInt() * 100 + fraction.toUInt();
    // The pattern admits up to 999.99, but the value has to fit 16 bits: 655.35 is 65535 and
    // passes, 655.36 does not.
    return value <= 0xFFFF;
}

// The dotted form is tried first and its halves are hexadecimal, so 1.10 is 0x00010010. Without a
// dot the text is a plain number, and 10 means decimal ten.
bool parseFirmware32(const QByteArray &text, quint32 &value)
{
    static const QRegularExpression halves(QStringLiteral("^([0-9a-fA-F]{1,4})\\.([0-9a-fA-F]{1,4})$"));
    const QRegularExpressionMatch match = halves.match(QString::fromLatin1(text));
    if (match.hasMatch()) {
        value = (match.captured(1).toUInt(nullptr, 16) << 16) | match.captured(2).toUInt(nullptr, 16);
        return true;
    }
    quint64 number = 0;
    if (!parseUnsigned(text, 0xFFFFFFFFu, number))
        return false;
    value = static_cast<quint32>(number);
    return true;
}

// Empty items are skipped, so an empty value is accepted and clears the list. On an unknown word
// LIST has already been replaced.
bool parseList(const QByteArray &text, const QStringList &allowed, QStringList &list)
{
    list = QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : qAsConst(list)) {
        if (!allowed.contains(item))
            return false;
    }
    return true;
}

QByteArray lastOctet(const QHostAddress &ip)
{
    return QByteArray::number(ip.toIPv4Address() & 0xFF);
}

// Must run before the keys are applied, as it overwrites what they set. The defaults fit the
// limits of checkSizes even for the longest last octet: name2 "255" takes all 3 bytes it has in
// the new family.
void applyDefaults(DeviceEntry &entry)
{
    const QByteArray last = lastOctet(entry.ip);
    entry.serial = "S" + last;
    entry.mac = QByteArray("\x02\x00", 2);
    const quint32 ip = entry.ip.toIPv4Address();
    for (int shift = 24; shift >= 0; shift -= 8)
        entry.mac += static_cast<char>((ip >> shift) & 0xFF);
    entry.payloadIp = entry.ip;
    entry.firmware = 100;
    entry.firmwareText = "1.00";
    entry.field0 = "0";
    entry.name2 = last;
    switch (entry.family) {
    case DeviceFamily::Old:
        entry.name = "old-" + last;
        break;
    case DeviceFamily::New:
        entry.name1 = "new";
        break;
    case DeviceFamily::Torvane:
        entry.name1 = "torvane";
        break;
    case DeviceFamily::OstrelDevs:
        entry.name = "ostrel-" + last;
        entry.serialByte = static_cast<quint8>(ip & 0xFF);
        entry.firmware = 0x00010000;
        entry.network.address = entry.ip.toString();
        entry.network.netmask = QStringLiteral("255.255.255.0");
        entry.network.gateway = QHostAddress((ip & 0xFFFFFF00u) | 1).toString();
        break;
    }
}

// Sets one decoded value. A refused value may already be stored (repeat=0 is written, then fails
// its lower bound), so callers pass an entry they discard on failure. ip, count and step have no
// branch here; parseLine deals with them.
bool applyKey(DeviceEntry &entry, const QString &key, const QByteArray &value, QString &error)
{
    quint64 number = 0;
    // MAX must fit an int because of the cast. TARGET is left alone when the number is malformed
    // or too large; lower bounds are tested by the branches.
    auto integer = [&](quint64 max, int &target) {
        if (!parseUnsigned(value, max, number))
            return false;
        target = static_cast<int>(number);
        return true;
    };
    auto byte = [&](quint8 &target) {
        if (!parseUnsigned(value, 255, number))
            return false;
        target = static_cast<quint8>(number);
        return true;
    };
    const QString text = QString::fromUtf8(value);
    bool ok = true;
    if (key == QLatin1String("repeat")) {
        ok = integer(100000, entry.repeat) && entry.repeat >= 1;
    } else if (key == QLatin1String("burst")) {
        ok = integer(600000, entry.burstMs);
    } else if (key == QLatin1String("delay")) {
        ok = integer(600000, entry.delayMs);
    } else if (key == QLatin1String("mode")) {
        ok = parseList(value, modesOf(entry.family), entry.modes);
    } else if (key == QLatin1String("serial")) {
        // One key, two fields: OstrelDevs takes a number of one byte, the other families take the
        // raw text, whose length is checked later by checkSizes.
        if (entry.family == DeviceFamily::OstrelDevs)
            ok = byte(entry.serialByte);
        else
            entry.serial = value;
    } else if (key == QLatin1String("firmware")) {
        // Torvane keeps its version as free text, so nothing is refused here; the other families
        // store a number, each in its own notation.
        if (entry.family == DeviceFamily::Torvane)
            entry.firmwareText = value;
        else if (entry.family == DeviceFamily::OstrelDevs)
            ok = parseFirmware32(value, entry.firmware);
        else
            ok = parseFirmware100(value, entry.firmware);
    } else if (key == QLatin1String("mac")) {
        ok = parseMac(value, entry.mac);
    } else if (key == QLatin1String("name")) {
        entry.name = value;
    } else if (key == QLatin1String("name1")) {
        entry.name1 = value;
    } else if (key == QLatin1String("name2")) {
        entry.name2 = value;
    } else if (key == QLatin1String("payload_ip")) {
        ok = parseIpv4(value, entry.payloadIp);
    } else if (key == QLatin1String("f0")) {
        entry.field0 = value;
    } else if (key == QLatin1String("into")) {
        ok = text == QLatin1String("normal") || text == QLatin1String("silent") || text == QLatin1String("empty");
        entry.confirm = text;
    } else if (key == QLatin1String("after_change")) {
        ok = text == QLatin1String("move") || text == QLatin1String("stay");
        entry.movesOnChange = text == QLatin1String("move");
    } else if (key == QLatin1String("fwformat")) {
        ok = byte(entry.firmwareFormat);
    } else if (key == QLatin1String("length")) {
        ok = byte(entry.frameLength);
    } else if (key == QLatin1String("type")) {
        ok = byte(entry.frameType);
    } else if (key == QLatin1String("inet_ipmode")) {
        bool isNumber = false;
        entry.network.ipMode = text.toLongLong(&isNumber);
        ok = isNumber;
    } else if (key == QLatin1String("inet_address")) {
        // The three network texts are stored without a check of their form, so a list can make a
        // device report something that is no address.
        entry.network.address = text;
    } else if (key == QLatin1String("inet_netmask")) {
        entry.network.netmask = text;
    } else if (key == QLatin1String("inet_gateway")) {
        entry.network.gateway = text;
    } else if (key == QLatin1String("tcp")) {
        ok = parseList(value, tcpModes, entry.tcpModes);
    } else if (key == QLatin1String("tcp_on")) {
        ok = parseList(value, tcpMethods, entry.tcpOn);
    } else if (key == QLatin1String("tcp_delay")) {
        ok = integer(600000, entry.tcpDelayMs);
    } else if (key == QLatin1String("tcp_split")) {
        ok = integer(100000, entry.tcpSplitAt);
    } else if (key == QLatin1String("tcp_pause")) {
        ok = integer(600000, entry.tcpPauseMs);
    } else if (key == QLatin1String("set_error")) {
        entry.setErrorMessage = text;
    } else if (key == QLatin1String("flood")) {
        ok = integer(1000000, entry.flood);
    } else if (key == QLatin1String("flood_valid")) {
        ok = integer(1000000, entry.floodValid);
    } else if (key == QLatin1String("flood_ms")) {
        ok = integer(600000, entry.floodMs);
    } else if (key == QLatin1String("flood_max")) {
        ok = integer(65507, entry.floodMax) && entry.floodMax >= 1;
    } else if (key == QLatin1String("flood_seed")) {
        ok = parseUnsigned(value, 0xFFFFFFFFu, number);
        entry.floodSeed = static_cast<quint32>(number);
        // Noted separately so that a given seed of 0 can be told from no seed at all.
        entry.floodSeedSet = true;
    } else if (key == QLatin1String("spray")) {
        ok = integer(1000000, entry.spray);
    } else if (key == QLatin1String("tcp_drip")) {
        ok = integer(600000, entry.tcpDripMs) && entry.tcpDripMs >= 1;
    } else if (key == QLatin1String("tcp_size")) {
        ok = integer(1024 * 1024 * 1024, entry.tcpSize);
    } else if (key == QLatin1String("tcp_again")) {
        ok = integer(600000, entry.tcpAgainMs);
    } else if (key == QLatin1String("reboot_reply")) {
        ok = value == "0" || value == "1";
        entry.rebootReply = value == "1";
    }
    if (!ok)
        error = QStringLiteral("bad value for %1: \"%2\"").arg(key, text);
    return ok;
}

// Texts that must fit a fixed field of their reply.
bool checkSizes(const DeviceEntry &entry, QString &error)
{
    // Holds a reference into the entry being checked, so a Limit must not outlive the call.
    struct Limit
    {
        const char *key;
        const QByteArray &text;
        int max;
    };
    QVector<Limit> limits;
    switch (entry.family) {
    case DeviceFamily::Old:
        limits = {{"serial", entry.serial, 16}, {"name", entry.name, 14}};
        break;
    case DeviceFamily::New:
        limits = {{"name2", entry.name2, 3}, {"name1", entry.name1, 15}, {"serial", entry.serial, 7}};
        break;
    case DeviceFamily::Torvane:
        break;
    case DeviceFamily::OstrelDevs:
        limits = {{"name", entry.name, 65}};
        break;
    }
    for (const Limit &limit : qAsConst(limits)) {
        // Counts decoded bytes, not characters as written: %00 is one byte, and a letter that
        // UTF-8 encodes in two counts as two.
        if (limit.text.size() > limit.max) {
            error = QStringLiteral("%1 is longer than %2 bytes, the room its reply has for it")
                        .arg(QLatin1String(limit.key))
                        .arg(limit.max);
            return false;
        }
    }
    return true;
}

} // namespace

// Adds to the devices already held, and does not remove those of earlier lines when a later one
// fails. Callers should take devices() only after true.
bool DeviceListParser::parse(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Lines are numbered from 1. The empty piece after a final line break is an empty line,
        // which parseLine accepts.
        if (!parseLine(lines.at(i), i + 1))
            return false;
    }
    return true;
}

// Checks all keys and the address range before it builds a device, but values are checked device
// by device. A value that fails only for a later device leaves the earlier ones of the line in
// m_devices.
bool DeviceListParser::parseLine(const QByteArray &line, int lineNumber)
{
    auto fail = [&](const QString &message) {
        // The message is put in last, so a %1 or %2 quoted from the list is not taken for a
        // marker.
        m_error = QStringLiteral("line %1: %2").arg(lineNumber).arg(message);
        return false;
    };
    QString error;
    QList<QByteArray> tokens;
    if (!tokenize(line, tokens, error))
        return fail(error);
    if (tokens.isEmpty())
        return true;

    DeviceFamily family;
    // Only the family word is lowered; keys are compared as written, so IP= is an unknown key.
    const QString word = QString::fromUtf8(tokens.takeFirst()).toLower();
    if (word == QLatin1String("old"))
        family = DeviceFamily::Old;
    else if (word == QLatin1String("new"))
        family = DeviceFamily::New;
    else if (word == QLatin1String("torvane"))
        family = DeviceFamily::Torvane;
    else if (word == QLatin1String("ostreldevs"))
        family = DeviceFamily::OstrelDevs;
    else
        return fail(QStringLiteral("unknown family \"%1\" (old, new, torvane, ostreldevs)").arg(word));

    QMap<QString, QByteArray> values;
    QStringList order;
    for (const QByteArray &token : qAsConst(tokens)) {
        const int equals = token.indexOf('=');
        // Covers both a missing '=' (-1) and an empty key (0). Only the first '=' separates, so a
        // value may contain more of them.
        if (equals <= 0)
            return fail(QStringLiteral("\"%1\" is not key=value").arg(QString::fromUtf8(token)));
        const QString key = QString::fromUtf8(token.left(equals));
        const KeyRule *rule = nullptr;
        for (const KeyRule &candidate : keyRules) {
            if (key == QLatin1String(candidate.key))
                rule = &candidate;
        }
        if (!rule || !QByteArray(rule->families).contains(familyLetter(family)))
            return fail(QStringLiteral("unknown key \"%1\" for %2").arg(key, familyName(family)));
        if (values.contains(key))
            return fail(QStringLiteral("key \"%1\" given twice").arg(key));
        // Decoding comes after the split into tokens and at '=', so an escaped blank, quote or #
        // is plain content by now and cannot break up the line.
        QByteArray value;
        if (!percentDecode(token.mid(equals + 1), value, error))
            return fail(error);
        values.insert(key, value);
        order.append(key);
    }

    QHostAddress base;
    if (!values.contains(QStringLiteral("ip")))
        return fail(QStringLiteral("ip= is missing"));
    if (!parseIpv4(values.value(QStringLiteral("ip")), base))
        return fail(
            QStringLiteral("bad value for ip: \"%1\"").arg(QString::fromUtf8(values.value(QStringLiteral("ip")))));
    // 64 bits wide so that the range check below cannot overflow; with the limits of 1000 and
    // 65535 the product is at most 999 * 65535.
    quint64 count = 1;
    quint64 step = 1;
    if (values.contains(QStringLiteral("count"))
        && (!parseUnsigned(values.value(QStringLiteral("count")), 1000, count) || count == 0))
        return fail(QStringLiteral("bad value for count (1 to 1000)"));
    if (values.contains(QStringLiteral("step")) && !parseUnsigned(values.value(QStringLiteral("step")), 0xFFFF, step))
        return fail(QStringLiteral("bad value for step (0 to 65535)"));
    if (static_cast<quint64>(base.toIPv4Address()) + (count - 1) * step > 0xFFFFFFFFu)
        return fail(QStringLiteral("count and step run past 255.255.255.255"));

    for (int index = 0; index < static_cast<int>(count); ++index) {
        DeviceEntry entry;
        entry.family = family;
        entry.line = lineNumber;
        entry.indexInLine = index;
        entry.ip = QHostAddress(base.toIPv4Address() + static_cast<quint32>(static_cast<quint64>(index) * step));
        applyDefaults(entry);
        // Follows the order of the line rather than the map's sorted order, so the first bad value
        // as written is the one reported.
        for (const QString &key : qAsConst(order)) {
            if (key == QLatin1String("ip") || key == QLatin1String("count") || key == QLatin1String("step"))
                continue;
            // Works on a copy, so each device starts from the pattern again: serial=S{n} gives S1,
            // S2 and so on. Numbers can be built this way too, since the replacement comes before
            // applyKey reads the value.
            const QByteArray value = QByteArray(values.value(key)).replace("{n}", QByteArray::number(index + 1));
            if (!applyKey(entry, key, value, error))
                return fail(error);
        }
        if (!values.contains(QStringLiteral("payload_ip")))
            entry.payloadIp = entry.ip;
        // Only a given mac is counted up. The default already contains the device's own address,
        // so it differs by itself, except with step=0, where all devices of the line share one.
        entry.mac = addToMac(entry.mac, values.contains(QStringLiteral("mac")) ? index : 0);
        // Has to wait for the replacement of {n}, which can lengthen a text: an old name of 12
        // letters plus {n} fits its 14 bytes up to device 99 and fails at 100.
        if (!checkSizes(entry, error))
            return fail(error);
        m_devices.append(entry);
    }
    return true;
}

// Differs from a list line in two ways: a key given twice is allowed and the last one wins, and
// {n} stays as written. The reason carries no line number.
bool DeviceListParser::change(DeviceEntry &entry, const QByteArray &pairs, QString &error)
{
    QList<QByteArray> tokens;
    if (!tokenize(pairs, tokens, error))
        return false;
    if (tokens.isEmpty()) {
        error = QStringLiteral("nothing to set");
        return false;
    }
    static const QStringList texts = {QStringLiteral("name"), QStringLiteral("name1"), QStringLiteral("name2"),
                                      QStringLiteral("f0"), QStringLiteral("firmware")};
    // All pairs go into a copy, so a fault in the second one does not leave the first in force on
    // the running device.
    DeviceEntry changed = entry;
    for (const QByteArray &token : qAsConst(tokens)) {
        const int equals = token.indexOf('=');
        const QString key = QString::fromUtf8(token.left(equals));
        const KeyRule *rule = nullptr;
        for (const KeyRule &candidate : keyRules) {
            if (key == QLatin1String(candidate.key))
                rule = &candidate;
        }
        // Being a text that can be set is not enough; the family must have the key as well, so f0
        // is refused on anything but a torvane device.
        if (equals <= 0 || !texts.contains(key) || !rule
            || !QByteArray(rule->families).contains(familyLetter(entry.family))) {
            error = QStringLiteral("cannot set \"%1\" on a %2 device")
                        .arg(QString::fromUtf8(token), familyName(entry.family));
            return false;
        }
        QByteArray value;
        if (!percentDecode(token.mid(equals + 1), value, error) || !applyKey(changed, key, value, error))
            return false;
    }
    // Checked once after all pairs, on the final texts, before the copy replaces the entry.
    if (!checkSizes(changed, error))
        return false;
    entry = changed;
    return true;
}
