/*
 * Checks, from tables of rows, how binary values from the wire are written as text. IPv4 addresses
 * are tested in both directions between a 32-bit number and dotted text, and MAC addresses from a
 * slice of a payload to hex pairs, including slices that run over the end.
 */
#include "engine/DottedQuad.h"
#include "engine/WireText.h"

#include <QTest>

class tst_WireText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addressWrittenOut_data();
    void addressWrittenOut();
    void macAddressWrittenOut_data();
    void macAddressWrittenOut();
};

void tst_WireText::addressWrittenOut_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0x00000000u << "0.0.0.0";
    QTest::newRow("all ones") << 0xFFFFFFFFu << "255.255.255.255";
    // The highest byte comes first: 01, 0A, 64 and C8 give 1, 10, 100 and 200, without leading
    // zeros.
    QTest::newRow("one, two and three digits") << 0x010A64C8u << "1.10.100.200";
    QTest::newRow("zeros inside") << 0x0A00000Au << "10.0.0.10";
    QTest::newRow("private") << 0xC0A84701u << "192.168.71.1";
}

void tst_WireText::addressWrittenOut()
{
    QFETCH(quint32, value);
    QFETCH(QString, text);
    QCOMPARE(DottedQuad::format(value), text);
    quint32 parsed = 0;
    // Parsing the text back must give the same number, so format and parse can't disagree on byte
    // order.
    QVERIFY(DottedQuad::parse(text, &parsed));
    QCOMPARE(parsed, value);
}

void tst_WireText::macAddressWrittenOut_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");

    QTest::newRow("six bytes") << QByteArray::fromHex("00ff0aabcd19") << 0 << 6 << "00-FF-0A-AB-CD-19";
    // Skips 11 and 22, then takes three bytes.
    QTest::newRow("inside a reply") << QByteArray::fromHex("1122334455667788") << 2 << 3 << "33-44-55";
    QTest::newRow("one byte") << QByteArray::fromHex("7e") << 0 << 1 << "7E";
    // Six bytes are asked for but two are left after the offset: just those are written, with no
    // trailing dash.
    QTest::newRow("cut short by the end") << QByteArray::fromHex("aabbcc") << 1 << 6 << "BB-CC";
    QTest::newRow("past the end") << QByteArray::fromHex("aabbcc") << 3 << 6 << "";
    QTest::newRow("none") << QByteArray() << 0 << 6 << "";
}

void tst_WireText::macAddressWrittenOut()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(QString, text);
    QCOMPARE(WireText::macAddress(payload, offset, size), text);
}

QTEST_GUILESS_MAIN(tst_WireText)
#include "tst_wiretext.moc"
