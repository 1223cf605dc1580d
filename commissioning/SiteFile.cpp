/*
 * Reads and writes a site as JSON text. Reading goes through UserFile's size limit, a scan of the
 * raw text, Qt's parser and then a check of each member's type and length, and stops at the first
 * thing wrong. Devices and annotations share one "devices" list in the file: parse splits it into
 * the last visit and the labels, and serialize merges the two again by Site::deviceKey. The limits
 * of SiteFile bind both directions, the reader by refusing and the writer by cutting device texts
 * or declining to write.
 */
#include "commissioning/SiteFile.h"

#include "commissioning/SavedList.h"
#include "services/ListExport.h"
#include "services/SavedFile.h"
#include "services/UserFile.h"
#include "families/ostreldevs/JsonTextScan.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <QSet>

#include <cmath>

namespace {

const QLatin1String kindText("Skerrow site");

QString tr(const char *text)
{
    return QCoreApplication::translate("SiteFile", text);
}

// A text member of OBJECT: absent is empty; anything but a string of at most
// LIMIT characters is refused with WHERE in the reason.
bool textOf(const QJsonObject &object, const char *key, int limit, const QString &where, QString *text, QString *error)
{
    // Only a missing member counts as absent: a JSON null is defined but no string, so it is
    // refused below.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        text->clear();
        return true;
    }
    if (!value.isString()) {
        *error = tr("%1\"%2\" is not a text.").arg(where, QLatin1String(key));
        return false;
    }
    if (value.toString().size() > limit) {
        *error = tr("%1\"%2\" is longer than %3 characters.").arg(where, QLatin1String(key)).arg(limit);
        return false;
    }
    *text = value.toString();
    return true;
}

// As the file holds it: what a reader here takes back.
QString bounded(const QString &text, int limit = SiteFile::MaxTextLength)
{
    // Cleaned before it is cut, so that the limit applies to the text that is really written.
    return ListExport::fileText(text).left(limit);
}

QString deviceWhere(int index)
{
    // INDEX counts from 0 as the array does, the message from 1.
    return tr("device %1: ").arg(index + 1);
}

} // namespace

SiteFile::Result SiteFile::read(const QString &path)
{
    const UserFile::Contents contents = UserFile::read(path, MaxBytes);
    if (!contents.ok()) {
        Result result;
        result.error = contents.error;
        return result;
    }
    return parse(contents.bytes);
}

SiteFile::Result SiteFile::parse(const QByteArray &bytes)
{
    Result result;
    // Builds a new Result, so a failure halfway through the devices hands out an empty site, not a
    // partly filled one.
    const auto fail = [&result](const QString &reason) {
        Result failed;
        failed.error = reason;
        return failed;
    };
    // Judged before Qt's parser sees it: a key repeated inside an object
    // would be taken silently, the last one winning.
    switch (JsonTextScan::check(bytes)) {
    case JsonTextScan::Verdict::WellFormed:
        break;
    case JsonTextScan::Verdict::RepeatedKey:
        return fail(tr("it repeats a key within one object, so what it means is unclear."));
    case JsonTextScan::Verdict::TooDeep:
    case JsonTextScan::Verdict::Malformed:
        return fail(tr("it is not a Skerrow site file (not JSON text)."));
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject root = document.object();
    // toString() gives an empty text for a missing or non-text "format", so such a file is refused
    // here as well.
    if (!document.isObject() || root.value(QLatin1String("format")).toString() != kindText)
        return fail(tr("it is not a Skerrow site file."));
    const QJsonValue version = root.value(QLatin1String("version"));
    // JSON numbers are doubles, hence the test for a whole one: 0 and 1.5 are refused here, while
    // 2 passes and is then refused below as newer than FormatVersion.
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() != std::floor(version.toDouble()))
        return fail(tr("its format version is not a whole number of 1 or more."));
    if (version.toDouble() > FormatVersion)
        return fail(tr("it was written by a newer Skerrow (format version %1; this one reads version %2).")
                        .arg(QString::number(version.toDouble(), 'g', 6))
                        .arg(FormatVersion));

    Site &site = result.site;
    QString error;
    // The chain stops at the first text refused, so ERROR holds the reason for that one and
    // nothing overwrites it.
    if (!textOf(root, "name", MaxTextLength, QString(), &site.name, &error)
        || !textOf(root, "note", MaxNoteLength, QString(), &site.note, &error))
        return fail(error);

    const QJsonValue ranges = root.value(QLatin1String("ranges"));
    // An absent list is allowed: toArray() then gives an empty array and the loop does nothing.
    // "devices" is treated the same way.
    if (!ranges.isUndefined() && !ranges.isArray())
        return fail(tr("\"ranges\" is not a list."));
    if (ranges.toArray().size() > MaxRanges)
        return fail(tr("it has more than %1 search ranges.").arg(MaxRanges));
    for (const QJsonValue &range : ranges.toArray()) {
        if (!range.isString() || range.toString().size() > MaxTextLength)
            return fail(tr("a search range is not a text of at most %1 characters.").arg(MaxTextLength));
        site.ranges.append(range.toString());
    }

    const QJsonValue devices = root.value(QLatin1String("devices"));
    if (!devices.isUndefined() && !devices.isArray())
        return fail(tr("\"devices\" is not a list."));
    const QJsonArray list = devices.toArray();
    // Checked before the loop, so an oversized list costs no work per device.
    if (list.size() > MaxDevices)
        return fail(tr("it has more than %1 devices.").arg(QLocale().toString(MaxDevices)));
    QList<BaseDeviceInfo> visit;
    // The position at which each key was first met, kept so that a repeat can name the earlier
    // device.
    QHash<QString, int> seen;
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            return fail(tr("device %1 is not an object.").arg(i + 1));
        const QJsonObject device = list.at(i).toObject();
        const QString where = deviceWhere(i);
        BaseDeviceInfo record;
        QString family;
        Site::Annotation annotation;
        if (!textOf(device, "ip", MaxTextLength, where, &record.ipAddress, &error)
            || !textOf(device, "name", MaxTextLength, where, &record.name, &error)
            || !textOf(device, "serial", MaxTextLength, where, &record.serialNumber, &error)
            || !textOf(device, "firmware", MaxTextLength, where, &record.firmwareVersion, &error)
            || !textOf(device, "mac", MaxTextLength, where, &record.macAddress, &error)
            || !textOf(device, "family", MaxTextLength, where, &family, &error)
            || !textOf(device, "label", MaxTextLength, where, &annotation.label, &error)
            || !textOf(device, "note", MaxNoteLength, where, &annotation.note, &error))
            return fail(error);
        // The family has to be set before deviceKey is asked, since a key made from a serial
        // number contains it. A device without a family gets -1 and is accepted.
        record.deviceType = SavedList::familyOf(family);
        if (record.deviceType == -2)
            return fail(tr("%1unknown family \"%2\".").arg(where, family.left(80)));
        // When absent, toBool() below gives false: the device then counts as one not heard on the
        // last visit, which is how serialize writes a device that has only a label or note.
        const QJsonValue heard = device.value(QLatin1String("lastVisit"));
        if (!heard.isUndefined() && !heard.isBool())
            return fail(tr("%1\"lastVisit\" is not true or false.").arg(where));
        const QString key = Site::deviceKey(record);
        // Without a key the device could hold no label and would be dropped from the visit, so the
        // file is refused instead of losing it silently.
        if (key.isEmpty())
            return fail(tr("%1it has neither a MAC address nor a serial number.").arg(where));
        const auto earlier = seen.constFind(key);
        // If the entries at index 2 and 6 share a key, the reason reads "device 7: it is the same
        // device as device 3". Accepting both would let the later label replace the earlier one.
        if (earlier != seen.cend())
            return fail(tr("%1it is the same device as device %2.").arg(where).arg(earlier.value() + 1));
        seen.insert(key, i);
        if (heard.toBool())
            visit.append(record);
        // Called for each device, but an empty annotation stores nothing. A device with no label,
        // no note and no "lastVisit" is therefore checked and then forgotten.
        site.setAnnotation(record, annotation);
    }
    // Handed over once, after the loop, because setLastVisit replaces the whole visit and sorts
    // it.
    site.setLastVisit(visit);
    return result;
}

