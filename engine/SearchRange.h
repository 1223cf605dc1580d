#pragma once

#include <QString>
#include <QtGlobal>

// One entry of the networks a search probes beyond the PC's own, as a user
// writes it: a network ("10.20.30.0/24"), a span of addresses
// ("10.20.30.10-10.20.30.200") or one address. A limited broadcast never
// passes a router, so devices there are found by probing each address.
class SearchRange
{
public:
    // Larger entries would make one search run for minutes at the usual pace.
    static constexpr quint32 MaxAddresses = 65536;

    // Reads TEXT, blanks around it and its parts allowed. An entry that cannot
    // be searched is not valid, and reason() says why, in words for the user.
    static SearchRange parse(const QString &text);

    bool isValid() const { return m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    // The entry as written, without the blanks around it.
    QString text() const { return m_text; }
    // The addresses it probes, both included: a network without its own
    // address and its broadcast address (but a /31 or /32 whole).
    quint32 first() const { return m_first; }
    quint32 last() const { return m_last; }
    quint32 count() const { return isValid() ? m_last - m_first + 1 : 0; }
    bool contains(quint32 address) const { return isValid() && address >= m_first && address <= m_last; }

private:
    SearchRange() = default;
    static SearchRange invalid(const QString &text, const QString &reason);
    static QString unsearchable(quint32 first, quint32 last);

    QString m_text;
    QString m_reason;
    quint32 m_first = 0;
    quint32 m_last = 0;
};
