#pragma once

#include "engine/LocalNetworks.h"

#include <QScrollArea>

class QLabel;
class QPushButton;

// Takes the results list's place when a search ends with no reply: says
// which adapters and addresses were searched and what to check, and opens
// the folder of the log, which lists every probe sent.
class EmptySearchPanel : public QScrollArea
{
    Q_OBJECT

public:
    explicit EmptySearchPanel(QWidget *parent = nullptr);

    void showFor(const QList<LocalNetworks::Network> &networks);

    static QString explanation(const QList<LocalNetworks::Network> &networks);

private:
    void openLogFolder();

    QLabel *m_text = nullptr;
    QPushButton *m_logFolder = nullptr;
};
