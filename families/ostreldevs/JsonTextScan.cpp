/*
 * Walks a JSON text once from left to right, building no document, and tells whether it is well
 * formed, nested too deep or repeats a key within an object. check runs scanText, which descends
 * through scanValue into objects and arrays and comes back with the first verdict that is not
 * WellFormed. The scan methods share m_pos: each starts on the first character of its item and, on
 * success, leaves the position just past it. Strings are decoded only when they are keys, so that
 * keys compare by their characters and not by their spelling.
 */
#include "families/ostreldevs/JsonTextScan.h"

#include <QSet>

#include <cstring>

namespace {

// The four blanks JSON allows; isspace() would also let through vertical tab and form feed.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

JsonTextScan::Verdict JsonTextScan::check(const QByteArray &text)
{
    return JsonTextScan(text).scanText();
}

// Keeps a bare pointer into TEXT, so the scanner must not outlive it; check uses it within a
// single expression.
JsonTextScan::JsonTextScan(const QByteArray &text)
    : m_text(text.constData())
    , m_size(text.size())
{
}

JsonTextScan::Verdict JsonTextScan::scanText()
{
    skipBlanks();
    // Qt 5 reads nothing but an object or an array as a whole text.
    if (atEnd() || (peek() != '{' && peek() != '['))
        return Verdict::Malformed;
    const Verdict verdict = scanValue(0);
    if (verdict != Verdict::WellFormed)
        return verdict;
    // Only blanks may follow the outermost value: "{} x" is malformed.
    skipBlanks();
    return atEnd() ? Verdict::WellFormed : Verdict::Malformed;
}

// Recursion is bounded by MaxDepth, so a hostile text cannot exhaust the stack.
JsonTextScan::Verdict JsonTextScan::scanValue(int depth)
{
    if (atEnd())
        return Verdict::Malformed;
    switch (peek()) {
    case '{':
        // The outermost object or array thus has depth 1; its values are scanned with that depth
        // and add one only if they nest again.
        return scanObject(depth + 1);
    case '[':
        return scanArray(depth + 1);
    case '"':
        // A value is checked but not decoded; only keys are compared.
        return scanString(nullptr) ? Verdict::WellFormed : Verdict::Malformed;
    case 't':
        return scanLiteral("true") ? Verdict::WellFormed : Verdict::Malformed;
    case 'f':
        return scanLiteral("false") ? Verdict::WellFormed : Verdict::Malformed;
    case 'n':
        return scanLiteral("null") ? Verdict::WellFormed : Verdict::Malformed;
    default:
        // Whatever starts no other value ends up here, a stray ']' or ',' included, and is refused
        // for want of a digit.
        return scanNumber() ? Verdict::WellFormed : Verdict::Malformed;
    }
}

JsonTextScan::Verdict JsonTextScan::scanObject(int depth)
{
    if (depth > MaxDepth)
        return Verdict::TooDeep;
    ++m_pos;
    skipBlanks();
    // An empty object is accepted only here. After a comma the loop insists on a key, so {"a":1,}
    // is malformed.
    if (takeIf('}'))
        return Verdict::WellFormed;
    // The keys of this object only: the same key in another object, nested
    // or beside it, is no repeat.
    QSet<QString> keys;
    for (;;) {
        if (atEnd() || peek() != '"')
            return Verdict::Malformed;
        QString key;
        if (!scanString(&key))
            return Verdict::Malformed;
        if (keys.contains(key))
            return Verdict::RepeatedKey;
        keys.insert(key);
        skipBlanks();
        if (!takeIf(':'))
            return Verdict::Malformed;
        skipBlanks();
        bool closed = false;
        const Verdict verdict = afterItem(scanValue(depth), '}', &closed);
        if (verdict != Verdict::WellFormed || closed)
            return verdict;
    }
}

JsonTextScan::Verdict JsonTextScan::scanArray(int depth)
{
    if (depth > MaxDepth)
        return Verdict::TooDeep;
    ++m_pos;
    skipBlanks();
    // As with objects, only an empty array may close here: in [1,] the bracket after the comma
    // reaches scanValue and is refused.
    if (takeIf(']'))
        return Verdict::WellFormed;
    for (;;) {
        bool closed = false;
        const Verdict verdict = afterItem(scanValue(depth), ']', &closed);
        if (verdict != Verdict::WellFormed || closed)
            return verdict;
    }
}

// Handles what follows an item, for objects and arrays alike. In [1, 2] it takes the comma and the
// blank after 1 and leaves CLOSED false; after 2 it takes the bracket and sets CLOSED, which ends
// the caller's loop.
JsonTextScan::Verdict JsonTextScan::afterItem(Verdict item, char close, bool *closed)
{
    if (item != Verdict::WellFormed)
        return item;
    skipBlanks();
    if (atEnd())
        return Verdict::Malformed;
    *closed = takeIf(close);
    if (*closed)
        return Verdict::WellFormed;
    if (!takeIf(','))
        return Verdict::Malformed;
    // scanValue skips no blanks itself, so the next item must begin right at the position.
    skipBlanks();
    return Verdict::WellFormed;
}

bool JsonTextScan::takeIf(char c)
{
    if (atEnd() || peek() != c)
        return false;
    ++m_pos;
    return true;
}

// Starts on the opening quote. KEY receives the decoded text and may be null; after a failure it
// can hold a part of it.
bool JsonTextScan::scanString(QString *key)
{
    ++m_pos;
    while (!atEnd()) {
        // Unsigned, or bytes from 0x80 up could count as negative and be refused as control
        // characters.
        const auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            ++m_pos;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c == '\\') {
            if (!scanEscape(key))
                return false;
        } else if (c >= 0x80) {
            if (!scanUtf8(key))
                return false;
        } else {
            if (key)
                key->append(QLatin1Char(static_cast<char>(c)));
            ++m_pos;
        }
    }
    // The text ended before the closing quote.
    return false;
}

