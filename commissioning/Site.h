#pragma once

#include "services/ListExport.h"
#include "model/BaseDeviceInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One customer's site: its name and a note, the ranges a search there
// probes, the devices heard on the last visit, and the installer's own label
// and note for any device. A device is known by its key: its MAC address
// when it has one, else its serial number and family; a record with neither
// has no key and takes no label.
class Site
{
public:
    struct Annotation
    {
        QString label;
        QString note;

        bool isEmpty() const { return label.isEmpty() && note.isEmpty(); }
    };

    QString name;
    QString note;
    QStringList ranges;

    // "mac 00-1A-2B-3C-4D-5E" or "serial Torvane 1234"; empty without either.
    static QString deviceKey(const BaseDeviceInfo &record);

    // The devices of the last visit, one record per device, sorted by key.
    const QList<BaseDeviceInfo> &lastVisit() const { return m_lastVisit; }
    // Makes HEARD the last visit: one record per device, the first heard;
    // records without a key are left out, since no later visit could tell
    // them again. Labels and notes stay with their keys.
    void setLastVisit(const QList<BaseDeviceInfo> &heard);

    Annotation annotation(const BaseDeviceInfo &record) const;
    // False for a record without a key. An empty annotation removes it.
    bool setAnnotation(const BaseDeviceInfo &record, const Annotation &annotation);
    // A new unit in FROM's place takes FROM's label and note; FROM keeps
    // them. False when FROM has none, TO has no key, or TO has its own
    // already, which are left as they are.
    bool copyAnnotation(const BaseDeviceInfo &from, const BaseDeviceInfo &to);
    // By key, sorted.
    const QMap<QString, Annotation> &annotations() const { return m_annotations; }
    // The record whose key KEY is, as the annotation was set for it: its MAC
    // address, serial number and family say which device it is.
    BaseDeviceInfo annotated(const QString &key) const { return m_annotated.value(key); }

    // The columns "Label" and "Note" of RECORDS, for an export: after the
    // list's own.
    QList<ListExport::Column> columns(const QList<BaseDeviceInfo> &records) const;
    static QString labelTitle();
    static QString noteTitle();

private:
    QList<BaseDeviceInfo> m_lastVisit;
    QMap<QString, Annotation> m_annotations;
    QMap<QString, BaseDeviceInfo> m_annotated;
};
