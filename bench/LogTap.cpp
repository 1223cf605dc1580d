/*
 * Draws a search's figures from the wording of the log messages: a changed text in the program
 * would stop its count. The counters are atomic, since messages can come from several threads, and
 * add up over the whole process.
 */
#include "LogTap.h"

#include "ProcessFigures.h"

std::atomic<std::int64_t> LogTap::searchStartedNs{0};
std::atomic<int> LogTap::probesSent{0};
std::atomic<std::int64_t> LogTap::lastProbeSentNs{0};
std::atomic<int> LogTap::found{0};
std::atomic<std::int64_t> LogTap::firstFoundNs{0};
QtMessageHandler LogTap::s_next = nullptr;

void LogTap::install()
{
    // Call once: a second call would make handler its own successor and recurse without end.
    s_next = qInstallMessageHandler(&LogTap::handler);
}

void LogTap::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const std::int64_t now = ProcessFigures::monotonicNs();
    if (message.startsWith(QLatin1String("Found "))) {
        // The old value decides, so just one message sets the first time.
        if (found++ == 0)
            firstFoundNs = now;
    } else if (message.startsWith(QLatin1String("Sent "))) {
        // The old protocol's information request is a follow-up, not a probe.
        if (!message.startsWith(QLatin1String(R"(Sent "\x00\x01\x00\xE2")"))) {
            ++probesSent;
            lastProbeSentNs = now;
        }
    } else if (message == QLatin1String("Search started.")) {
        searchStartedNs = now;
    }
    if (s_next)
        s_next(type, context, message);
}
