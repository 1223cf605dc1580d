#pragma once

#include <QByteArray>

// Cuts a TCP byte stream into JSON objects. Requests come without any
// terminator and may arrive split over several reads or back to back, so a
// request is complete when its outermost braces close (braces inside strings
// do not count).
class JsonObjectFramer
{
public:
    void append(const QByteArray &bytes);

    // Takes the next complete object text into OBJECT; false when none is
    // complete yet, or when the stream does not start with an object.
    bool next(QByteArray &object);

    // The stream holds something that is not a JSON object, or an object
    // larger than any request.
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};