bool JsonTextScan::scanEscape(QString *key)
{
    ++m_pos;
    if (atEnd())
        return false;
    const char c = m_text[m_pos++];
    char16_t unit = 0;
    switch (c) {
    case '"':
    case '\\':
    case '/':
        unit = static_cast<char16_t>(c);
        break;
    case 'b':
        unit = u'\b';
        break;
    case 'f':
        unit = u'\f';
        break;
    case 'n':
        unit = u'\n';
        break;
    case 'r':
        unit = u'\r';
        break;
    case 't':
        unit = u'\t';
        break;
    case 'u':
        // All four digits must be there before the loop reads them unchecked.
        if (m_size - m_pos < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_text[m_pos++]);
            if (digit < 0)
                return false;
            // Each digit shifts the earlier ones up: 0041 runs through 0, 0, 4 and ends at 65,
            // 'A'.
            unit = static_cast<char16_t>(unit * 16 + digit);
        }
        break;
    default:
        return false;
    }
    // One UTF-16 unit at a time, as Qt keeps strings: an escaped surrogate
    // pair then equals the same character written in UTF-8.
    if (key)
        key->append(QChar(unit));
    return true;
}

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing past U+10FFFF. Qt refuses the same.
bool JsonTextScan::scanUtf8(QString *key)
{
    const auto lead = static_cast<unsigned char>(m_text[m_pos]);
    int length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, and 80 to BF only continue a character; all of
    // these fall through to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        // After E0, a second byte below A0 would be overlong; after ED, one above 9F would make a
        // surrogate.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
        // U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return false;
    }
    if (m_size - m_pos < length)
        return false;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(m_text[m_pos + i]);
        // Only the second byte has a narrower range.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return false;
        // Each further byte adds six bits: C3 A9 gives 3 * 64 + 41 = 233, U+00E9.
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    m_pos += length;
    // By hand: QString::fromUcs4 would drop a leading U+FEFF as a byte order
    // mark, and a key of one would then differ from its escaped twin, which Qt
    // takes for the same key.
    if (key && QChar::requiresSurrogates(codePoint)) {
        key->append(QChar(QChar::highSurrogate(codePoint)));
        key->append(QChar(QChar::lowSurrogate(codePoint)));
    } else if (key) {
        key->append(QChar(static_cast<char16_t>(codePoint)));
    }
    return true;
}

bool JsonTextScan::scanNumber()
{
    const int start = m_pos;
    if (!atEnd() && peek() == '-')
        ++m_pos;
    if (atEnd() || !isDigit(peek()))
        return false;
    // A leading zero stands alone: in 012 the number ends after the 0, and the caller then refuses
    // the 1.
    if (peek() == '0') {
        ++m_pos;
    } else {
        while (!atEnd() && isDigit(peek()))
            ++m_pos;
    }
    if (!atEnd() && peek() == '.') {
        ++m_pos;
        if (atEnd() || !isDigit(peek()))
            return false;
        while (!atEnd() && isDigit(peek()))
            ++m_pos;
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
        ++m_pos;
        if (!atEnd() && (peek() == '+' || peek() == '-'))
            ++m_pos;
        if (atEnd() || !isDigit(peek()))
            return false;
        while (!atEnd() && isDigit(peek()))
            ++m_pos;
    }
    // Qt's parser refuses a number that does not fit a double (1e400, and
    // 1e-999 as well); its own conversion says which.
    bool ok = false;
    QByteArray(m_text + start, m_pos - start).toDouble(&ok);
    return ok;
}

bool JsonTextScan::scanLiteral(const char *word)
{
    const int length = static_cast<int>(std::strlen(word));
    // Compares only the word's own length: "truex" passes here and fails at the x in the caller.
    if (m_size - m_pos < length || std::memcmp(m_text + m_pos, word, static_cast<size_t>(length)) != 0)
        return false;
    m_pos += length;
    return true;
}

void JsonTextScan::skipBlanks()
{
    while (!atEnd() && isBlank(peek()))
        ++m_pos;
}

bool JsonTextScan::atEnd() const
{
    return m_pos >= m_size;
}

char JsonTextScan::peek() const
{
    // Does not check the end itself; callers ask atEnd first.
    return m_text[m_pos];
}
