/*
 * Scripted events are replayed against a fresh TorvaneConfirmations for each row, to check which
 * confirmations are shown and which commands count as unconfirmed. Times are passed in as plain
 * numbers, so 40 seconds of script run without waiting. Each 's' step stores the id returned by
 * commandSent, and a later 'u' step looks that id up by its position, so steps must stand in the
 * order they happen.
 */
#include "families/torvane/TorvaneConfirmations.h"

#include <QtTest>

namespace {
// One event at a time: a command sent ('s'), a confirmation ('c') with
// whether it is shown, or the check 5 s after the Nth command ('u', serial
// holds N counted from 0) with whether it is reported as unconfirmed.
struct Step
{
    // For a 'u' step this appears only in the failure text, because isUnconfirmed takes just the
    // id; the step's place in the script decides the result.
    qint64 atMs;
    char what;
    QString serial;
    // Not read for 's' steps, where false is a filler.
    bool expected;
};
using Script = QList<Step>;
} // namespace
// Test data columns need a type known to Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class tst_TorvaneConfirmations final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void script_data();
    void script();
};

void tst_TorvaneConfirmations::script_data()
{
    QTest::addColumn<Script>("steps");

    QTest::newRow("confirmed once") << Script{{0, 's', "A", false}, {300, 'c', "A", true}, {5000, 'u', "0", false}};
    // The first confirmation uses up the command, so the repeats at 11 and 12 ms are not shown.
    QTest::newRow("confirmed by each PC address")
        << Script{{0, 's', "A", false}, {10, 'c', "A", true}, {11, 'c', "A", false}, {12, 'c', "A", false}};
    QTest::newRow("unsolicited") << Script{{0, 'c', "A", false}, {10, 'c', "A", false}};
    // Confirmations with a different or empty serial leave A's command open, so it is still
    // unconfirmed at 5000.
    QTest::newRow("another device's serial")
        << Script{{0, 's', "A", false}, {10, 'c', "B", false}, {20, 'c', "", false}, {5000, 'u', "0", true}};
    QTest::newRow("serial compared exactly")
        << Script{{0, 's', "A", false}, {10, 'c', "A ", false}, {20, 'c', "a", false}, {30, 'c', "A", true}};
    QTest::newRow("never confirmed") << Script{{0, 's', "A", false}, {5000, 'u', "0", true}};
    // Being reported as unconfirmed doesn't close a command: a confirmation at 29000 is still
    // shown, while the next row refuses one at 30001.
    QTest::newRow("confirmed late, within half a minute")
        << Script{{0, 's', "A", false}, {5000, 'u', "0", true}, {29000, 'c', "A", true}};
    QTest::newRow("confirmed after half a minute")
        << Script{{0, 's', "A", false}, {5000, 'u', "0", true}, {30001, 'c', "A", false}};
    QTest::newRow("two devices") << Script{{0, 's', "A", false}, {1, 's', "B", false},    {10, 'c', "B", true},
                                           {20, 'c', "A", true}, {5000, 'u', "0", false}, {5001, 'u', "1", false}};
    QTest::newRow("a second command for one device")
        << Script{{0, 's', "A", false},  {100, 'c', "A", true},   {200, 's', "A", false},
                  {300, 'c', "A", true}, {5000, 'u', "0", false}, {5200, 'u', "1", false}};
    // The newer command's deadline is the one that counts.
    QTest::newRow("replaced before its deadline")
        << Script{{0, 's', "A", false}, {1000, 's', "A", false}, {5000, 'u', "0", false}, {6000, 'u', "1", true}};
    // The new command opens its own window at 41000, so a confirmation 100 ms later is shown
    // despite the expired one.
    QTest::newRow("a later command after an old one expired")
        << Script{{0, 's', "A", false}, {40000, 'c', "A", false}, {41000, 's', "A", false}, {41100, 'c', "A", true}};
}

void tst_TorvaneConfirmations::script()
{
    QFETCH(Script, steps);
    TorvaneConfirmations confirmations;
    QList<quint64> sent;
    for (const Step &step : steps) {
        // Rows hold several steps, so this text tells which one failed. It is a named variable
        // because constData points into it.
        const QByteArray where = QByteArray::number(step.atMs) + " ms, " + step.what + ' ' + step.serial.toUtf8();
        switch (step.what) {
        case 's':
            sent << confirmations.commandSent(step.serial, step.atMs);
            break;
        case 'c':
            QVERIFY2(confirmations.confirm(step.serial, step.atMs) == step.expected, where.constData());
            break;
        case 'u':
            // The serial is an index here: "1" picks the id from the second 's' step, which must
            // already have run.
            QVERIFY2(confirmations.isUnconfirmed(sent.at(step.serial.toInt())) == step.expected, where.constData());
            break;
        }
    }
}

QTEST_GUILESS_MAIN(tst_TorvaneConfirmations)
#include "tst_torvaneconfirmations.moc"
