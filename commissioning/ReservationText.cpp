#include "commissioning/ReservationText.h"

#include "services/ListExport.h"

#include <QRegularExpression>

namespace {
bool isLabelCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString withoutDashesAtEnds(QString label)
{
    while (label.startsWith(QLatin1Char('-')))
        label.remove(0, 1);
    while (label.endsWith(QLatin1Char('-')))
        label.chop(1);
    return label;
}
} // namespace

QString ReservationText::hostLabel(const QString &text)
{
    // Compatibility decomposition splits "ü" into "u" and its mark, and
    // full-width letters into plain ones; the marks then go with the rest.
    const QString decomposed = ListExport::fileText(text).normalized(QString::NormalizationForm_KD);
    QString label;
    label.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (isLabelCharacter(c)) {
            label.append(c);
        } else if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining
                   || c.category() == QChar::Mark_Enclosing) {
            continue;
        } else if (!label.endsWith(QLatin1Char('-'))) {
            label.append(QLatin1Char('-'));
        }
    }
    label = withoutDashesAtEnds(label);
    // dnsmasq reads a field of digits, optionally with a unit, as a lease
    // time, and "infinite", "ignore" and "deleted" as keywords.
    static const QRegularExpression notAName(QStringLiteral("^([0-9]+[smhdw]?|infinite|ignore|deleted)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (notAName.match(label).hasMatch())
        label.prepend(QLatin1String("host-"));
    return withoutDashesAtEnds(label.left(MaxLabel));
}

QString ReservationText::freeText(const QString &text)
{
    QString line = ListExport::fileText(text);
    for (QChar &c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || c == QChar(QChar::ReplacementCharacter))
            c = QLatin1Char(' ');
    }
    line = line.simplified();
    static const QString leading = QStringLiteral("#-=+@ ");
    int first = 0;
    while (first < line.size() && leading.contains(line.at(first)))
        ++first;
    line = line.mid(first).left(MaxFreeText);
    // A cut may split a pair of UTF-16 halves.
    if (!line.isEmpty() && line.at(line.size() - 1).isHighSurrogate())
        line.chop(1);
    return line.trimmed();
}
