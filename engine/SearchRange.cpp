#include "engine/SearchRange.h"

#include "engine/DottedQuad.h"

#include <QCoreApplication>

namespace {
bool overlaps(quint32 first, quint32 last, quint32 blockFirst, quint32 blockLast)
{
    return first <= blockLast && last >= blockFirst;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("SearchRange", text);
}
} // namespace

SearchRange SearchRange::invalid(const QString &text, const QString &reason)
{
    SearchRange range;
    range.m_text = text;
    range.m_reason = reason;
    return range;
}

SearchRange SearchRange::parse(const QString &written)
{
    const QString text = written.trimmed();
    if (text.isEmpty())
        return invalid(text, tr("Empty: write a network, a span or one address."));
    const QString notAnAddress =
        tr("Not an address: write a network (10.20.30.0/24), a span (10.20.30.10-10.20.30.200) or one address.");

    quint64 probedFirst = 0;
    quint64 probedLast = 0;
    const int slash = text.indexOf(QLatin1Char('/'));
    const int dash = text.indexOf(QLatin1Char('-'));
    if (slash >= 0 && dash < 0) {
        quint32 address = 0;
        bool ok = false;
        const QString prefixText = text.mid(slash + 1).trimmed();
        const int prefix = prefixText.toInt(&ok, 10);
        if (!DottedQuad::parse(text.left(slash).trimmed(), &address) || !ok || prefixText.startsWith(QLatin1Char('+')))
            return invalid(text, notAnAddress);
        if (prefix < 0 || prefix > 32)
            return invalid(text, tr("The prefix after / must be from 0 to 32."));
        // Host bits written after the network's address are taken as the
        // whole network, as a user copying a device's address/prefix means.
        const quint64 size = quint64(1) << (32 - prefix);
        probedFirst = address & ~(size - 1);
        probedLast = probedFirst + size - 1;
        if (prefix < 31) {
            ++probedFirst;
            --probedLast;
        }
    } else if (dash >= 0 && slash < 0) {
        quint32 from = 0;
        quint32 to = 0;
        if (!DottedQuad::parse(text.left(dash).trimmed(), &from)
            || !DottedQuad::parse(text.mid(dash + 1).trimmed(), &to))
            return invalid(text, notAnAddress);
        if (to < from)
            return invalid(text, tr("The span runs backwards: its first address is after its last."));
        probedFirst = from;
        probedLast = to;
    } else {
        quint32 address = 0;
        if (dash >= 0 || !DottedQuad::parse(text, &address))
            return invalid(text, notAnAddress);
        probedFirst = probedLast = address;
    }

    // A network that lies wholly in a block no probe may go to is named by
    // that block, before its size is looked at (127.0.0.0/8 is the loopback).
    const QString reason = unsearchable(quint32(probedFirst), quint32(probedLast));
    if (!reason.isEmpty() && unsearchable(quint32(probedFirst), quint32(probedFirst)) == reason
        && unsearchable(quint32(probedLast), quint32(probedLast)) == reason)
        return invalid(text, reason);
    if (probedLast - probedFirst + 1 > MaxAddresses)
        return invalid(text, tr("More than 65,536 addresses in one entry: split it, or name a smaller network."));
    if (!reason.isEmpty())
        return invalid(text, reason);

    SearchRange range;
    range.m_text = text;
    range.m_first = quint32(probedFirst);
    range.m_last = quint32(probedLast);
    return range;
}

// Addresses no probe may go to: they would reach this PC, every host of a
// network at once, or no host at all.
QString SearchRange::unsearchable(quint32 first, quint32 last)
{
    if (overlaps(first, last, 0x00000000u, 0x00FFFFFFu))
        return tr("0.0.0.0/8 is this network, not one to search.");
    if (overlaps(first, last, 0x7F000000u, 0x7FFFFFFFu))
        return tr("Loopback addresses (127.0.0.0/8) are this PC itself.");
    if (overlaps(first, last, 0xE0000000u, 0xEFFFFFFFu))
        return tr("Multicast addresses (224.0.0.0/4) are not devices.");
    if (last == 0xFFFFFFFFu)
        return tr("255.255.255.255 is the broadcast, which every search sends already.");
    return QString();
}
