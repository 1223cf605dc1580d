#pragma once

#include <QByteArray>
#include <QString>

// Judges one JSON text that a device sent before anything parses it. Qt 5.15's
// parser keeps the memory of an object or array value whose key comes again
// later in the same object, so a device could make us grow with every text it
// sends: only a text this scan finds well formed, without a key repeated in any
// of its objects, may reach QJsonDocument::fromJson. It also tells JSON from
// junk without building anything.
//
// Well formed means the JSON grammar taken strictly (an object or an array at
// the top, blanks around it), strings in valid UTF-8, and numbers that Qt can
// represent. Keys are compared as the strings they stand for, escapes decoded:
// "a" and "\u0061" are the same key.
class JsonTextScan
{
public:
    enum class Verdict { WellFormed, Malformed, RepeatedKey, TooDeep };

    // Objects and arrays nested deeper than this are refused: a real reply
    // nests two deep.
    static constexpr int MaxDepth = 32;

    static Verdict check(const QByteArray &text);

private:
    explicit JsonTextScan(const QByteArray &text);

    Verdict scanText();
    Verdict scanValue(int depth);
    Verdict scanObject(int depth);
    Verdict scanArray(int depth);
    // After a member or an element that scanned as ITEM: the container's
    // CLOSE ends it (CLOSED is set), a comma asks for the next.
    Verdict afterItem(Verdict item, char close, bool *closed);
    // Steps over C where it comes next.
    bool takeIf(char c);
    // KEY, when given, receives the decoded string.
    bool scanString(QString *key);
    bool scanEscape(QString *key);
    bool scanUtf8(QString *key);
    bool scanNumber();
    bool scanLiteral(const char *word);
    void skipBlanks();
    bool atEnd() const;
    char peek() const;

    const char *m_text;
    int m_size;
    int m_pos = 0;
};
