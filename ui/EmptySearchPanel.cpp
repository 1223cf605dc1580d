/*
 * Explains a search that nothing answered, in a scrolling label with a button below it. showFor()
 * sets the label to what explanation() returns and shows the panel. explanation() works from its
 * arguments alone and takes the wording of each range from describeRange(). Its text has two
 * forms, chosen by whether the PC had any network to search from.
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
    // Lets the content follow the panel's width, so that the label wraps to it.
    setWidgetResizable(true);
    setFrameShape(QFrame::StyledPanel);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    m_text = new QLabel(content);
    m_text->setObjectName(QStringLiteral("labelEmptySearch"));
    // Adapter names come from the system: shown as written, never as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_logFolder = new QPushButton(tr("Open Log Folder"), content);
    m_logFolder->setObjectName(QStringLiteral("pushLogFolder"));
    m_logFolder->setAccessibleDescription(tr("Opens the folder of Skerrow.log, which lists every probe sent"));
    layout->addWidget(m_text);
    layout->addWidget(m_logFolder, 0, Qt::AlignLeft);
    // Takes up the spare height, keeping the text and button together at the top.
    layout->addStretch(1);
    setWidget(content);
    setAccessibleName(tr("Search result"));

    connect(m_logFolder, &QPushButton::clicked, this, &EmptySearchPanel::openLogFolder);
}

// Replaces the text of an earlier search. Hiding the results list is left to the caller.
void EmptySearchPanel::showFor(const QList<LocalNetworks::Network> &networks,
                               const QVector<DeviceManager::RangeOutcome> &ranges, int durationMs)
{
    // A screen reader reads the label's text as its name.
    m_text->setText(explanation(networks, ranges, durationMs));
    show();
}

QString EmptySearchPanel::explanation(const QList<LocalNetworks::Network> &networks,
                                      const QVector<DeviceManager::RangeOutcome> &ranges, int durationMs)
{
    // Each range with what came of it; an entry is the user's own text.
    QString swept;
    for (const DeviceManager::RangeOutcome &range : ranges)
        swept += QStringLiteral("    ") + describeRange(range) + QLatin1Char('\n');
    // Empty only when no ranges were given; the heading is then left out too.
    if (!swept.isEmpty())
        swept = tr("Search ranges, probed address by address:\n") + swept;

    if (networks.isEmpty()) {
        QString text =
            tr("No device answered: no active network adapter has an IPv4 address, so nothing was searched.\n\n"
               "Check that the network cable is plugged in or the wireless network is connected, that the "
               "adapter is turned on, and that it has an IPv4 address (a fixed one, or one from a DHCP "
               "server). Then search again.");
        // The message above ends without a line break, so the blank line is added here.
        if (!swept.isEmpty())
            text += QStringLiteral("\n\n") + swept;
        return text;
    }

    // One line per adapter, its addresses in the order the system lists them.
    QStringList adapters;
    // A QMap is ordered by key, so ADAPTERS keeps the order separately. Addresses listed for eth0,
    // wlan0 and eth0 again give two lines, eth0 first with both of its addresses.
    QMap<QString, QStringList> addressesOf;
    for (const LocalNetworks::Network &network : networks) {
        // Asked before the operator[] below, which creates the entry: the other way round no
        // adapter would be added to the list.
        if (!addressesOf.contains(network.adapter))
            adapters.append(network.adapter);
        addressesOf[network.adapter].append(
            QStringLiteral("%1/%2").arg(network.address.toString()).arg(network.prefixLength));
    }
    QString searched;
    // Both arguments go in with one call, so a "%2" inside an adapter's name stays as written.
    for (const QString &adapter : qAsConst(adapters))
        searched += QStringLiteral("    %1: %2\n").arg(adapter, addressesOf.value(adapter).join(QStringLiteral(", ")));

    // A sweep of large ranges makes the search longer than usual.
    const QString seconds =
        durationMs % 1000 == 0 ? QString::number(durationMs / 1000) : QString::number(durationMs / 1000.0, 'f', 1);
    // 8000 ms reads as "8" and 8500 ms as "8.5".
    QString text = tr("No device answered within %1 seconds. Searched from:\n%2").arg(seconds, searched);
    // Appended rather than passed through arg(), so that percent signs in the user's entries are
    // left alone.
    text += swept;
    text += tr("\nCheck:\n"
               "- Firewall: replies come back as UDP from the device network; allow Skerrow (or inbound UDP from "
               "the devices' subnet) through the firewall.\n"
               "- Cable and power: the device is powered and plugged into the same network as one of these "
               "adapters.\n");
    // Without ranges the advice is to name the network behind a router; with them, it turns to
    // what can stop a routed probe, the firewall and the route.
    if (ranges.isEmpty()) {
        text += tr("- The device's subnet: searches are broadcasts, which routers do not pass on; the device must be "
                   "on the same network segment as one of these adapters (its address may be from another subnet). "
                   "A device behind a router is found by naming its network in Search Ranges (Ctrl+R).\n");
    } else {
        text += tr("- The device's subnet: broadcasts reach the network segments of these adapters (a device's "
                   "address may be from another subnet); behind a router, only the search ranges are searched.\n"
                   "- Routed networks: a firewall between this PC and the devices must let through UDP to ports "
                   "30718, 51455, 10001 and 23 and their replies, and for settings TCP to port 2353 and UDP to port "
                   "10000. A range without a route needs one on this PC, through a gateway.\n");
    }
    text += tr("\nThe log lists every probe sent.");
    return text;
}

QString EmptySearchPanel::describeRange(const DeviceManager::RangeOutcome &range)
{
    // The two cases that need no counts come first.
    if (range.hasNoRoute())
        return tr("%1: no route from this PC, not searched").arg(range.text);
    // Only for a range with nothing but local addresses; one that also has probed or unroutable
    // addresses gets the counts below.
    if (range.probed == 0 && range.local > 0 && range.withoutRoute == 0)
        return tr("%1: on this PC's own networks, asked by broadcast").arg(range.text);
    // With 200 probed, 1 reply and 54 local, the line reads "200 addresses probed, 1 reply, 54 on
    // this PC's own networks (asked by broadcast)" after the range's own text. Parts that count
    // zero are not added.
    QString text = tr("%1: %2 probed, %3")
                       .arg(range.text, range.probed == 1 ? tr("1 address") : tr("%1 addresses").arg(range.probed),
                            range.replies == 1 ? tr("1 reply") : tr("%1 replies").arg(range.replies));
    if (range.local > 0)
        text += tr(", %1 on this PC's own networks (asked by broadcast)").arg(range.local);
    if (range.withoutRoute > 0)
        text += tr(", %1 without a route (not searched)").arg(range.withoutRoute);
    return text;
}

void EmptySearchPanel::openLogFolder()
{
    // The folder is taken from the log file's path. fromLocalFile() makes it a file URL, so a
    // drive letter is not read as a URL scheme.
    const QString folder = QFileInfo(Logger::getLogPath()).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
