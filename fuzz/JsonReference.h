#pragma once

class QByteArray;

// A second, plainly written judge of JSON texts for the fuzz targets to hold
// the program's scan against: recursive descent over the grammar, keys
// decoded to UTF-16 and kept per object, UTF-8 checked by a round trip
// through QString. Shares nothing with the scan but the rules it follows.
class JsonReference
{
public:
    // The scan's verdicts, in the same order, for the first fault in the
    // text.
    enum class Verdict { WellFormed, Malformed, RepeatedKey, TooDeep };

    // KEYS, when given, receives the number of keys in all the text's
    // objects.
    static Verdict judge(const QByteArray &text, int maxDepth, int *keys = nullptr);
};
