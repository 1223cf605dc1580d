#include "families/ostreldevs/OstrelDevsReplyReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

using Awaiting = OstrelDevsReplyReader::Awaiting;

const QByteArray GetReply =
    R"({"jsonrpc":"2.0","result":{"inet_ipmode":0,"inet_address":"10.71.1.101","inet_netmask":"255.255.255.0","inet_gateway":"10.71.1.1"},"id":4858})";
const QByteArray SetReply = R"({"jsonrpc":"2.0","result":true,"id":8796})";
// A whole JSON text that answers nothing, and one that repeats a key with an
// object value, the kind Qt's parser leaks on.
const QByteArray Foreign = R"({"jsonrpc":"2.0","id":1,"result":true})";
const QByteArray RepeatedKeys = R"({"a":{"b":1},"a":{"b":1},"a":{"b":1}})";

// Whole foreign texts, at least SIZE bytes in all.
QByteArray foreignTexts(int size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += Foreign;
    return bytes;
}

// Blanks that make PREFIX plus TEXT exactly SIZE bytes long.
QByteArray padTo(const QByteArray &prefix, const QByteArray &text, int size)
{
    return prefix + QByteArray(size - prefix.size() - text.size(), ' ') + text;
}

} // namespace

// The reader that finds the awaited reply in what a device sends, fed with
// pieces of the byte stream directly.
class tst_OstrelDevsReplyReader final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void take_data();
    void take();
    void allowanceIsPerRequest();
    void nothingAwaitedTakesNothing();
};

void tst_OstrelDevsReplyReader::take_data()
{
    QTest::addColumn<bool>("awaitingSet");
    // Read one after the other; only the last may end the request.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("overran");
    // For a request still open: what the time-out would make of it.
    QTest::addColumn<bool>("answeredBroken");
    // "result" of a valid reply, as compact JSON.
    QTest::addColumn<QByteArray>("result");

    const int allowance = OstrelDevsReplyReader::MaxRequestBytes;
    const QByteArray getResult =
        R"({"inet_address":"10.71.1.101","inet_gateway":"10.71.1.1","inet_ipmode":0,"inet_netmask":"255.255.255.0"})";

    QTest::addRow("config.get reply") << false << QByteArrayList{GetReply} << true << true << false << false
                                      << getResult;
    QTest::addRow("config.set reply") << true << QByteArrayList{SetReply} << true << true << false << false
                                      << QByteArray("true");
    QTest::addRow("reply in three pieces")
        << false << QByteArrayList{GetReply.left(5), GetReply.mid(5, 50), GetReply.mid(55)} << true << true << false
        << false << getResult;

    // A reply that repeats a key is invalid, whatever its value and depth.
    QTest::addRow("reply repeating a key in its result")
        << false << QByteArrayList{R"({"result":{"inet_address":"10.0.0.1","inet_address":"10.0.0.2"},"id":4858})"}
        << true << false << false << false << QByteArray();
    QTest::addRow("reply repeating its result object")
        << false << QByteArrayList{R"({"result":{},"result":{"inet_ipmode":1},"id":4858})"} << true << false << false
        << false << QByteArray();
    QTest::addRow("reply repeating its id") << true << QByteArrayList{R"({"id":8796,"result":true,"id":8796})"} << true
                                            << false << false << false << QByteArray();
    QTest::addRow("reply repeating a key through an escape")
        << true << QByteArrayList{R"({"result":false,"r\u0065sult":true,"id":8796})"} << true << false << false << false
        << QByteArray();
    QTest::addRow("reply nested too deep")
        << true << QByteArrayList{R"({"id":8796,"result":true,"x":)" + QByteArray(40, '[') + QByteArray(40, ']') + '}'}
        << true << false << false << false << QByteArray();

    // Texts that answer nothing are judged by the scan alone: JSON is no
    // answer, anything else a broken one.
    QTest::addRow("foreign text") << false << QByteArrayList{Foreign} << false << false << false << false
                                  << QByteArray();
    QTest::addRow("foreign text repeating a key")
        << false << QByteArrayList{RepeatedKeys} << false << false << false << true << QByteArray();
    QTest::addRow("foreign text repeating a key deep down")
        << false << QByteArrayList{R"([{"a":{"b":[{"c":1,"c":1}]}}])"} << false << false << false << true
        << QByteArray();
    QTest::addRow("foreign text with a number Qt refuses")
        << false << QByteArrayList{"[1e400]"} << false << false << false << true << QByteArray();
    QTest::addRow("junk") << false << QByteArrayList{"HTTP/1.0 400 Bad Request\r\n\r\n"} << false << false << false
                          << true << QByteArray();
    QTest::addRow("texts repeating keys, then the reply")
        << false << QByteArrayList{RepeatedKeys + RepeatedKeys, GetReply} << true << true << false << false
        << getResult;
    QTest::addRow("brackets and a repeated key inside a string, then the reply")
        << true << QByteArrayList{R"({"note":"{\"a\":1,\"a\":2}]}"})", SetReply} << true << true << false << false
        << QByteArray("true");

    // One request reads MaxRequestBytes in all.
    QTest::addRow("reply ending at the allowance")
        << false << QByteArrayList{padTo(foreignTexts(allowance - GetReply.size() - 200), GetReply, allowance)} << true
        << true << false << false << getResult;
    QTest::addRow("reply one byte past the allowance")
        << false << QByteArrayList{padTo(foreignTexts(allowance - GetReply.size() - 200), GetReply, allowance + 1)}
        << true << false << false << false << QByteArray();
    QTest::addRow("reply after the allowance")
        << false << QByteArrayList{padTo(foreignTexts(allowance - 100), QByteArray(), allowance), GetReply} << true
        << false << true << false << QByteArray();
    QTest::addRow("foreign texts past the allowance, in one read")
        << true << QByteArrayList{foreignTexts(allowance + 1)} << true << false << true << false << QByteArray();
    QTest::addRow("junk past the allowance, in pieces")
        << true << QByteArrayList{QByteArray(3000, 'x'), QByteArray(3000, 'x'), QByteArray(3000, 'x')} << true << false
        << true << false << QByteArray();
    QTest::addRow("text repeating keys past the allowance")
        << false << QByteArrayList{"{" + QByteArray(R"("a":{"b":1},)").repeated(allowance / 12 + 1) + R"("a":1})"}
        << true << false << true << false << QByteArray();
    QTest::addRow("reply that never closes")
        << true << QByteArrayList{R"({"id":8796,"result":")", QByteArray(allowance, 'A')} << true << false << false
        << false << QByteArray();
}

