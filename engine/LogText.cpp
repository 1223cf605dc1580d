#include "engine/LogText.h"

#include <QDebug>
#include <QLoggingCategory>

namespace {
// Texts QDebug copies as they are between its quotes.
bool isPlain(const QString &value)
{
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\')
            return false;
    }
    return true;
}
} // namespace

QString LogText::quoted(const QString &value)
{
    if (!isPlain(value)) {
        // Names come from the network: anything else takes QDebug's own
        // escaping, so that a line can never differ from what it writes.
        QString escaped;
        QDebug(&escaped).nospace() << value;
        return escaped;
    }
    QString text;
    text.reserve(value.size() + 2);
    text += QLatin1Char('"');
    text += value;
    text += QLatin1Char('"');
    return text;
}

void LogText::debug(const QString &line)
{
    // What qDebug() hands over when its stream ends, without the stream.
    // The default category is asked first, as for qDebug().
    const QLoggingCategory *category = QLoggingCategory::defaultCategory();
    if (category && !category->isDebugEnabled())
        return;
    const QMessageLogContext context(nullptr, 0, nullptr, "default");
    qt_message_output(QtDebugMsg, context, line);
}
