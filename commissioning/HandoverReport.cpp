/*
 * Gathers what a site visit found into plain data and turns it into translated, display-ready
 * text. One of two factories fills the lists: fromSearch() from the replies heard, with an
 * optional comparison, or fromRun() from the rows of a batch. The batch and compared flags set
 * there decide later which columns, cells and summary parts appear. setLocalNetworks() and
 * setSite() add the surroundings afterwards; labels go onto the devices present at that moment, so
 * a factory has to run first. The remaining methods read these fields and pass device and file
 * text through shown().
 */
#include "commissioning/HandoverReport.h"

#include "commissioning/AddressAssigner.h"
#include "commissioning/AddressPlan.h"
#include "commissioning/CommissioningRun.h"
#include "commissioning/ListComparison.h"
#include "commissioning/Site.h"
#include "services/ListExport.h"
#include "engine/LocalNetworks.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSet>
#include <QSysInfo>

#include <algorithm>

namespace {

using Outcome = HandoverReport::Device::Outcome;

// The class is no QObject and so has no tr() of its own. The fixed context "HandoverReport" is the
// one the HTML and PDF writers use too, so a text they share needs one translation.
QString tr(const char *text)
{
    return QCoreApplication::translate("HandoverReport", text);
}

// Numeric address order; text that is no IPv4 address last.
quint64 addressOrder(const QString &text)
{
    QHostAddress address;
    if (address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toIPv4Address();
    return quint64(1) << 32;
}

// MANY carries the %1 and ONE has its number written out. Zero takes MANY, giving "0 failed"
// rather than "1 failed".
QString counted(int count, const char *one, const char *many)
{
    return count == 1 ? tr(one) : tr(many).arg(count);
}

// Narrows a row down in three stages: what the plan wanted, what became of the change, what the
// check afterwards found. An earlier stage that settles the matter hides the later ones, so a
// refused row is Refused whatever its state holds. For example Change, Succeeded and Searching
// together give NotVerified, and the same row gives Verified once the check has ended well.
Outcome outcomeOf(const AddressPlan::Row &row, const CommissioningRun::RowState &state)
{
    switch (row.action) {
    case AddressPlan::Action::Refused:
        return Outcome::Refused;
    case AddressPlan::Action::NotChangeable:
    case AddressPlan::Action::Duplicate:
        return Outcome::Unchanged;
    case AddressPlan::Action::Change:
        break;
    }
    switch (state.outcome) {
    case CommissioningRun::Outcome::None:
        return Outcome::Unchanged;
    case CommissioningRun::Outcome::Failed:
        // Cancelled before its turn: nothing was sent to it.
        return state.status == AddressAssigner::tr("Cancelled") ? Outcome::Unchanged : Outcome::Failed;
    case CommissioningRun::Outcome::Succeeded:
        break;
    }
    switch (state.verification) {
    case CommissioningRun::Verification::Verified:
        return Outcome::Verified;
    case CommissioningRun::Verification::NotFound:
        return Outcome::NotFound;
    case CommissioningRun::Verification::None:
    case CommissioningRun::Verification::Searching:
        break;
    }
    // Reached when the change succeeded but no verdict exists, either because no check ran or
    // because it is still running.
    return Outcome::NotVerified;
}

} // namespace

HandoverReport HandoverReport::fromSearch(const QList<BaseDeviceInfo> &records, const ListComparison *comparison)
{
    HandoverReport report;
    // A device answers once per address the PC has on its network: it is
    // one device to sign for. One that answers from two addresses stays
    // twice, since both are its.
    QList<BaseDeviceInfo> sorted;
    QSet<QString> seen;
    for (const BaseDeviceInfo &record : records) {
        // Two replies are the same when family, serial number, normalised MAC and address all
        // agree; the first one heard is kept. The NUL between the parts stops neighbours from
        // running together: without it, serial "12" followed by "3" would equal "1" followed by
        // "23".
        const QString key = QStringList{QString::number(record.deviceType), record.serialNumber,
                                        ListComparison::normalisedMac(record.macAddress), record.ipAddress}
                                .join(QChar(0));
        if (!seen.contains(key)) {
            seen.insert(key);
            sorted.append(record);
        }
    }
    // Stable, so records with the same address, or with none that can be read, stay in the order
    // they were heard.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BaseDeviceInfo &a, const BaseDeviceInfo &b) {
        return addressOrder(a.ipAddress) < addressOrder(b.ipAddress);
    });
    for (const BaseDeviceInfo &record : qAsConst(sorted)) {
        Device device;
        device.record = record;
        if (comparison) {
            const ListComparison::Outcome outcome = comparison->compare(record);
            device.compared = ListComparison::text(outcome);
            device.asSaved = outcome.kind == ListComparison::AsSaved;
        }
        report.devices.append(device);
    }
    // The flag is set even when nothing is missing, so that a report can say that all devices
    // answered. Differences of other kinds are skipped here: the devices heard got their mark from
    // compare() above.
    if (comparison) {
        report.compared = true;
        for (const ListComparison::Difference &difference : comparison->differences(records)) {
            if (difference.kind != ListComparison::Missing)
                continue;
            Device device;
            device.record = difference.record;
            report.missing.append(device);
        }
    }
    return report;
}

