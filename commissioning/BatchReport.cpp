/*
 * Turns the rows of a batch into CSV text: a translated heading, then one record for each entry,
 * encoded as UTF-8 behind a byte order mark. Heading and records go through the same helper, so
 * quoting and line ends agree. Position alone ties a value to its column, so a field added to one
 * needs its place in the other.
 */
#include "commissioning/BatchReport.h"

#include "services/ListExport.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchReport", text);
}

QString joined(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted.append(ListExport::field(field, ListExport::Csv));
    // CR LF, as the list's own CSV.
    return quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

} // namespace

QByteArray BatchReport::csvFile(const QVector<Entry> &entries)
{
    QString text =
        joined({tr("Plan line"), tr("Family"), tr("Name"), tr("Serial number"), tr("MAC address"), tr("Old IP address"),
                tr("New IP address"), tr("New subnet mask"), tr("New gateway"), tr("Status"), tr("Verification")});
    for (const Entry &entry : entries) {
        const AddressPlan::Row &row = entry.row;
        // An automatic, unchangeable or duplicate row leaves the mask and gateway columns empty; a
        // refused row with a fixed address still shows them.
        const bool fixed = !row.assignment.automatic && row.action != AddressPlan::Action::NotChangeable
            && row.action != AddressPlan::Action::Duplicate;
        text +=
            joined({row.line > 0 ? QString::number(row.line) : QString(), ListExport::familyName(row.device.deviceType),
                    row.device.name, row.device.serialNumber, row.device.macAddress, row.device.ipAddress,
                    AddressPlan::addressText(row), fixed ? row.assignment.subnetMask : QString(),
                    fixed ? row.assignment.gateway : QString(), entry.status, entry.verification});
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}
