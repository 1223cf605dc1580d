// skerrow-bench-floor-work: the work-equivalent floor of the burst
// benchmark. It does what the program must do for every reply, in the
// cheapest way: a receiving thread with a plain POSIX socket reads each
// new-protocol reply, takes its five texts out of it, and writes one log line
// of the same length as the program's "Found" line to a file with one write
// each (the program writes and flushes every line before it goes on); the
// window's thread shows the rows in a bare sorted list (a QTreeView over a
// plain table model: five columns of text, no marks, no records), fed at the
// program's pace: the rows that came since the last update join the list
// together, at most once every 40 ms, and the last ones once no reply has
// come for 8 ms. A beat's rows are sorted and appended, then merged into
// place in one change of the layout: what keeping a list sorted costs at the
// least. (A QTreeWidget re-sorts its whole list after every insertion and
// announces each row alone: it costs more than the program.)
//
//   skerrow-bench-floor-work ADDRESS PORT PROBE-HEX EXPECTED RCVBUF LOG-FILE [LIMIT-S]
//
// The socket is bound to ADDRESS (port 0) with a receive buffer of RCVBUF
// bytes; the probe is broadcast to 255.255.255.255:PORT once the window has
// shown its first frame. It receives until EXPECTED replies have come or
// none has for 2 s, then quits once the list has not changed for 1 s (at
// most LIMIT-S seconds, default 60, after the window was shown). Prints the
// skerrow-bench keys it shares (rows, first_row_ns, last_row_ns, cpu_rows_ms,
// cpu_burst_ms, rss_shown_kb, peak_rss_kb) and the receiver's (rcvbuf,
// received, first_received_ns, last_received_ns); CLOCK_MONOTONIC ns.

#include "FirstFrameStamp.h"
#include "ProcessFigures.h"
#include "RowWatch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int PaceMs = 40;
constexpr int QuietMs = 8;
constexpr int ReplySize = 204;
const unsigned char Signature[] = {0xE1, 0x98, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x09};

struct Row
{
    QString texts[5];
};

// A zero-terminated text of at most SIZE bytes at OFFSET.
QString text(const unsigned char *reply, int offset, int size)
{
    const char *start = reinterpret_cast<const char *>(reply + offset);
    return QString::fromLatin1(start, int(strnlen(start, std::size_t(size))));
}

class Receiver
{
public:
    Receiver(int socket, int log, long expected)
        : m_socket(socket)
        , m_log(log)
        , m_expected(expected)
    {
    }

    // Called by the receiving thread when the pending rows were none before.
    std::function<void()> wake;

