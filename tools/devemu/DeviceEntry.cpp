/*
 * Answers small questions about a device-list entry and gives each family its name in the list.
 */
#include "tools/devemu/DeviceEntry.h"

bool DeviceEntry::hasMode(const QString &mode) const
{
    return modes.contains(mode);
}

bool DeviceEntry::tcpMisbehaves(const QString &mode, const QString &method) const
{
    // An empty tcpOn sets no limit: tcp=late alone applies to any method, with tcp_on=reboot just
    // to reboot.
    return tcpModes.contains(mode) && (tcpOn.isEmpty() || tcpOn.contains(method));
}

QString familyName(DeviceFamily family)
{
    switch (family) {
    case DeviceFamily::Old:
        return QStringLiteral("old");
    case DeviceFamily::New:
        return QStringLiteral("new");
    case DeviceFamily::Torvane:
        return QStringLiteral("torvane");
    case DeviceFamily::OstrelDevs:
        return QStringLiteral("ostreldevs");
    }
    return QString();
}
