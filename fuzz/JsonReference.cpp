/*
 * Judges a text in one pass from left to right. The parsing methods share the cursor and return
 * false at the first fault, whose verdict fail has stored; callers hand that false straight up, so
 * parsing stops there. value picks a parser by the first character and recurses through object and
 * array. judge adds the rules for the top level: the root is an object or array, and only blanks
 * may follow it.
 */
#include "JsonReference.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstring>
#include <set>

namespace {

using Verdict = JsonReference::Verdict;

// Serves one text only, since the cursor and the key count are never reset. The text is held by
// reference and must outlive the Judge.
struct Judge
{
    const QByteArray &text;
    int maxDepth;
    int at = 0;
    int keyCount = 0;
    Verdict fault = Verdict::WellFormed;

    bool fail(Verdict verdict)
    {
        fault = verdict;
        return false;
    }

    bool more() const { return at < text.size(); }

    // strchr also finds the set's terminating zero, so without the first test a zero byte in the
    // text would pass as a blank.
    static bool oneOf(char c, const char *set) { return c != '\0' && std::strchr(set, c); }

    void blanks()
    {
        while (more() && oneOf(text.at(at), " \t\r\n"))
            ++at;
    }

    bool expect(char c)
    {
        blanks();
        if (!more() || text.at(at) != c)
            return fail(Verdict::Malformed);
        ++at;
        return true;
    }

    bool value(int depth)
    {
        blanks();
        if (!more())
            return fail(Verdict::Malformed);
        const char c = text.at(at);
        if (c == '{' || c == '[') {
            // depth counts the containers already open. With maxDepth 1, [1] passes, while [[1]]
            // is TooDeep at the second bracket, before its content is read.
            if (depth + 1 > maxDepth)
                return fail(Verdict::TooDeep);
            return c == '{' ? object(depth + 1) : array(depth + 1);
        }
        if (c == '"') {
            QString ignored;
            return string(ignored);
        }
        for (const char *word : {"true", "false", "null"}) {
            // Junk after a word is left to the caller: in [truex] array finds x where a comma or
            // bracket is due.
            if (QByteArray::fromRawData(text.constData() + at, text.size() - at).startsWith(word)) {
                at += int(qstrlen(word));
                return true;
            }
        }
        // Anything else lands here, so in [1,] the closing bracket yields an empty token and is
        // Malformed.
        return number();
    }

    bool object(int depth)
    {
        ++at;
        std::set<QString> keys;
        blanks();
        if (more() && text.at(at) == '}') {
            ++at;
            return true;
        }
        for (;;) {
            blanks();
            if (!more() || text.at(at) != '"')
                return fail(Verdict::Malformed);
            QString key;
            if (!string(key))
                return false;
            if (!keys.insert(key).second)
                return fail(Verdict::RepeatedKey);
            ++keyCount;
            if (!expect(':') || !value(depth))
                return false;
            blanks();
            if (more() && text.at(at) == ',') {
                ++at;
                continue;
            }
            return expect('}');
        }
    }

    bool array(int depth)
    {
        ++at;
        blanks();
        if (more() && text.at(at) == ']') {
            ++at;
            return true;
        }
        for (;;) {
            if (!value(depth))
                return false;
            blanks();
            if (more() && text.at(at) == ',') {
                ++at;
                continue;
            }
            return expect(']');
        }
    }

    // Raw bytes between escapes must be UTF-8 that survives a round trip.
    // QString::fromUtf8 drops a byte order mark at the start, which a JSON
    // string keeps as U+FEFF: hence the leading blank.
    bool flush(QByteArray &raw, QString &decoded)
    {
        const QByteArray bytes = ' ' + raw;
        const QString part = QString::fromUtf8(bytes);
        // Invalid bytes decode to a replacement character and encode back differently. Each piece
        // must be whole by itself, so an escape cannot split a multi-byte character.
        if (part.toUtf8() != bytes)
            return fail(Verdict::Malformed);
        decoded += part.mid(1);
        raw.clear();
        return true;
    }

    bool string(QString &decoded)
    {
        ++at;
        QByteArray raw;
        while (more()) {
            const char c = text.at(at++);
            if (c == '"')
                return flush(raw, decoded);
            if (uchar(c) < 0x20)
                return fail(Verdict::Malformed);
            if (c != '\\') {
                raw += c;
                continue;
            }
            // The bytes before the escape go out first to keep the decoded text in order.
            if (!flush(raw, decoded) || !more())
                return fail(Verdict::Malformed);
            const char e = text.at(at++);
            const char *const simple = "\"\\/bfnrt";
            if (oneOf(e, simple)) {
                // Both strings run in parallel: n is at index 5 in the first, the line feed at
                // index 5 in the second.
                decoded += QLatin1Char("\"\\/\b\f\n\r\t"[std::strchr(simple, e) - simple]);
                continue;
            }
            if (e != 'u')
                return fail(Verdict::Malformed);
            const QByteArray digits = text.mid(at, 4);
            bool ok = digits.size() == 4;
            for (const char d : digits)
                ok = ok && oneOf(d, "0123456789abcdefABCDEF");
            if (!ok)
                return fail(Verdict::Malformed);
            // One escape gives one UTF-16 unit, so a surrogate pair takes two; pairing is not
            // checked.
            decoded += QChar(ushort(digits.toUInt(nullptr, 16)));
            at += 4;
        }
        return fail(Verdict::Malformed);
    }

    bool number()
    {
        int end = at;
        // Takes the longest run of number characters, so 1-2 is one token and fails the grammar as
        // a whole.
        while (end < text.size() && oneOf(text.at(end), "0123456789+-.eE"))
            ++end;
        const QByteArray token = text.mid(at, end - at);
        static const QRegularExpression grammar(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
        bool ok = grammar.match(QString::fromLatin1(token)).hasMatch();
        // The grammar sets no range: 1e999 matches it but overflows a double, which makes it
        // Malformed.
        if (ok)
            token.toDouble(&ok);
        if (!ok)
            return fail(Verdict::Malformed);
        at = end;
        return true;
    }
};

} // namespace

JsonReference::Verdict JsonReference::judge(const QByteArray &text, int maxDepth, int *keys)
{
    Judge judge{text, maxDepth};
    Verdict verdict = Verdict::Malformed;
    judge.blanks();
    // An empty text, or a bare string or number, skips this block and stays Malformed.
    if (judge.more() && (text.at(judge.at) == '{' || text.at(judge.at) == '[')) {
        if (!judge.value(0)) {
            verdict = judge.fault;
        } else {
            judge.blanks();
            verdict = judge.more() ? Verdict::Malformed : Verdict::WellFormed;
        }
    }
    // Written for every verdict; after a fault it holds the keys accepted up to there, without the
    // repeated one.
    if (keys)
        *keys = judge.keyCount;
    return verdict;
}
