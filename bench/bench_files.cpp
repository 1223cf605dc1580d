// What the largest file a user may hand the program costs to read: time, CPU
// and memory of the readers the window and the command line use, on files
// at the readers' limits, and on the files that once cost a minute and
// gigabytes. No network: it runs anywhere, outside the lab too. It prints
// figures and asserts nothing.
//
//   skerrow-bench-files [--runs N]

#include "ProcessFigures.h"

#include "commissioning/AddressPlanFile.h"
#include "commissioning/SavedList.h"
#include "services/CsvReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Case
{
    const char *name;
    // Made only when its turn comes: the other files' bytes are no part of
    // a read's memory.
    std::function<QByteArray()> make;
    // Reads the file, and says what came of it.
    std::function<QString(const QString &)> read;
};

// Pads ROW's text to WIDTH bytes with a note column's letters.
QByteArray padded(QByteArray row, int width)
{
    if (row.size() < width)
        row += QByteArray(width - row.size(), 'n');
    return row + "\r\n";
}

QString savedList(const QString &path)
{
    const SavedList list = SavedList::read(path);
    if (!list.isValid())
        return QStringLiteral("refused: ") + list.error();
    return QStringLiteral("%1 devices, %2 notes").arg(list.records().size()).arg(list.notes().size());
}

QString plan(const QString &path)
{
    const AddressPlanFile file = AddressPlanFile::readFile(path);
    if (!file.ok())
        return QStringLiteral("refused: ") + file.error.text();
    return QStringLiteral("%1 plan lines%2").arg(file.lines.size()).arg(file.note.isEmpty() ? "" : ", Windows-1252");
}

// Resets VmHWM to the current resident size (Linux 4.0 and later), so that
// each read's peak is its own.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

