/*
 * Checks that LogText::quoted writes a text just as QDebug would, and that LogText::debug reaches
 * the installed message handler and follows the default category's filter. The expected quoting is
 * produced by QDebug at run time, so it matches the Qt in use. The two handler tests share one
 * list, which they clear before they start.
 */
#include "engine/LogText.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QTest>

// The reply lines are built by hand for speed; what they must equal is the
// line QDebug makes of the same items, whatever a device sends as its name.
class tst_LogText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quotedAsQDebugQuotes_data();
    void quotedAsQDebugQuotes();
    void debugReachesTheHandler();
    void debugHonoursTheDefaultCategory();
};

namespace {
QStringList handled;

// A message handler is a plain function and can't capture anything, so it fills a list outside the
// class. Other message types are ignored, so a stray warning doesn't disturb the comparison.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        handled.append(message);
}

// Takes raw UTF-16 units, so a text can hold a zero or half a surrogate pair, which a C string or
// a UTF-8 conversion wouldn't carry through.
QString fromUtf16(std::initializer_list<ushort> units)
{
    QString text;
    for (const ushort unit : units)
        text.append(QChar(unit));
    return text;
}
} // namespace

void tst_LogText::quotedAsQDebugQuotes_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "Bench-7 L-123 1.00";
    QTest::newRow("empty") << "";
    QTest::newRow("null") << QString();
    QTest::newRow("quote") << "say \"hi\"";
    QTest::newRow("backslash") << "C:\\dev";
    QTest::newRow("line breaks and tab") << "a\nb\rc\td";
    QTest::newRow("control bytes") << fromUtf16({'x', 0x01, 0x1f, 0x7f, 'y'});
    QTest::newRow("zero inside") << fromUtf16({'a', 0, 'b'});
    // A hex escape has no fixed length, so the digits after it could be read as part of it unless
    // the quoting separates them.
    QTest::newRow("hex digit after an escape") << fromUtf16({0x01, 'a', 'F', '0'});
    QTest::newRow("accented") << QString::fromUtf8("Caf\xc3\xa9 \xc3\x85rhus");
    QTest::newRow("chinese") << QString::fromUtf8("\xe8\xae\xbe\xe5\xa4\x87");
    QTest::newRow("pair of surrogates") << QString::fromUtf8("\xf0\x9f\x98\x80 ok");
    QTest::newRow("lone high surrogate") << fromUtf16({'a', 0xd83d, 'b'});
    QTest::newRow("lone low surrogate") << fromUtf16({0xde00});
    QTest::newRow("replacement character") << QString::fromUtf8("\xff\xfe");
    QTest::newRow("non-breaking space") << fromUtf16({'a', 0xa0, 'b'});
    QTest::newRow("bidi override") << fromUtf16({0x202e, 'a', 'b'});
}

void tst_LogText::quotedAsQDebugQuotes()
{
    QFETCH(QString, value);
    QString expected;
    // nospace() keeps QDebug from adding a space after the value. The temporary writes its text
    // out by the end of the statement.
    QDebug(&expected).nospace() << value;
    QCOMPARE(LogText::quoted(value), expected);

    // In a whole line, between the texts QDebug puts its spaces around.
    QString line;
    // QDebug quotes a QString but not a C string, and ends with a space: x gives Found "x" | IP:
    // "x" plus one space, which chop removes.
    QDebug(&line) << "Found" << value << "| IP:" << value;
    line.chop(1);
    QCOMPARE(QStringLiteral("Found ") + LogText::quoted(value) + QStringLiteral(" | IP: ") + LogText::quoted(value),
             line);
}

void tst_LogText::debugReachesTheHandler()
{
    handled.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // The percent sign shows that the text isn't used as a format string.
    LogText::debug(QStringLiteral("Found \"x\" | 50%"));
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once.
    qInstallMessageHandler(previous);
    QCOMPARE(handled, QStringList{QStringLiteral("Found \"x\" | 50%")});
}

void tst_LogText::debugHonoursTheDefaultCategory()
{
    handled.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    LogText::debug(QStringLiteral("hidden"));
    // Takes the rule back, so the second message must pass and later tests aren't affected.
    QLoggingCategory::setFilterRules(QString());
    LogText::debug(QStringLiteral("shown"));
    qInstallMessageHandler(previous);
    QCOMPARE(handled, QStringList{QStringLiteral("shown")});
}

QTEST_GUILESS_MAIN(tst_LogText)
#include "tst_logtext.moc"
