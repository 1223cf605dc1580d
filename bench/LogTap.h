#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>

// Sits in front of the program's own message handler (install it after
// Logger::init): stamps the messages the benchmarks time — the start of a
// search, every probe sent, every device found — and passes each message on
// unchanged.
class LogTap
{
public:
    static void install();

    static std::atomic<std::int64_t> searchStartedNs;
    static std::atomic<int> probesSent;
    static std::atomic<std::int64_t> lastProbeSentNs;
    static std::atomic<int> found;
    static std::atomic<std::int64_t> firstFoundNs;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static QtMessageHandler s_next;
};
