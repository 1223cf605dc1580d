#pragma once

#include <QByteArray>
#include <QJsonObject>

// Finds the reply to the request outstanding in what a device sends on the
// settings connection. The connection is a byte stream without terminators:
// a reply may come in pieces, after texts that answer something else, or
// followed by more. Texts are taken one at a time, and only one that holds
// the awaited request's id counts ("id":4858 for config.get, "id":8796 for
// config.set, written without the blank the requests have).
class OstrelDevsReplyReader
{
public:
    enum class Awaiting { Nothing, Get, Set };

    struct Reply {
        // False while the reply has not come whole.
        bool complete = false;
        // The reply is a JSON object; otherwise OBJECT is empty.
        bool valid = false;
        QJsonObject object;
    };

    // A reply that has not become a complete JSON text by this size never will.
    static constexpr int MaxReplyBytes = 64 * 1024;

    // Starts waiting for the reply to WHAT, forgetting all bytes before.
    void expect(Awaiting what);
    Awaiting awaiting() const;
    // Takes the next bytes of the stream. Once they complete the reply, it is
    // returned and nothing is awaited any more; bytes after it are dropped.
    Reply take(const QByteArray &bytes);
    // Bytes came for the request that are no JSON text, or part of one that
    // never closed: the device answered, but not with a reply.
    bool answeredBroken() const;

private:
    Awaiting m_awaiting = Awaiting::Nothing;
    QByteArray m_buffer;
    bool m_strayBytes = false;
};
