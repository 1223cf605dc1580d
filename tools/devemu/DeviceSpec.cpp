/*
 * Answers which misbehaviours a device entry asks for, and spells families as the device list
 * does.
 */
#include "tools/devemu/DeviceSpec.h"

bool DeviceSpec::hasMode(const QString &mode) const
{
    return modes.contains(mode);
}

bool DeviceSpec::tcpMisbehaves(const QString &mode, const QString &method) const
{
    // An empty tcpOn stands for all methods, so the mode alone decides then.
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