HandoverReport HandoverReport::fromRun(const CommissioningRun &run, const QList<BaseDeviceInfo> &listed)
{
    HandoverReport report;
    report.batch = true;
    QList<BaseDeviceInfo> inRows;
    for (int i = 0; i < run.rows().size(); ++i) {
        const AddressPlan::Row &row = run.rows().at(i);
        const CommissioningRun::RowState &state = run.state(i);
        const Outcome outcome = outcomeOf(row, state);
        // Noted before the check for an address below, because a refused line may match no device
        // and would otherwise drop out of the report. A refused row that does have a device
        // appears in both lists.
        if (outcome == Outcome::Refused)
            report.refused.append({row.line, row.device, row.reason});
        // A plan line no listed device answers has no device to list.
        if (row.device.ipAddress.isEmpty())
            continue;
        Device device;
        device.record = row.device;
        device.outcome = outcome;
        if (row.action == AddressPlan::Action::Change)
            device.newAddress = AddressPlan::addressText(row);
        device.status = state.status;
        // While the search runs there is no verdict to print, so text and time stay empty and the
        // row counts as not verified.
        if (state.verification != CommissioningRun::Verification::Searching) {
            device.verification = state.verificationText;
            device.verifiedAt = state.verifiedAt;
        }
        report.devices.append(device);
        inRows.append(row.device);
    }
    // The devices left over keep the default outcome, Unchanged. Each one added also joins inRows,
    // so a device that LISTED holds twice is still added once.
    for (const BaseDeviceInfo &record : listed) {
        const auto same = [&record](const BaseDeviceInfo &other) { return AddressPlan::sameDevice(record, other); };
        if (std::any_of(inRows.cbegin(), inRows.cend(), same))
            continue;
        Device device;
        device.record = record;
        device.status = tr("Not in the batch");
        report.devices.append(device);
        inRows.append(record);
    }
    return report;
}

void HandoverReport::setLocalNetworks()
{
    hostName = QSysInfo::machineHostName();
    // Cleared first, so that a second call replaces the networks instead of adding them again.
    networks.clear();
    for (const LocalNetworks::Network &network : LocalNetworks::current())
        networks.append(LocalNetworks::describe(network));
}

void HandoverReport::setLabels(const std::function<QString(const BaseDeviceInfo &)> &label)
{
    // The missing devices get labels too, since their table has the same column. Refusals hold a
    // bare record without a label and are left alone.
    for (QVector<Device> *list : {&devices, &missing}) {
        for (Device &device : *list)
            device.label = label(device.record);
    }
}

void HandoverReport::setSite(const Site &site)
{
    siteName = site.name;
    // The lambda holds SITE by reference, which is fine because setLabels() uses it during the
    // call and keeps nothing.
    setLabels([&site](const BaseDeviceInfo &record) { return site.annotation(record).label; });
}

QString HandoverReport::title() const
{
    // Trimmed, so a name made of spaces counts as no name.
    const QString name = shown(siteName).trimmed();
    return name.isEmpty() ? tr("Untitled site") : name;
}

// The device count comes first, then parts for a batch or, failing that, for a comparison; with
// both flags set the batch wins. Unchanged devices get no part of their own, so in a batch the
// parts need not add up to the total: 5 devices with 3 verified and 1 failed leave one
// unmentioned.
QString HandoverReport::summary() const
{
    QStringList parts{counted(devices.size(), "1 device", "%1 devices")};
    if (batch) {
        // Indexed by the enum's value, which makes Refused the last enumerator by necessity: one
        // added after it would be counted past the end.
        QVector<int> counts(int(Outcome::Refused) + 1, 0);
        for (const Device &device : devices)
            ++counts[int(device.outcome)];
        const auto add = [&](Outcome outcome, const char *one, const char *many) {
            const int count = counts.at(int(outcome));
            if (count > 0)
                parts.append(counted(count, one, many));
        };
        add(Outcome::Verified, "1 verified at its planned address", "%1 verified at their planned addresses");
        add(Outcome::NotFound, "1 not found", "%1 not found");
        add(Outcome::Failed, "1 failed", "%1 failed");
        add(Outcome::NotVerified, "1 changed but not verified", "%1 changed but not verified");
        // Counted from the refusals and not from the outcomes, because a refused line without a
        // device is missing from the devices.
        if (!refused.isEmpty())
            parts.append(counted(refused.size(), "1 plan line refused", "%1 plan lines refused"));
    } else if (compared) {
        int asSaved = 0;
        for (const Device &device : devices)
            asSaved += device.asSaved ? 1 : 0;
        parts.append(counted(asSaved, "1 as on the last visit", "%1 as on the last visit"));
        parts.append(counted(missing.size(), "1 of the last visit not found", "%1 of the last visit not found"));
    }
    return parts.join(QLatin1String(", "));
}