std::vector<Case> cases()
{
    constexpr int fileBytes = CsvReader::MaxFileBytes;
    constexpr int rows = SavedList::MaxRows;
    // The list's own columns, every row as wide as fits: the most a list
    // holds in devices and in bytes together.
    const auto fullList = [] {
        QByteArray full = "IP address,Name,Serial number,Firmware version,MAC address,Family,Notes\r\n";
        const int width = (fileBytes - full.size()) / rows - 2;
        for (int i = 0; i < rows; ++i) {
            full += padded(QByteArray("10.") + QByteArray::number(i >> 16) + '.' + QByteArray::number((i >> 8) & 255)
                               + '.' + QByteArray::number(i & 255) + ",Device " + QByteArray::number(i) + ",SN"
                               + QByteArray::number(i) + ",1.00,00-1A-2B-" + QByteArray::number(0x10000000 + i, 16)
                               + ",New protocol,",
                           width);
        }
        return full;
    };
    std::vector<Case> all;
    all.push_back({"saved list: 100,000 devices, 16 MiB", fullList, savedList});
    // The same in Windows-1252: every row holds a letter that is not UTF-8.
    all.push_back({"saved list: the same, Windows-1252",
                   [fullList] {
                       QByteArray western = fullList();
                       for (int at = western.indexOf("Device "); at >= 0; at = western.indexOf("Device ", at + 1))
                           western[at + 1] = '\xE9';
                       return western;
                   },
                   savedList});
    // As many one-character cells as a file may have: 10 columns, 99,999
    // rows.
    all.push_back({"saved list: 1,000,000 one-character cells",
                   [] {
                       return QByteArray("IP address,MAC address,c2,c3,c4,c5,c6,c7,c8,c9\n")
                           + QByteArray("1,1,1,1,1,1,1,1,1,1\n").repeated(CsvReader::MaxCells / 10 - 1);
                   },
                   savedList});
    // Devices that cannot be told apart: each a line left out.
    all.push_back({"saved list: 100,000 devices left out",
                   [] { return QByteArray("IP address,MAC address\n") + QByteArray("10.1.2.3,\n").repeated(rows); },
                   savedList});
    // The files that cost a minute and 2.3 GB, 8 s and 515 MB, 14 s and
    // 634 MB: refused at a limit now.
    all.push_back({"16 MiB of \"1\" lines",
                   [] {
                       const QByteArray header = "IP address,MAC address\n";
                       return header + QByteArray("1\n").repeated((fileBytes - header.size()) / 2);
                   },
                   savedList});
    all.push_back({"16 MiB of one-character cells",
                   [] {
                       QByteArray bytes = "c0";
                       for (int i = 1; i < 1000; ++i)
                           bytes += ",c" + QByteArray::number(i);
                       bytes += '\n';
                       const QByteArray row = QByteArray("1") + QByteArray(",1").repeated(999) + "\n";
                       return bytes + row.repeated((fileBytes - bytes.size()) / row.size());
                   },
                   savedList});
    all.push_back({"1,000,000 distinct short rows",
                   [] {
                       QByteArray bytes = "IP address,MAC address\n";
                       for (int i = 0; i < 1000000; ++i)
                           bytes += "10.0.0.1," + QByteArray::number(i) + '\n';
                       return bytes;
                   },
                   savedList});
    // A plan at its limit of lines, as wide as fits.
    all.push_back({"plan: 10,000 lines, 16 MiB",
                   [] {
                       QByteArray wide = "mac,ip,mask,gateway,mode,family,notes\r\n";
                       const int lines = AddressPlanFile::MaxLines;
                       const int width = (fileBytes - wide.size()) / lines - 2;
                       for (int i = 0; i < lines; ++i) {
                           wide += padded(QByteArray("00-1A-2B-3C-") + QByteArray::number(0x1000 + i, 16).insert(2, '-')
                                              + ",10.0." + QByteArray::number(i >> 8) + '.'
                                              + QByteArray::number(i & 255) + ",255.255.0.0,10.0.0.1,fixed,Torvane,",
                                          width);
                       }
                       return wide;
                   },
                   plan});
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    const QStringList args = QCoreApplication::arguments();
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    if (at > 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench: no temporary folder\n");
        return 1;
    }
    if (!resetPeak()) {
        std::fprintf(stderr, "bench: cannot reset the peak memory (/proc/self/clear_refs)\n");
        return 1;
    }
    malloc_trim(0);
    std::printf("File readers: each file read %d times, median [min-max]; growth is the read's peak resident "
                "memory above what the process held before it, peak the process's whole (VmHWM; %.1f MiB at start)\n",
                runs, double(ProcessFigures::rssKb()) / 1024.0);
    std::printf("%-42s %9s %-17s %-17s %-21s %-21s %s\n", "file", "bytes", "wall, ms", "CPU, ms", "growth, MiB",
                "peak, MiB", "outcome");
    int index = 0;
    for (Case &file : cases()) {
        const QString path = dir.filePath(QStringLiteral("file%1.csv").arg(index++));
        qint64 size = 0;
        {
            const QByteArray bytes = file.make();
            size = bytes.size();
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != size) {
                std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        std::vector<double> wall;
        std::vector<double> cpu;
        std::vector<double> memory;
        std::vector<double> peak;
        QString outcome;
        for (int run = 0; run < runs; ++run) {
            // What the last read freed goes back to the system first, so
            // that it is not counted as held before this one.
            malloc_trim(0);
            resetPeak();
            const long before = ProcessFigures::rssKb();
            const double cpuStart = ProcessFigures::cpuMs();
            const std::int64_t start = ProcessFigures::monotonicNs();
            outcome = file.read(path);
            wall.push_back(double(ProcessFigures::monotonicNs() - start) / 1e6);
            cpu.push_back(ProcessFigures::cpuMs() - cpuStart);
            memory.push_back(double(ProcessFigures::peakRssKb() - before) / 1024.0);
            peak.push_back(double(ProcessFigures::peakRssKb()) / 1024.0);
        }
        const auto figure = [](std::vector<double> values, int decimals) {
            std::sort(values.begin(), values.end());
            return QStringLiteral("%1 [%2-%3]")
                .arg(values.at(values.size() / 2), 0, 'f', decimals)
                .arg(values.front(), 0, 'f', decimals)
                .arg(values.back(), 0, 'f', decimals);
        };
        std::printf("%-42s %9lld %-17s %-17s %-21s %-21s %s\n", file.name, static_cast<long long>(size),
                    qPrintable(figure(wall, 0)), qPrintable(figure(cpu, 0)), qPrintable(figure(memory, 1)),
                    qPrintable(figure(peak, 1)), qPrintable(outcome.left(110)));
        std::fflush(stdout);
    }
    return 0;
}