    void run()
    {
        std::vector<unsigned char> datagram(65536);
        pollfd readable{m_socket, POLLIN, 0};
        while (!m_stop.load() && m_received.load() < m_expected) {
            const int ready = poll(&readable, 1, 2000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            for (;;) {
                const ssize_t got = recv(m_socket, datagram.data(), datagram.size(), MSG_DONTWAIT);
                if (got < 0)
                    break;
                const std::int64_t now = ProcessFigures::monotonicNs();
                if (m_received.load() == 0)
                    m_firstNs = now;
                m_lastNs.store(now);
                m_received.fetch_add(1);
                if (got == ReplySize && std::memcmp(datagram.data(), Signature, sizeof Signature) == 0)
                    take(datagram.data());
            }
        }
        m_done.store(true);
    }

    std::vector<Row> takePending()
    {
        std::vector<Row> rows;
        const std::lock_guard<std::mutex> lock(m_mutex);
        rows.swap(m_pending);
        return rows;
    }

    void stop() { m_stop.store(true); }
    bool done() const { return m_done.load(); }
    long received() const { return m_received.load(); }
    std::int64_t firstNs() const { return m_firstNs; }
    std::int64_t lastNs() const { return m_lastNs.load(); }

private:
    void take(const unsigned char *reply)
    {
        Row row;
        row.texts[0] = QStringLiteral("%1.%2.%3.%4").arg(reply[68]).arg(reply[69]).arg(reply[70]).arg(reply[71]);
        row.texts[1] = text(reply, 124, 16) + QLatin1Char('-') + text(reply, 120, 4);
        row.texts[2] = text(reply, 140, 8);
        row.texts[3] = QString::number((reply[148] | reply[149] << 8) / 100.0, 'f', 2);
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X-%02X-%02X-%02X-%02X-%02X", reply[80], reply[81], reply[82], reply[83],
                      reply[84], reply[85]);
        row.texts[4] = QString::fromLatin1(mac);
        writeLine(row);
        bool wasEmpty = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            wasEmpty = m_pending.empty();
            m_pending.push_back(std::move(row));
        }
        if (wasEmpty)
            wake();
    }

    // The program's line: time stamp, level, "Found" with the name, address,
    // serial number and firmware version quoted; the time of day is
    // formatted once a second, as the program's logger does.
    void writeLine(const Row &row)
    {
        const std::time_t now = std::time(nullptr);
        if (now != m_stampSecond) {
            m_stampSecond = now;
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(m_stamp, sizeof m_stamp, "%Y.%m.%d %H:%M:%S", &local);
        }
        const QByteArray name = row.texts[1].toUtf8();
        const QByteArray address = row.texts[0].toUtf8();
        const QByteArray serial = row.texts[2].toUtf8();
        const QByteArray firmware = row.texts[3].toUtf8();
        char line[512];
        const int length =
            std::snprintf(line, sizeof line, "%s  DEBUG   Found \"%s\" | IP: \"%s\" | SN: \"%s\" | FW: \"%s\"\n",
                          m_stamp, name.constData(), address.constData(), serial.constData(), firmware.constData());
        if (length > 0 && write(m_log, line, std::size_t(length)) < 0)
            std::perror("skerrow-bench-floor-work: log");
    }

    int m_socket;
    int m_log;
    long m_expected;
    std::mutex m_mutex;
    std::vector<Row> m_pending;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<long> m_received{0};
    std::int64_t m_firstNs = 0;
    std::atomic<std::int64_t> m_lastNs{0};
    std::time_t m_stampSecond = 0;
    char m_stamp[32] = {};
};

// Five columns of text, kept sorted by the view's sort column.
class BareModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return m_rows[std::size_t(index.row())].texts[index.column()];
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const titles[] = {"IP address", "Name", "Serial number", "Firmware version", "MAC address"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 4)
            return QVariant();
        return QString::fromLatin1(titles[section]);
    }

    void sort(int column, Qt::SortOrder order) override
    {
        Q_EMIT layoutAboutToBeChanged();
        m_column = column;
        m_order = order;
        std::stable_sort(m_rows.begin(), m_rows.end(), less());
        Q_EMIT layoutChanged();
    }

    // Nothing is ever selected in the floor, so no persistent index moves
    // with the merge.
    void add(std::vector<Row> &rows)
    {
        std::stable_sort(rows.begin(), rows.end(), less());
        const int first = int(m_rows.size());
        beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
        std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
        endInsertRows();
        Q_EMIT layoutAboutToBeChanged();
        std::inplace_merge(m_rows.begin(), m_rows.begin() + first, m_rows.end(), less());
        Q_EMIT layoutChanged();
    }

private:
    std::function<bool(const Row &, const Row &)> less() const
    {
        const int column = m_column;
        const bool ascending = m_order == Qt::AscendingOrder;
        return [column, ascending](const Row &a, const Row &b) {
            const int c = QString::localeAwareCompare(a.texts[column], b.texts[column]);
            return ascending ? c < 0 : c > 0;
        };
    }

    std::vector<Row> m_rows;
    int m_column = 0;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};

