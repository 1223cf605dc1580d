#pragma once

#include "engine/DeviceManager.h"
#include "engine/LocalNetworks.h"

#include <QScrollArea>

class QLabel;
class QPushButton;

// Takes the results list's place when a search ends with no reply: says
// which adapters and addresses were searched, what came of each search
// range, and what to check, and opens the folder of the log, which lists
// every probe sent.
class EmptySearchPanel : public QScrollArea
{
    Q_OBJECT

public:
    explicit EmptySearchPanel(QWidget *parent = nullptr);

    // NETWORKS and RANGES as the search used them; it lasted DURATION_MS.
    void showFor(const QList<LocalNetworks::Network> &networks, const QVector<DeviceManager::RangeOutcome> &ranges = {},
                 int durationMs = DeviceManager::SearchDurationMs);

    static QString explanation(const QList<LocalNetworks::Network> &networks,
                               const QVector<DeviceManager::RangeOutcome> &ranges = {},
                               int durationMs = DeviceManager::SearchDurationMs);
    // "10.73.1.0/24: 254 addresses probed, 0 replies", as the panel lists
    // a range.
    static QString describeRange(const DeviceManager::RangeOutcome &range);

private:
    void openLogFolder();

    QLabel *m_text = nullptr;
    QPushButton *m_logFolder = nullptr;
};
