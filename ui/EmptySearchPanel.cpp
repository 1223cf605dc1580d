/*
 * Builds and shows the text for a search that found nothing. showFor() gets the networks searched,
 * has explanation() turn them into plain text, and only then makes the panel visible. The text
 * depends on nothing but those networks and the search duration, so explanation() is static and
 * works without a panel. The button takes the log's path when it is clicked, not when the panel is
 * built.
 */
#include "ui/EmptySearchPanel.h"

#include "services/Logger.h"
#include "engine/DeviceManager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

EmptySearchPanel::EmptySearchPanel(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("panelEmptySearch"));
    // The content follows the panel's width, so the text wraps to it and scrolls only when it is
    // too tall.
    setWidgetResizable(true);
    setFrameShape(QFrame::StyledPanel);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    m_text = new QLabel(content);
    m_text->setObjectName(QStringLiteral("labelEmptySearch"));
    // Adapter names come from the system: shown as written, never as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Selectable by mouse and keyboard, so that the addresses and the advice can be copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_logFolder = new QPushButton(tr("Open Log Folder"), content);
    m_logFolder->setObjectName(QStringLiteral("pushLogFolder"));
    m_logFolder->setAccessibleDescription(tr("Opens the folder of Skerrow.log, which lists every probe sent"));
    layout->addWidget(m_text);
    layout->addWidget(m_logFolder, 0, Qt::AlignLeft);
    // Takes up the spare height, keeping the button right below the text.
    layout->addStretch(1);
    // Called after the content has its layout, as QScrollArea needs in order to size it; the
    // scroll area owns the content from here on.
    setWidget(content);
    setAccessibleName(tr("Search result"));

    connect(m_logFolder, &QPushButton::clicked, this, &EmptySearchPanel::openLogFolder);
}

void EmptySearchPanel::showFor(const QList<LocalNetworks::Network> &networks)
{
    // A screen reader reads the label's text as its name.
    m_text->setText(explanation(networks));
    show();
}

QString EmptySearchPanel::explanation(const QList<LocalNetworks::Network> &networks)
{
    // Whole seconds, rounded down: 8500 ms would read as 8.
    const int seconds = DeviceManager::SearchDurationMs / 1000;
    // Without a network the advice differs: the adapter is at fault, not the firewall or the
    // device.
    if (networks.isEmpty()) {
        return tr("No device answered: no active network adapter has an IPv4 address, so nothing was searched.\n\n"
                  "Check that the network cable is plugged in or the wireless network is connected, that the "
                  "adapter is turned on, and that it has an IPv4 address (a fixed one, or one from a DHCP "
                  "server). Then search again.");
    }

    // One line per adapter, its addresses in the order the system lists them.
    QStringList adapters;
    // A QMap sorts by its keys, so it only gathers the addresses, while the list above keeps the
    // adapters in the order they first appear.
    QMap<QString, QStringList> addressesOf;
    for (const LocalNetworks::Network &network : networks) {
        // Must come before the [] below, which inserts the adapter and would make this test fail
        // for every one.
        if (!addressesOf.contains(network.adapter))
            adapters.append(network.adapter);
        addressesOf[network.adapter].append(
            QStringLiteral("%1/%2").arg(network.address.toString()).arg(network.prefixLength));
    }
    QString searched;
    for (const QString &adapter : qAsConst(adapters))
        searched += QStringLiteral("    %1: %2\n").arg(adapter, addressesOf.value(adapter).join(QStringLiteral(", ")));

    // The seconds are filled in first and the adapter lines last, so that no later arg() searches
    // the adapters' names for markers.
    return tr("No device answered within %1 seconds. Searched from:\n%2\n"
              "Check:\n"
              "- Firewall: replies come back as UDP from the device network; allow Skerrow (or inbound UDP from "
              "the devices' subnet) through the firewall.\n"
              "- Cable and power: the device is powered and plugged into the same network as one of these "
              "adapters.\n"
              "- The device's subnet: searches are broadcasts, which routers do not pass on; the device must be "
              "on the same network segment as one of these adapters (its address may be from another subnet).\n\n"
              "The log lists every probe sent.")
        .arg(seconds)
        .arg(searched);
}

void EmptySearchPanel::openLogFolder()
{
    // The log's path names the file; its folder is what gets opened.
    const QString folder = QFileInfo(Logger::getLogPath()).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
