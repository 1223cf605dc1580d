/*
 * Feeds a table of JSON texts to JsonTextScan::check and compares the verdict with the expected
 * one. The rows run from accepted texts through repeated keys and malformed texts to nesting past
 * the limit, and several come in pairs that differ in one detail, to pin down where a verdict
 * changes. Verdicts travel through the table as words, so a failure prints a readable name. A text
 * that passes is then parsed by Qt as well, which ties the scan's idea of well formed to what Qt
 * accepts.
 */
#include "families/ostreldevs/JsonTextScan.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtTest>

namespace {

using Verdict = JsonTextScan::Verdict;

// Gives the verdict as text for the table's QString column. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a verdict added later; a value
// outside the enum ends up as "?".
QString nameOf(Verdict verdict)
{
    switch (verdict) {
    case Verdict::WellFormed:
        return QStringLiteral("well formed");
    case Verdict::Malformed:
        return QStringLiteral("malformed");
    case Verdict::RepeatedKey:
        return QStringLiteral("repeated key");
    case Verdict::TooDeep:
        return QStringLiteral("too deep");
    }
    return QStringLiteral("?");
}

// DEPTH arrays, one inside the other.
QByteArray nestedArrays(int depth)
{
    // A depth of 3 gives [[[]]], and a depth of 0 gives an empty text.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// DEPTH objects, each the value of the key "a" in the one around it.
QByteArray nestedObjects(int depth)
{
    // The innermost {} already counts as one level, so the loop starts at 1: a depth of 3 wraps it
    // twice, into {"a":{"a":{}}}.
    QByteArray text = "{}";
    for (int i = 1; i < depth; ++i)
        text = R"({"a":)" + text + '}';
    return text;
}

} // namespace

// The scan that judges a device's JSON text before Qt's parser may see it.
class tst_JsonTextScan final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs the two by name: verdict() runs once for each row that verdict_data() adds.
    void verdict_data();
    void verdict();
};

