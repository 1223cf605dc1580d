#include "families/ostreldevs/OstrelDevsReplyReader.h"

#include "families/ostreldevs/JsonTextScan.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

const char GetReplyId[] = R"("id":4858)";
const char SetReplyId[] = R"("id":8796)";

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Length of the first JSON text in TEXT from FROM on, leading blanks
// included, or -1 while it is incomplete. A text ends where its outermost
// bracket closes; bytes that do not start with a bracket can never become
// one, so all of them count as one (broken) text.
int firstTextLength(const QByteArray &text, int from)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (int i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (depth == 0 && c != '{' && c != '[' && !isJsonSpace(c))
            return text.size() - from;
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (--depth == 0)
                return i + 1 - from;
            break;
        default:
            break;
        }
    }
    return -1;
}

} // namespace

void OstrelDevsReplyReader::expect(Awaiting what)
{
    m_awaiting = what;
    m_buffer.clear();
    m_taken = 0;
    m_strayBytes = false;
}

OstrelDevsReplyReader::Awaiting OstrelDevsReplyReader::awaiting() const
{
    return m_awaiting;
}

OstrelDevsReplyReader::Reply OstrelDevsReplyReader::take(const QByteArray &bytes)
{
    // Nothing is awaited (say the reboot reply): the bytes belong to no one.
    if (m_awaiting == Awaiting::Nothing || bytes.isEmpty())
        return {};

    const char *const awaitedId = m_awaiting == Awaiting::Get ? GetReplyId : SetReplyId;
    // Bytes past the request's allowance are never looked at.
    const int room = MaxRequestBytes - m_taken;
    const bool overran = bytes.size() > room;
    m_buffer += overran ? bytes.left(room) : bytes;
    m_taken += qMin(bytes.size(), room);
    int from = 0;
    while (from < m_buffer.size()) {
        const int length = firstTextLength(m_buffer, from);
        if (length < 0)
            break;
        const QByteArray text = m_buffer.mid(from, length);
        from += length;
        // The scan alone tells JSON from junk: Qt's parser never sees a text
        // that answers nothing.
        const bool wellFormed = JsonTextScan::check(text) == JsonTextScan::Verdict::WellFormed;
        if (!text.contains(awaitedId)) {
            // A JSON text that answers something else is no answer at all;
            // bytes that are no JSON are an answer, a broken one.
            m_strayBytes = m_strayBytes || !wellFormed;
            continue;
        }

        expect(Awaiting::Nothing);
        Reply reply;
        reply.complete = true;
        if (wellFormed) {
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
            reply.valid = parseError.error == QJsonParseError::NoError && document.isObject();
            reply.object = document.object();
        }
        return reply;
    }
    m_buffer.remove(0, from);
    if (!overran)
        return {};

    // Whatever is left never closed within the allowance: one broken text.
    // Holding the id, it is the reply, an invalid one; otherwise the device
    // sent all a request may read and no reply.
    Reply reply;
    reply.complete = true;
    reply.overran = !m_buffer.contains(awaitedId);
    expect(Awaiting::Nothing);
    return reply;
}

bool OstrelDevsReplyReader::answeredBroken() const
{
    return m_strayBytes || !m_buffer.trimmed().isEmpty();
}
