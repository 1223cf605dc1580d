/*
 * Ties an installer's labels and notes to devices by a key made from the record, so that they
 * survive a change of address, name or firmware. deviceKey is the one definition of "same device"
 * here: the last visit is made unique and sorted by it, and both annotation maps are looked up by
 * it.
 */
#include "commissioning/Site.h"

#include "commissioning/ListComparison.h"
#include "services/ListExport.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

QString Site::deviceKey(const BaseDeviceInfo &record)
{
    // Brought to one spelling first, so that padding, blanks or another way of writing the address
    // do not make a second device.
    const QString mac = ListComparison::normalisedMac(ListExport::fileText(record.macAddress).trimmed());
    if (!mac.isEmpty())
        return QStringLiteral("mac ") + mac;
    const QString serial = ListExport::fileText(record.serialNumber).trimmed();
    // The family is part of the key because serial number 1234 in two families means two devices.
    if (!serial.isEmpty())
        return QStringLiteral("serial %1 %2").arg(ListExport::familyName(record.deviceType), serial);
    return QString();
}

void Site::setLastVisit(const QList<BaseDeviceInfo> &heard)
{
    QList<BaseDeviceInfo> devices;
    QSet<QString> keys;
    for (const BaseDeviceInfo &record : heard) {
        const QString key = deviceKey(record);
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        devices.append(record);
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const BaseDeviceInfo &a, const BaseDeviceInfo &b) { return deviceKey(a) < deviceKey(b); });
    m_lastVisit = devices;
}

Site::Annotation Site::annotation(const BaseDeviceInfo &record) const
{
    const QString key = deviceKey(record);
    return key.isEmpty() ? Annotation() : m_annotations.value(key);
}

bool Site::setAnnotation(const BaseDeviceInfo &record, const Annotation &annotation)
{
    const QString key = deviceKey(record);
    if (key.isEmpty())
        return false;
    // Both maps are changed together, here and below, so that each key with an annotation also has
    // its identity.
    if (annotation.isEmpty()) {
        m_annotations.remove(key);
        m_annotated.remove(key);
        return true;
    }
    m_annotations.insert(key, annotation);
    // Only what deviceKey reads is kept; address, name and firmware would go stale.
    BaseDeviceInfo identity;
    identity.deviceType = record.deviceType;
    identity.macAddress = record.macAddress;
    identity.serialNumber = record.serialNumber;
    m_annotated.insert(key, identity);
    return true;
}

bool Site::copyAnnotation(const BaseDeviceInfo &from, const BaseDeviceInfo &to)
{
    const Annotation annotation = this->annotation(from);
    if (annotation.isEmpty() || !this->annotation(to).isEmpty())
        return false;
    return setAnnotation(to, annotation);
}

QList<ListExport::Column> Site::columns(const QList<BaseDeviceInfo> &records) const
{
    ListExport::Column labels{labelTitle(), {}};
    ListExport::Column notes{noteTitle(), {}};
    for (const BaseDeviceInfo &record : records) {
        // A record without an annotation still adds two empty texts, which keeps the columns level
        // with the rows of RECORDS.
        const Annotation found = annotation(record);
        labels.texts.append(found.label);
        notes.texts.append(found.note);
    }
    return {labels, notes};
}

QString Site::labelTitle()
{
    return QCoreApplication::translate("ResultModel", "Label");
}

QString Site::noteTitle()
{
    return QCoreApplication::translate("ResultModel", "Note");
}
