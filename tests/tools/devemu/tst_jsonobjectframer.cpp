/*
 * Feeds JsonObjectFramer bytes as a TCP stream might deliver them and checks that whole JSON
 * objects come out. Input goes in through append(), and next() is then called until it returns
 * false, which means either that more bytes are needed or that the input was refused; failed()
 * tells the two apart.
 */
#include "tools/devemu/JsonObjectFramer.h"

#include <QtTest>

class TestJsonObjectFramer final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutsObjects_data();
    void cutsObjects();
    void refusesWhatIsNoObject();
};

void TestJsonObjectFramer::cutsObjects_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("objects");

    const QByteArray get =
        "{\"jsonrpc\": \"2.0\", \"method\": \"config.get\", \"params\": [\"inet_ipmode\"], \"id\": 4858}";
    const QByteArray reboot = "{\"jsonrpc\": \"2.0\", \"method\": \"reboot\", \"params\": null, \"id\": 1257}";
    QTest::newRow("whole") << QList<QByteArray>{get} << QList<QByteArray>{get};
    // The first 50 bytes end inside the key "params", before its closing quote, so the framer must
    // still know in the second read that it is within a string.
    QTest::newRow("split in the params") << QList<QByteArray>{get.left(50), get.mid(50)} << QList<QByteArray>{get};
    QTest::newRow("one byte per read") << [&] {
        QList<QByteArray> bytes;
        for (const char c : get)
            bytes.append(QByteArray(1, c));
        return bytes;
    }() << QList<QByteArray>{get};
    // The first read completes one object and leaves five bytes of the next, which must be kept
    // for the second read.
    QTest::newRow("back to back with blanks")
        << QList<QByteArray>{" \r\n" + get + "\n" + reboot.left(5), reboot.mid(5)} << QList<QByteArray>{get, reboot};
    // Braces within a string do not count, the escaped quote does not end the string, and the
    // inner {} does not end the object.
    const QByteArray braces = "{\"a\": \"}{\\\"}\", \"b\": [{}]}";
    QTest::newRow("braces and quotes in strings") << QList<QByteArray>{braces} << QList<QByteArray>{braces};
    QTest::newRow("incomplete") << QList<QByteArray>{get.chopped(1)} << QList<QByteArray>{};
}

void TestJsonObjectFramer::cutsObjects()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, objects);

    JsonObjectFramer framer;
    QList<QByteArray> taken;
    for (const QByteArray &read : reads) {
        framer.append(read);
        QByteArray object;
        // Drained after each append, since one read can complete several objects.
        while (framer.next(object))
            taken.append(object);
    }
    QCOMPARE(taken, objects);
    QVERIFY(!framer.failed());
}

void TestJsonObjectFramer::refusesWhatIsNoObject()
{
    JsonObjectFramer framer;
    framer.append("GET / HTTP/1.0\r\n");
    QByteArray object;
    QVERIFY(!framer.next(object));
    QVERIFY(framer.failed());

    JsonObjectFramer endless;
    // An object that stays open is refused once it grows too long, so a peer cannot make the
    // buffer grow without end; these 70007 bytes are past the limit.
    endless.append("{\"a\": \"" + QByteArray(70000, 'x'));
    QVERIFY(!endless.next(object));
    QVERIFY(endless.failed());
}

QTEST_GUILESS_MAIN(TestJsonObjectFramer)
#include "tst_jsonobjectframer.moc"
