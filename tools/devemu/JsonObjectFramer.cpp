/*
 * Collects stream bytes in m_buffer and cuts off one object per call to next() by matching
 * brackets, so callers repeat next() after each append() until it returns false and then check
 * failed(), which stays set once raised.
 */
#include "tools/devemu/JsonObjectFramer.h"

namespace {
constexpr int maximumRequest = 64 * 1024;
}

void JsonObjectFramer::append(const QByteArray &bytes)
{
    m_buffer += bytes;
}

bool JsonObjectFramer::next(QByteArray &object)
{
    if (m_failed)
        return false;
    int start = 0;
    while (start < m_buffer.size() && QByteArray(" \t\r\n").contains(m_buffer.at(start)))
        ++start;
    m_buffer.remove(0, start);
    if (m_buffer.isEmpty())
        return false;
    if (m_buffer.at(0) != '{') {
        m_failed = true;
        return false;
    }
    // The scan state is local, so an unfinished object is scanned again from its first byte.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (int i = 0; i < m_buffer.size(); ++i) {
        const char c = m_buffer.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Square brackets share the counter: {"a":[1]} goes 1, 2, 1, 0 and is cut at the last
            // brace.
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            object = m_buffer.left(i + 1);
            m_buffer.remove(0, i + 1);
            return true;
        }
    }
    if (m_buffer.size() > maximumRequest)
        m_failed = true;
    return false;
}
