/*
 * Removes an IPv4 address from an interface in the devices' namespace while the object lives and
 * puts it back on destruction. A static check reads this process's TCP table to tell whether a
 * connection to a given address and port is still waiting for an answer.
 */
#include "SilencedAddress.h"

#include "NetLab.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QtEndian>

SilencedAddress::SilencedAddress(const QString &address, const QString &deviceInterface)
    : m_address(address)
    , m_interface(deviceInterface)
{
    m_silenced = change(QStringLiteral("del"));
}

SilencedAddress::~SilencedAddress()
{
    // A removal that failed is not undone, so an address that was never taken away is not added.
    if (m_silenced)
        change(QStringLiteral("add"));
}

bool SilencedAddress::change(const QString &verb) const
{
    return QProcess::execute(QStringLiteral("ip"),
                             {QStringLiteral("-n"), NetLab::devicesNamespace(), QStringLiteral("addr"), verb,
                              m_address + QStringLiteral("/24"), QStringLiteral("dev"), m_interface})
        == 0;
}

bool SilencedAddress::connectionWaiting(const QString &address, quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The table prints an address as its network-order word read natively,
    // and the port in hexadecimal; state 02 is SYN_SENT.
    const quint32 native = qToBigEndian(QHostAddress(address).toIPv4Address());
    const QString remote =
        QStringLiteral("%1:%2").arg(native, 8, 16, QLatin1Char('0')).arg(port, 4, 16, QLatin1Char('0')).toUpper();
    table.readLine();
    while (!table.atEnd()) {
        // Collapsing the column padding keeps the indexes fixed: 2 is the remote end, 3 the state.
        const QStringList fields = QString::fromLatin1(table.readLine()).simplified().split(QLatin1Char(' '));
        if (fields.size() > 3 && fields.at(2) == remote && fields.at(3) == QLatin1String("02"))
            return true;
    }
    return false;
}
