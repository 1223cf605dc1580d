/*
 * Asks RouteLookup which source address goes with a destination and compares it with the lab's
 * addresses, row by row, after initTestCase() has called NetLab::require().
 */
#include "engine/RouteLookup.h"

#include "NetLab.h"

#include <QTest>

// The routing table of the lab's PC namespace: its own networks on lanA
// and lanB, no default route.
class tst_RouteLookup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void source_data();
    void source();
};

void tst_RouteLookup::initTestCase()
{
    NetLab::require();
}

void tst_RouteLookup::source_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("source");

    QTest::newRow("first network of lanA") << "10.71.1.100" << NetLab::lanA1;
    QTest::newRow("second network of lanA") << "10.71.2.100" << NetLab::lanA2;
    QTest::newRow("lanB") << NetLab::deviceB << NetLab::lanB;
    QTest::newRow("no route") << "10.99.0.1"
                              << "";
    QTest::newRow("down adapter") << "10.71.9.100"
                                  << "";
}

void tst_RouteLookup::source()
{
    QFETCH(QString, destination);
    QFETCH(QString, source);
    const QHostAddress found = RouteLookup::sourceFor(QHostAddress(destination));
    // A null address means that no source was found. It becomes an empty string here, which is
    // what the rows for no route and for the down adapter expect.
    QCOMPARE(found.isNull() ? QString() : found.toString(), source);
}

QTEST_GUILESS_MAIN(tst_RouteLookup)

#include "tst_routelookup.moc"