QByteArray SiteFile::serialize(const Site &site)
{
    // Every device of the last visit and every one with a label or a note,
    // once, by key.
    QMap<QString, QJsonObject> devices;
    // These go in first, with all their texts, so that the loop below only has to add a label and
    // a note to a device heard on the visit.
    for (const BaseDeviceInfo &record : site.lastVisit()) {
        devices.insert(Site::deviceKey(record),
                       QJsonObject{{QStringLiteral("family"), ListExport::familyName(record.deviceType)},
                                   {QStringLiteral("firmware"), bounded(record.firmwareVersion)},
                                   {QStringLiteral("ip"), bounded(record.ipAddress)},
                                   {QStringLiteral("lastVisit"), true},
                                   {QStringLiteral("mac"), bounded(record.macAddress)},
                                   {QStringLiteral("name"), bounded(record.name)},
                                   {QStringLiteral("serial"), bounded(record.serialNumber)}});
    }
    for (auto it = site.annotations().cbegin(); it != site.annotations().cend(); ++it) {
        QJsonObject device = devices.value(it.key());
        // Objects from the visit always have members, so an empty one means the device was not
        // heard then. It is written with its identity alone and without "lastVisit", which parse
        // reads as false.
        if (device.isEmpty()) {
            const BaseDeviceInfo record = site.annotated(it.key());
            device = QJsonObject{{QStringLiteral("family"), ListExport::familyName(record.deviceType)},
                                 {QStringLiteral("mac"), bounded(record.macAddress)},
                                 {QStringLiteral("serial"), bounded(record.serialNumber)}};
        }
        device.insert(QStringLiteral("label"), bounded(it.value().label));
        device.insert(QStringLiteral("note"), bounded(it.value().note, MaxNoteLength));
        devices.insert(it.key(), device);
    }
    QJsonArray list;
    // A QMap is walked in key order, which gives the file its stable order of devices whatever
    // order they were heard in.
    for (const QJsonObject &device : qAsConst(devices))
        list.append(device);
    const QJsonObject root{{QStringLiteral("format"), kindText},
                           {QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("name"), bounded(site.name)},
                           {QStringLiteral("note"), bounded(site.note, MaxNoteLength)},
                           {QStringLiteral("ranges"), QJsonArray::fromStringList(site.ranges)},
                           {QStringLiteral("devices"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool SiteFile::write(const QString &path, const Site &site, QString *error)
{
    // A file this program would refuse to read back is not written.
    QSet<QString> keys;
    // Counts the same union serialize writes: 3 devices visited and 2 with labels, one of them in
    // both, make 4 entries. Adding the two sizes would give 5 and could refuse a site that fits.
    for (const BaseDeviceInfo &record : site.lastVisit())
        keys.insert(Site::deviceKey(record));
    for (auto it = site.annotations().cbegin(); it != site.annotations().cend(); ++it)
        keys.insert(it.key());
    if (keys.size() > MaxDevices) {
        *error = tr("a site holds at most %1 devices.").arg(QLocale().toString(MaxDevices));
        return false;
    }
    // Reached only within the device limit; SavedFile fills ERROR when the writing itself fails.
    return SavedFile::write(path, serialize(site), error);
}