// Has to match deviceCells() in order and in conditions. Both give 7 entries after a search and 11
// after a batch, plus one when compared; the address is the seventh either way.
QStringList HandoverReport::deviceColumns() const
{
    QStringList columns{tr("Family"), tr("Label"), tr("Name"), tr("Serial number"), tr("MAC address"), tr("Firmware")};
    if (batch)
        columns << tr("Address before") << tr("New address") << tr("Status") << tr("Verification") << tr("Verified at");
    else
        columns << tr("Address");
    if (compared)
        columns << tr("Against the last visit");
    return columns;
}

QStringList HandoverReport::deviceCells(const Device &device) const
{
    const BaseDeviceInfo &record = device.record;
    QStringList cells{ListExport::familyName(record.deviceType),
                      shown(device.label),
                      shown(record.name),
                      shown(record.serialNumber),
                      shown(record.macAddress),
                      shown(record.firmwareVersion),
                      shown(record.ipAddress)};
    if (batch) {
        QString time;
        // A verdict from the day the report was created shows the time alone, such as 14:05:09;
        // one from another day gets its date as well. Without a verdict the cell stays empty.
        if (device.verifiedAt.isValid())
            time = device.verifiedAt.toString(device.verifiedAt.date() == created.date()
                                                  ? QStringLiteral("HH:mm:ss")
                                                  : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        cells << shown(device.newAddress) << shown(device.status) << shown(device.verification) << time;
    }
    if (compared)
        cells << shown(device.compared);
    return cells;
}

QStringList HandoverReport::missingColumns()
{
    return {tr("Family"),      tr("Label"),    tr("Name"),        tr("Serial number"),
            tr("MAC address"), tr("Firmware"), tr("Last address")};
}

QStringList HandoverReport::missingCells(const Device &device)
{
    const BaseDeviceInfo &record = device.record;
    return {ListExport::familyName(record.deviceType),
            shown(device.label),
            shown(record.name),
            shown(record.serialNumber),
            shown(record.macAddress),
            shown(record.firmwareVersion),
            shown(record.ipAddress)};
}

QStringList HandoverReport::refusedColumns()
{
    return {tr("Plan line"), tr("Device"), tr("Reason")};
}

QStringList HandoverReport::refusedCells(const Refusal &refusal)
{
    QString device = AddressPlan::describe(refusal.device);
    // With no address there was no device to describe, so the text is rebuilt from what the plan
    // gave: the MAC, the serial number, both with a space between, or nothing.
    if (refusal.device.ipAddress.isEmpty()) {
        // Not heard: the plan's own words for it.
        QStringList named;
        if (!refusal.device.macAddress.isEmpty())
            named.append(tr("MAC %1").arg(refusal.device.macAddress));
        if (!refusal.device.serialNumber.isEmpty())
            named.append(tr("S/N %1").arg(refusal.device.serialNumber));
        device = named.join(QLatin1Char(' '));
    }
    return {refusal.line > 0 ? QString::number(refusal.line) : QString(), shown(device), shown(refusal.reason)};
}

// A missing host name drops its line, while networks and ranges keep theirs and say "none", so the
// reader sees that there were none to list.
QVector<QPair<QString, QString>> HandoverReport::facts() const
{
    QVector<QPair<QString, QString>> lines;
    lines.append({tr("Date"), created.toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
    if (!hostName.isEmpty())
        lines.append({tr("PC"), shown(hostName)});
    lines.append({tr("PC networks"), networks.isEmpty() ? tr("none") : shown(networks.join(QLatin1String(", ")))});
    lines.append({tr("Ranges searched"),
                  ranges.isEmpty() ? tr("none beyond the PC's networks") : shown(ranges.join(QLatin1String("; ")))});
    return lines;
}

QStringList HandoverReport::signatureLines()
{
    return {tr("Handed over by"), tr("Accepted by")};
}

QString HandoverReport::shown(const QString &text)
{
    // fileText() has to come first. NUL is a control character as well, so zero padding still
    // present in the loop would be printed as a row of U+FFFD.
    QString result = ListExport::fileText(text);
    // Replaced one for one and not removed, so the reader can see that something stood there. A
    // right-to-left override, U+202E, is a format character and becomes U+FFFD.
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar(0xFFFD);
    }
    return result;
}
