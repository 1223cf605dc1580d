#pragma once

#include <QString>

// A device's texts made safe for a DHCP server's configuration. Device texts
// come from the network: a name may hold quotes, braces, semicolons, line
// ends or anything else that would end a field or a statement and write one
// of its own. Nothing a device sent reaches a file raw.
class ReservationText
{
public:
    // A host name label (RFC 952 and RFC 1123): letters, digits and '-'
    // only, no '-' at either end, at most 63 characters. Accented letters
    // lose their accents, anything else becomes '-'; empty when nothing
    // usable is left. A label a DHCP server could take for a lease time
    // ("45m", "infinite") or a keyword ("ignore") is led by "host-".
    static QString hostLabel(const QString &text);
    // One line of free text: without the zero padding of fixed fields,
    // control and format characters (line ends, escape, bidi marks) as
    // blanks, runs of blanks as one, no leading character that starts a
    // comment, an option or a spreadsheet formula ('#', '-', '=', '+', '@'),
    // at most MaxFreeText characters.
    static QString freeText(const QString &text);

    // NetBox's longest description; the other formats take it too.
    static constexpr int MaxFreeText = 200;
    static constexpr int MaxLabel = 63;
};
