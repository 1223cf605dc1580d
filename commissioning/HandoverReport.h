#pragma once

#include "model/BaseDeviceInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CommissioningRun;
class ListComparison;
class Site;

// What the customer signs at the end of a visit: the site, the date, the
// PC's networks and the ranges searched, a summary line, every device found
// (after a batch with its address before and after and its verification),
// the devices of the last visit not heard, and the plan lines refused. The
// content only; HandoverReportHtml and HandoverReportPdf lay it out.
class HandoverReport
{
public:
    struct Device
    {
        BaseDeviceInfo record;
        QString label;
        // Against the list of the last visit: "New", "Moved from ...";
        // empty without one.
        QString compared;
        bool asSaved = false;
        // After a batch.
        QString newAddress;
        QString status;
        QString verification;
        // When the verdict came; invalid before one.
        QDateTime verifiedAt;
        enum class Outcome { Unchanged, Verified, NotFound, Failed, NotVerified, Refused };
        Outcome outcome = Outcome::Unchanged;
    };

    struct Refusal
    {
        // The plan file's line, from 1; 0 when the form made the row.
        int line = 0;
        BaseDeviceInfo device;
        QString reason;
    };

    // The devices one search heard, in address order, a repeated reply
    // once; with COMPARISON, each marked against it and the saved devices
    // not heard listed as missing.
    static HandoverReport fromSearch(const QList<BaseDeviceInfo> &records, const ListComparison *comparison = nullptr);
    // A batch as RUN stands: its rows in plan order, the refused ones listed
    // with their reasons too; then the devices of LISTED that no row is
    // for, left as they were.
    static HandoverReport fromRun(const CommissioningRun &run, const QList<BaseDeviceInfo> &listed = {});

    // The site's name, when it has one.
    QString siteName;
    QDateTime created = QDateTime::currentDateTime();
    QString hostName;
    // "10.71.1.1/24 (lanA)"; the ranges as the search's end described them.
    QStringList networks;
    QStringList ranges;
    bool batch = false;
    bool compared = false;
    QVector<Device> devices;
    // The saved devices not heard, as saved.
    QVector<Device> missing;
    QVector<Refusal> refused;

    // The PC's networks now, and its host name.
    void setLocalNetworks();
    // Each device's label from LABEL (a site file's, say); empty for none.
    void setLabels(const std::function<QString(const BaseDeviceInfo &)> &label);
    // The site's name, and each device's label as SITE keeps it.
    void setSite(const Site &site);

    // The site's name, else "Untitled site".
    QString title() const;
    // "42 devices, 40 verified at their planned addresses, 2 not found"
    QString summary() const;
    QStringList deviceColumns() const;
    QStringList deviceCells(const Device &device) const;
    static QStringList missingColumns();
    static QStringList missingCells(const Device &device);
    static QStringList refusedColumns();
    static QStringList refusedCells(const Refusal &refusal);
    // The lines under the title: date, PC, networks, ranges.
    QVector<QPair<QString, QString>> facts() const;
    // The lines the two sides sign.
    static QStringList signatureLines();

    // A device's text as a report shows it: no zero padding, control and
    // format characters (bidi overrides among them) as U+FFFD, so that a
    // name cannot reorder or hide what is printed beside it.
    static QString shown(const QString &text);
};