void tst_OstrelDevsReplyReader::take()
{
    QFETCH(bool, awaitingSet);
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, complete);
    QFETCH(bool, valid);
    QFETCH(bool, overran);
    QFETCH(bool, answeredBroken);
    QFETCH(QByteArray, result);

    OstrelDevsReplyReader reader;
    const Awaiting awaiting = awaitingSet ? Awaiting::Set : Awaiting::Get;
    reader.expect(awaiting);
    OstrelDevsReplyReader::Reply reply;
    for (int i = 0; i < pieces.size(); ++i) {
        reply = reader.take(pieces.at(i));
        if (i + 1 < pieces.size())
            QVERIFY2(!reply.complete, qPrintable(QStringLiteral("ended by piece %1").arg(i)));
    }

    QCOMPARE(reply.complete, complete);
    QCOMPARE(reply.valid, valid);
    QCOMPARE(reply.overran, overran);
    QCOMPARE(reader.awaiting(), complete ? Awaiting::Nothing : awaiting);
    if (!complete)
        QCOMPARE(reader.answeredBroken(), answeredBroken);
    if (valid) {
        const QJsonArray wrapped{reply.object.value(QLatin1String("result"))};
        QCOMPARE(QJsonDocument(wrapped).toJson(QJsonDocument::Compact), '[' + result + ']');
    } else {
        QVERIFY(reply.object.isEmpty());
    }
}

void tst_OstrelDevsReplyReader::allowanceIsPerRequest()
{
    OstrelDevsReplyReader reader;
    const QByteArray most = foreignTexts(OstrelDevsReplyReader::MaxRequestBytes - Foreign.size());
    QVERIFY(most.size() <= OstrelDevsReplyReader::MaxRequestBytes);
    reader.expect(Awaiting::Get);
    QVERIFY(!reader.take(most).complete);
    // A new request starts with its own allowance.
    reader.expect(Awaiting::Get);
    QVERIFY(!reader.take(most).complete);
    const OstrelDevsReplyReader::Reply reply = reader.take(GetReply);
    QVERIFY(reply.complete);
    QVERIFY(reply.overran);
}

void tst_OstrelDevsReplyReader::nothingAwaitedTakesNothing()
{
    OstrelDevsReplyReader reader;
    reader.expect(Awaiting::Get);
    QVERIFY(reader.take(GetReply).valid);
    // The reply ended the request: more bytes, even a whole reply or more
    // than a request may read, belong to no request.
    QVERIFY(!reader.take(GetReply).complete);
    QVERIFY(!reader.take(foreignTexts(2 * OstrelDevsReplyReader::MaxRequestBytes)).complete);
    QVERIFY(!reader.answeredBroken());
}

QTEST_GUILESS_MAIN(tst_OstrelDevsReplyReader)
#include "tst_ostreldevsreplyreader.moc"