std::vector<unsigned char> fromHex(const char *hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back(static_cast<unsigned char>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: skerrow-bench-floor-work ADDRESS PORT PROBE-HEX EXPECTED RCVBUF LOG-FILE [LIMIT-S]\n");
        return 2;
    }
    in_addr address{};
    if (inet_pton(AF_INET, argv[1], &address) != 1)
        return 2;
    const int port = std::atoi(argv[2]);
    const std::vector<unsigned char> probe = fromHex(argv[3]);
    const long expected = std::atol(argv[4]);
    const int receiveBuffer = std::atoi(argv[5]);
    const int limitS = argc > 7 ? std::atoi(argv[7]) : 60;

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "skerrow-bench-floor-work: cannot bind %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    int granted = 0;
    socklen_t grantedLength = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength);
    const int log = open(argv[6], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        std::fprintf(stderr, "skerrow-bench-floor-work: cannot open %s: %s\n", argv[6], std::strerror(errno));
        return 1;
    }

    QApplication app(argc, argv);
    FirstFrameStamp frame;
    app.installEventFilter(&frame);

    QMainWindow window;
    auto *list = new QTreeView(&window);
    BareModel model;
    list->setModel(&model);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSortingEnabled(true);
    window.setCentralWidget(list);
    RowWatch rows(list);
    window.show();

    Receiver receiver(fd, log, expected);
    QTimer beat;
    beat.setSingleShot(true);
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceFlush;
    const auto flush = [&] {
        beat.stop();
        quiet.stop();
        std::vector<Row> pending = receiver.takePending();
        if (pending.empty())
            return;
        sinceFlush.start();
        model.add(pending);
    };
    QObject::connect(&beat, &QTimer::timeout, &app, flush);
    QObject::connect(&quiet, &QTimer::timeout, &app, [&] {
        const std::int64_t sinceLast = (ProcessFigures::monotonicNs() - receiver.lastNs()) / 1000000;
        if (sinceLast >= QuietMs)
            flush();
        else
            quiet.start(int(QuietMs - sinceLast));
    });
    // First rows after a quiet moment as soon as the event loop turns; in a
    // stream of rows, at the pace.
    receiver.wake = [&] {
        QMetaObject::invokeMethod(
            &beat,
            [&] {
                if (beat.isActive())
                    return;
                const qint64 since = sinceFlush.isValid() ? sinceFlush.elapsed() : PaceMs;
                const int wait = since >= PaceMs ? 0 : int(PaceMs - since);
                beat.start(wait);
                if (wait > QuietMs)
                    quiet.start(QuietMs);
            },
            Qt::QueuedConnection);
    };

    std::thread receiving;
    double cpuShownMs = 0;
    long rssShownKb = 0;
    std::int64_t probeNs = 0;
    QObject::connect(&frame, &FirstFrameStamp::shown, &app, [&] {
        cpuShownMs = ProcessFigures::cpuMs();
        rssShownKb = ProcessFigures::rssKb();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        probeNs = ProcessFigures::monotonicNs();
        if (sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
            std::perror("skerrow-bench-floor-work: probe");
        receiving = std::thread(&Receiver::run, &receiver);
    });

    QElapsedTimer sinceShown;
    sinceShown.start();
    bool finished = false;
    QTimer settle;
    settle.setInterval(100);
    QObject::connect(&settle, &QTimer::timeout, &app, [&] {
        if (sinceShown.elapsed() > limitS * 1000LL) {
            QApplication::quit();
            return;
        }
        const bool listed = receiver.done() && !beat.isActive() && !quiet.isActive();
        if (listed && ProcessFigures::monotonicNs() - rows.lastChangeNs() > 1000000000LL) {
            finished = true;
            QApplication::quit();
        }
    });
    settle.start();

    const int status = QApplication::exec();
    receiver.stop();
    if (receiving.joinable())
        receiving.join();
    close(log);
    close(fd);
    std::printf("rcvbuf=%d\nprobe_sent_ns=%lld\nreceived=%ld\nfirst_received_ns=%lld\nlast_received_ns=%lld\n"
                "rows=%d\nfirst_row_ns=%lld\nlast_row_ns=%lld\ncpu_rows_ms=%.1f\ncpu_burst_ms=%.1f\n"
                "rss_shown_kb=%ld\npeak_rss_kb=%ld\nfinished=%d\n",
                granted, static_cast<long long>(probeNs), receiver.received(),
                static_cast<long long>(receiver.firstNs()), static_cast<long long>(receiver.lastNs()), rows.rows(),
                static_cast<long long>(rows.firstRowNs()), static_cast<long long>(rows.lastChangeNs()),
                rows.cpuAtLastChangeMs() > 0 ? rows.cpuAtLastChangeMs() - cpuShownMs : 0.0,
                rows.cpuAtLastChangeMs() > 0 ? rows.cpuAtLastChangeMs() - rows.cpuAtFirstRowMs() : 0.0, rssShownKb,
                ProcessFigures::peakRssKb(), finished ? 1 : 0);
    std::fflush(stdout);
    return status;
}