void tst_JsonTextScan::verdict_data()
{
    // The streamed values must have exactly the column's type. A bare literal would arrive as a
    // QString, which is why the texts are wrapped in QByteArray.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("verdict");

    const QString wellFormed = nameOf(Verdict::WellFormed);
    const QString malformed = nameOf(Verdict::Malformed);
    const QString repeated = nameOf(Verdict::RepeatedKey);
    const QString tooDeep = nameOf(Verdict::TooDeep);

    QTest::addRow("config.get reply") << QByteArray(
        R"({"jsonrpc":"2.0","result":{"inet_ipmode":0,"inet_address":"10.71.1.101","inet_netmask":"255.255.255.0","inet_gateway":"10.71.1.1"},"id":4858})")
                                      << wellFormed;
    QTest::addRow("empty object") << QByteArray("{}") << wellFormed;
    QTest::addRow("empty array") << QByteArray("[]") << wellFormed;
    QTest::addRow("blanks around and inside") << QByteArray(" \r\n\t{ \"a\" : [ 1 , 2 ] }\n ") << wellFormed;
    QTest::addRow("every kind of value") << QByteArray(
        R"({"s":"x","n":-0.5e+3,"i":0,"e":1E-2,"t":true,"f":false,"z":null,"a":[],"o":{}})")
                                         << wellFormed;
    // Too large for a 64-bit integer, yet finite as a double, so it passes; compare "number past a
    // double" below.
    QTest::addRow("number Qt holds as a double only") << QByteArray("[123456789012345678901234567890]") << wellFormed;
    QTest::addRow("denormal number") << QByteArray("[4.9e-324]") << wellFormed;

    // Keys repeat only within one object.
    QTest::addRow("same key in sibling objects") << QByteArray(R"([{"a":1},{"a":1}])") << wellFormed;
    QTest::addRow("same key in nested objects") << QByteArray(R"({"a":{"a":{"a":1}}})") << wellFormed;
    // Both objects holding "k" are at the same depth, so keys have to be told apart by object and
    // not by depth alone.
    QTest::addRow("same key below two keys") << QByteArray(R"({"x":{"k":1},"y":{"k":2}})") << wellFormed;
    // When the inner object closes, its "b" must be forgotten while the outer "a" is still
    // remembered.
    QTest::addRow("inner key again outside, after the inner object closed")
        << QByteArray(R"({"a":{"b":1},"b":2})") << wellFormed;
    QTest::addRow("keys differing in case") << QByteArray(R"({"a":1,"A":2})") << wellFormed;
    // Keys are compared whole, length included; the empty key is a key like the others.
    QTest::addRow("one key the start of another") << QByteArray(R"({"a":1,"ab":2,"":3})") << wellFormed;
    QTest::addRow("escapes of different characters") << QByteArray(R"({"\u0061":1,"\u0062":2})") << wellFormed;
    // What looks like a repeated key inside a string is text.
    QTest::addRow("string holding braces, quotes and a repeated key")
        << QByteArray(R"({"a":"}{][\"\\","b":"{\"a\":1,\"a\":2}"})") << wellFormed;
    // An escaped lone surrogate passes here, while the same code point written as raw UTF-8 bytes
    // is malformed further down. U+FFFF and the DEL byte are accepted unescaped too.
    QTest::addRow("UTF-8 and escaped surrogates")
        << QByteArray("[\"\xc3\xa9\",\"\xf0\x9f\x98\x80\",\"\\ud83d\\ude00\",\"\\ud800\",\"\xef\xbf\xbf\",\"\x7f\"]")
        << wellFormed;
    // The limit itself is still allowed; the rows with MaxDepth + 1 at the end of the table check
    // the other side of it.
    QTest::addRow("arrays as deep as allowed") << nestedArrays(JsonTextScan::MaxDepth) << wellFormed;
    QTest::addRow("objects as deep as allowed") << nestedObjects(JsonTextScan::MaxDepth) << wellFormed;

    // Depth in these row names counts the objects around the one with the repeat; the array in the
    // "depth 3" row adds nothing.
    QTest::addRow("repeat at depth 0") << QByteArray(R"({"a":1,"a":2})") << repeated;
    QTest::addRow("repeat at depth 0, object values") << QByteArray(R"({"a":{"b":1},"a":{"b":1}})") << repeated;
    QTest::addRow("repeat at depth 0, after other keys") << QByteArray(R"({"a":1,"b":2,"c":3,"a":4})") << repeated;
    QTest::addRow("repeat at depth 1") << QByteArray(R"({"r":{"a":1,"b":2,"a":3}})") << repeated;
    QTest::addRow("repeat at depth 3") << QByteArray(R"({"l1":{"l2":[{"l3":{"k":[],"k":[]}}]}})") << repeated;
    QTest::addRow("repeat in the second of an array's objects") << QByteArray(R"([{"a":1},{"b":1,"b":2}])") << repeated;
    QTest::addRow("repeat in a reply's result")
        << QByteArray(R"({"result":{"inet_address":"10.0.0.1","inet_address":"10.0.0.2"},"id":4858})") << repeated;
    QTest::addRow("repeat written as an escape") << QByteArray(R"({"a":1,"\u0061":2})") << repeated;
    QTest::addRow("repeat escaped in upper case, UTF-8 before")
        << QByteArray("{\"\xc3\xa9\":1,\"\\u00E9\":2}") << repeated;
    // The pair D83D, DE00 decodes to U+1F600, whose UTF-8 form is the four bytes of the second
    // key.
    QTest::addRow("repeat as surrogate pair and UTF-8")
        << QByteArray("{\"\\ud83d\\ude00\":1,\"\xf0\x9f\x98\x80\":2}") << repeated;
    // Inside a string the mark is an ordinary character, U+FEFF; in front of the whole text it is
    // malformed, as a later row checks.
    QTest::addRow("repeat of a byte order mark, raw and escaped")
        << QByteArray("{\"\xef\xbb\xbf\":1,\"\\ufeff\":2}") << repeated;
    QTest::addRow("repeat with an escaped solidus") << QByteArray(R"({"/":1,"\/":2})") << repeated;
    QTest::addRow("repeat of the empty key") << QByteArray(R"({"":1,"":2})") << repeated;
    // The first problem met decides: the second "a" is read before the text turns out to be cut,
    // so the verdict is a repeated key and not malformed.
    QTest::addRow("repeat, then the text breaks off") << QByteArray(R"({"a":1,"a":2,)") << repeated;

    QTest::addRow("nothing") << QByteArray() << malformed;
    QTest::addRow("only blanks") << QByteArray(" \r\n") << malformed;
    // The outermost value has to be an object or an array; a lone string or number is refused.
    QTest::addRow("a string alone") << QByteArray(R"("x")") << malformed;
    QTest::addRow("a number alone") << QByteArray("1") << malformed;
    QTest::addRow("cut inside a string") << QByteArray(R"({"a":"x)") << malformed;
    QTest::addRow("cut after a key") << QByteArray(R"({"a")") << malformed;
    QTest::addRow("cut after a colon") << QByteArray(R"({"a":)") << malformed;
    QTest::addRow("cut after a comma") << QByteArray("[1,") << malformed;
    QTest::addRow("cut after a value") << QByteArray(R"({"a":1)") << malformed;
    QTest::addRow("cut inside an escape") << QByteArray(R"(["\u00)") << malformed;
    QTest::addRow("trailing comma in an object") << QByteArray(R"({"a":1,})") << malformed;
    QTest::addRow("trailing comma in an array") << QByteArray("[1,]") << malformed;
    QTest::addRow("bytes after the text") << QByteArray("{}x") << malformed;
    QTest::addRow("two texts") << QByteArray("{}{}") << malformed;
    QTest::addRow("HTTP answer") << QByteArray("HTTP/1.0 400 Bad Request\r\n\r\n") << malformed;
    QTest::addRow("missing colon") << QByteArray(R"({"a" 1})") << malformed;
    QTest::addRow("missing comma") << QByteArray(R"({"a":1 "b":2})") << malformed;
    QTest::addRow("key without quotes") << QByteArray("{a:1}") << malformed;
    QTest::addRow("number as key") << QByteArray("{1:1}") << malformed;
    QTest::addRow("single quotes") << QByteArray("{'a':1}") << malformed;
    QTest::addRow("object closed as an array") << QByteArray(R"({"a":1])") << malformed;
    QTest::addRow("array closed as an object") << QByteArray("[1}") << malformed;
    // A zero may begin a number only as its whole integer part, so 0 and -0.5e+3 pass above while
    // 01 does not.
    QTest::addRow("leading zero") << QByteArray("[01]") << malformed;
    QTest::addRow("no digit before the point") << QByteArray("[.5]") << malformed;
    QTest::addRow("no digit after the point") << QByteArray("[1.]") << malformed;
    QTest::addRow("minus alone") << QByteArray("[-]") << malformed;
    QTest::addRow("exponent without digits") << QByteArray("[1e+]") << malformed;
    QTest::addRow("plus sign") << QByteArray("[+1]") << malformed;
    QTest::addRow("hexadecimal number") << QByteArray("[0x10]") << malformed;
    // A double ends near 1.8e308, so this grammatically correct number has no finite value.
    QTest::addRow("number past a double") << QByteArray("[1e400]") << malformed;
    // Far below the smallest denormal, about 4.9e-324, which an earlier row accepts; this one
    // would collapse to zero.
    QTest::addRow("number below a double") << QByteArray("[1e-999]") << malformed;
    QTest::addRow("literal cut short") << QByteArray("[tru]") << malformed;
    QTest::addRow("literal in capitals") << QByteArray("[True]") << malformed;
    // The literal holds a real tab byte, not a backslash and a t; control characters inside a
    // string have to be escaped.
    QTest::addRow("tab inside a string") << QByteArray("[\"a\tb\"]") << malformed;
    // The length is given because the constructor would otherwise stop at the zero byte and test a
    // text cut after the a.
    QTest::addRow("zero byte inside a string") << QByteArray("[\"a\0b\"]", 7) << malformed;
    QTest::addRow("unknown escape") << QByteArray(R"(["\x41"])") << malformed;
    QTest::addRow("escape with three digits") << QByteArray(R"(["\u123"])") << malformed;
    QTest::addRow("escape with a non-hex digit") << QByteArray(R"(["\u12G4"])") << malformed;
    QTest::addRow("continuation byte alone") << QByteArray("[\"\x80\"]") << malformed;
    // Two bytes that spell U+0000, which UTF-8 must write as one byte. The next row spells a
    // slash, 0x2F, in three.
    QTest::addRow("overlong zero") << QByteArray("[\"\xc0\x80\"]") << malformed;
    QTest::addRow("overlong three bytes") << QByteArray("[\"\xe0\x80\xaf\"]") << malformed;
    // These bytes would decode to U+D800, a surrogate, which UTF-8 may not encode.
    QTest::addRow("surrogate in UTF-8") << QByteArray("[\"\xed\xa0\x80\"]") << malformed;
    // Decodes to U+110000, one past the last code point.
    QTest::addRow("past U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << malformed;
    // The lead byte C3 calls for a continuation byte, but the closing quote follows.
    QTest::addRow("sequence cut short") << QByteArray("[\"\xc3\"]") << malformed;
    QTest::addRow("byte order mark first") << QByteArray("\xef\xbb\xbf{}") << malformed;
    QTest::addRow("comment") << QByteArray("{/*x*/}") << malformed;
    // The missing comma comes before the second "a", so the text is malformed before a repeat can
    // be seen.
    QTest::addRow("key repeated in a malformed object after the break") << QByteArray(R"({"a":1 "a":2})") << malformed;

    QTest::addRow("arrays one too deep") << nestedArrays(JsonTextScan::MaxDepth + 1) << tooDeep;
    QTest::addRow("objects one too deep") << nestedObjects(JsonTextScan::MaxDepth + 1) << tooDeep;
    // Too deep is reported on passing the limit, without reading on to find that the brackets are
    // never closed.
    QTest::addRow("deep and never closed") << QByteArray(100000, '[') << tooDeep;
}

void tst_JsonTextScan::verdict()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, verdict);

    // QCOMPARE leaves the function on a mismatch, so the parse below sees a text only if the scan
    // has just passed it.
    QCOMPARE(nameOf(JsonTextScan::check(text)), verdict);
    // Whatever the scan passes, Qt reads: the scan is never more lenient
    // than the parser it guards. (The texts it refuses are not handed to Qt
    // here: repeated keys would leak.)
    if (verdict == nameOf(Verdict::WellFormed)) {
        QJsonParseError error{};
        QJsonDocument::fromJson(text, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    }
}

// Neither the scan nor Qt's JSON parser needs a window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_JsonTextScan)
#include "tst_jsontextscan.moc"
