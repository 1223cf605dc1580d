#include "app/ScanCommand.h"

#include "services/FamilyRegistry.h"
#include "services/ListExport.h"
#include "engine/DeviceManager.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {
// Numeric address order for an inventory; text that is no IPv4 address last.
quint64 addressOrder(const QString &text)
{
    QHostAddress address;
    if (address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toIPv4Address();
    return quint64(1) << 32;
}

// A terminal takes control characters as commands: a device's name must not
// move the cursor or change colours.
QString printable(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar(0xFFFD);
    }
    return result;
}

QString textTable(const QList<BaseDeviceInfo> &records)
{
    QList<QStringList> lines;
    lines.append({QStringLiteral("IP address"), QStringLiteral("Family"), QStringLiteral("Name"),
                  QStringLiteral("Serial number"), QStringLiteral("Firmware version"), QStringLiteral("MAC address")});
    for (const BaseDeviceInfo &record : records) {
        lines.append({printable(record.ipAddress), ListExport::familyName(record.deviceType), printable(record.name),
                      printable(record.serialNumber), printable(record.firmwareVersion), printable(record.macAddress)});
    }
    QVector<int> widths(lines.first().size(), 0);
    for (const QStringList &line : qAsConst(lines)) {
        for (int i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths.at(i), int(line.at(i).size()));
    }
    QString text;
    for (const QStringList &line : qAsConst(lines)) {
        QString row;
        for (int i = 0; i < line.size(); ++i)
            row += i + 1 < line.size() ? line.at(i).leftJustified(widths.at(i) + 2) : line.at(i);
        text += row.trimmed() + QLatin1Char('\n');
    }
    return text;
}
} // namespace

ScanCommand::ScanCommand(int seconds, Format format, QObject *parent)
    : QObject(parent)
    , m_format(format)
{
    m_manager = new DeviceManager(nullptr, seconds * 1000);
    FamilyRegistry::addAllFamilies(m_manager);
    connect(m_manager, &DeviceManager::dataReady, this, [this](BaseDeviceInfo info) { m_records.append(info); });
    connect(m_manager, &DeviceManager::searchEnded, this, &ScanCommand::finish);
}

ScanCommand::~ScanCommand()
{
    delete m_manager;
}

QStringList ScanCommand::setSearchRanges(const QStringList &ranges)
{
    return m_manager->setSearchRanges(ranges);
}

void ScanCommand::setProbesPerSecond(int probesPerSecond)
{
    m_manager->setProbesPerSecond(probesPerSecond);
}

void ScanCommand::start()
{
    m_manager->StartAll();
    // Said at once: a range without a route is not searched at all.
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes()) {
        if (range.hasNoRoute())
            std::fprintf(stderr, "No route to %s: not searched.\n", qPrintable(printable(range.text)));
    }
}

int ScanCommand::exitCode() const
{
    return m_records.isEmpty() ? 2 : 0;
}

void ScanCommand::finish()
{
    if (m_done)
        return;
    m_done = true;
    const QByteArray output = render(m_records, m_format);
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    std::fflush(stdout);
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes())
        std::fprintf(stderr, "Search range %s\n", qPrintable(printable(range.describe())));
    if (m_records.isEmpty())
        std::fputs("No device answered the search.\n", stderr);
    Q_EMIT finished();
}

QByteArray ScanCommand::render(const QList<BaseDeviceInfo> &records, Format format)
{
    QList<BaseDeviceInfo> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BaseDeviceInfo &a, const BaseDeviceInfo &b) {
        return addressOrder(a.ipAddress) < addressOrder(b.ipAddress);
    });

    switch (format) {
    case Csv:
        return ListExport::table(sorted, ListExport::Csv).toUtf8();
    case Json: {
        QJsonArray devices;
        for (const BaseDeviceInfo &record : qAsConst(sorted)) {
            devices.append(QJsonObject{{QStringLiteral("family"), ListExport::familyName(record.deviceType)},
                                       {QStringLiteral("ipAddress"), record.ipAddress},
                                       {QStringLiteral("name"), record.name},
                                       {QStringLiteral("serialNumber"), record.serialNumber},
                                       {QStringLiteral("firmwareVersion"), record.firmwareVersion},
                                       {QStringLiteral("macAddress"), record.macAddress}});
        }
        return QJsonDocument(devices).toJson(QJsonDocument::Indented);
    }
    case Text:
        break;
    }
    return sorted.isEmpty() ? QByteArray() : textTable(sorted).toUtf8();
}
