#pragma once

#include <QByteArray>
#include <QJsonObject>

// Finds the reply to the request outstanding in what a device sends on the
// settings connection. The connection is a byte stream without terminators:
// a reply may come in pieces, after texts that answer something else, or
// followed by more. Texts are taken one at a time, and only one that holds
// the awaited request's id counts ("id":4858 for config.get, "id":8796 for
// config.set, written without the blank the requests have). Only a text that
// JsonTextScan finds well formed, without repeated keys, is ever parsed.
class OstrelDevsReplyReader
{
public:
    enum class Awaiting { Nothing, Get, Set };

    struct Reply
    {
        // False while the reply has not come whole.
        bool complete = false;
        // The reply is a JSON object; otherwise OBJECT is empty.
        bool valid = false;
        // The request read all it may without a reply that holds its id: the
        // device answered, but not with a reply. COMPLETE is set as well.
        bool overran = false;
        QJsonObject object;
    };

    // What one request reads in all, its reply and whatever came before it.
    // A real reply is a few hundred bytes; past this the request ends as an
    // invalid response, so a device cannot keep us reading (and judging
    // texts) for as long as a time-out lets it send.
    static constexpr int MaxRequestBytes = 8 * 1024;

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
    // Bytes taken since the request was sent.
    int m_taken = 0;
    bool m_strayBytes = false;
};
