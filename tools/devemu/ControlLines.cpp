#include "tools/devemu/ControlLines.h"

QList<QByteArray> ControlLines::take(const char *bytes, int size)
{
    QList<QByteArray> lines;
    m_partial.append(bytes, size);
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(end).trimmed();
        m_partial.remove(0, end + 1);
        if (!m_dropping && end <= MaxLine && !line.isEmpty())
            lines.append(line);
        m_dropping = false;
    }
    // Kept no longer than a command can be; the rest of the line is dropped
    // as it comes.
    if (m_partial.size() > MaxLine) {
        m_partial.clear();
        m_dropping = true;
    }
    return lines;
}
