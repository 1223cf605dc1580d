/*
 * Checks the marks and texts that AddressHints gives the address cells of a ResultModel: an
 * address outside the PC's networks, a device found behind a router, and two devices on one
 * address. Records are made by record(), put through the model and the hints by listed(), and read
 * back as a Row, which asks the model anew at each read and so sees marks that change later. The
 * hints have to be reset with the PC's networks before rows are added, and reset again when the
 * model is cleared or exchanged. The static functions of AddressHints are checked directly as
 * well, against the same three networks.
 */
#include "ui/AddressHints.h"
#include "model/BaseDeviceInfo.h"
#include "model/DeviceTypes.h"

#include <QIcon>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
// Fields not given here keep the defaults of BaseDeviceInfo. The three texts after the address are
// all QString, so a swap compiles unnoticed: the order is name, serial number, MAC, and a nameless
// device with a serial needs an explicit QString() in between.
BaseDeviceInfo record(int type, const QString &ip, const QString &name = QString(), const QString &serial = QString(),
                      const QString &mac = QString())
{
    BaseDeviceInfo info;
    info.deviceType = type;
    info.ipAddress = ip;
    info.name = name;
    info.serialNumber = serial;
    info.macAddress = mac;
    return info;
}

// Three /24 networks on two adapters, with lanA listed twice so that an adapter's second address
// is covered too. The tests of the wording expect the networks in exactly this order, so a change
// here changes those texts.
QList<LocalNetworks::Network> labNetworks()
{
    return {{QStringLiteral("lanA"), QHostAddress(QStringLiteral("10.71.1.1")), 24},
            {QStringLiteral("lanA"), QHostAddress(QStringLiteral("10.71.2.1")), 24},
            {QStringLiteral("lanB"), QHostAddress(QStringLiteral("192.168.71.1")), 24}};
}

// A row of the list, as the view reads its address cell.
struct Row
{
    // Not owned: the model has to outlive the Row. A default-made Row has no model, and index()
    // would then go through a null pointer.
    const ResultModel *model = nullptr;
    // The model's id for the row, not its position. The position is looked up at each read, so a
    // Row kept by a test still finds its record after further rows are listed.
    int id = -1;

    QModelIndex index(int column = 0) const { return model->index(model->rowOf(id), column); }
    QIcon icon() const { return qvariant_cast<QIcon>(index().data(Qt::DecorationRole)); }
    QString toolTip() const { return index().data(Qt::ToolTipRole).toString(); }
    QString text() const { return index().data(Qt::DisplayRole).toString(); }
};

// A row as the window lists it: marked for RECORD while it waits, then listed.
Row listed(ResultModel &model, AddressHints &hints, const BaseDeviceInfo &record)
{
    // The id ties the two objects together: the model gives it out, and the hints need it to mark
    // this row, so the record goes into the model first.
    const int id = model.add(record);
    hints.add(&model, id, record);
    model.listWaiting();
    return Row{&model, id};
}

// The plain wording of the hints. Tests of the exact text read this role, because the tooltip
// carries the same words with markup characters escaped.
QString description(const Row &row)
{
    return row.index().data(Qt::AccessibleDescriptionRole).toString();
}
} // namespace

// Tests that list rows make their own model and hints, so no mark or remembered address passes
// from one test to the next and they can run alone or in any order.
class tst_AddressHints final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a function with its data by name: outside_data() fills the table, then
    // outside() runs once for each row of it. Renaming one of the pair without the other leaves
    // the test without its rows.
    void outside_data();
    void outside();
    void outsideReadsAddressesAsTheParserDoes_data();
    void outsideReadsAddressesAsTheParserDoes();
    void outsideTextSaysWhatAndWhy();
    void outsideAndConflictTogether();
    void foundThroughARouter_data();
    void foundThroughARouter();
    void routedMarkSharedByItsRange();
    void identity_data();
    void identity();
    void conflictMarksBothRows();
    void repeatsAreNoConflict();
    void thirdDeviceNamedOnEveryRow();
    void manyDevicesOnOneAddress();
    void markedRowKeepsItsText();
    void tooltipShowsMarkupAsText();
    void resetForgetsRows();
};

void tst_AddressHints::outside_data()
{
    // The names and types of the columns have to match the QFETCH lines of the test, which are
    // looked up at run time and not by the compiler.
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("marked");

    QTest::newRow("first network") << "10.71.1.100" << false;
    QTest::newRow("second address of an adapter") << "10.71.2.77" << false;
    QTest::newRow("other adapter") << "192.168.71.104" << false;
    QTest::newRow("network address itself") << "10.71.1.0" << false;
    QTest::newRow("broadcast address of the network") << "10.71.1.255" << false;
    // The third number decides in a /24: 3 is neither the 1 nor the 2 of lanA's networks, so this
    // address is outside.
    QTest::newRow("next network") << "10.71.3.5" << true;
    QTest::newRow("factory default") << "192.168.0.10" << true;
    QTest::newRow("link-local") << "169.254.12.7" << true;
    // Text that is no IPv4 address, including an empty one and IPv6, gets no mark: there is
    // nothing to compare with the IPv4 networks.
    QTest::newRow("not an address") << "Rack" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("IPv6") << "fd00:71::100" << false;
}

void tst_AddressHints::outside()
{
    QFETCH(QString, ip);
    QFETCH(bool, marked);
    QCOMPARE(AddressHints::isOutside(record(Torvane, ip), labNetworks()), marked);

    // Marked through the list as well, with the one text for every such row.
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    const Row item = listed(model, hints, record(Torvane, ip, QStringLiteral("Far"), QStringLiteral("SN1")));
    QCOMPARE(!item.icon().isNull(), marked);
    QCOMPARE(description(item), marked ? AddressHints::outsideText(labNetworks()) : QString());
    // Icon, description and tooltip go together: a row has all three or none of them.
    QCOMPARE(item.toolTip().isEmpty(), !marked);

    // Without any network of its own the PC can reach no address.
    if (!ip.isEmpty() && QHostAddress(ip).protocol() == QAbstractSocket::IPv4Protocol)
        QVERIFY(AddressHints::isOutside(record(Torvane, ip), {}));
}

void tst_AddressHints::outsideReadsAddressesAsTheParserDoes_data()
{
    QTest::addColumn<QString>("ip");

    // Edge cases of dotted addresses: leading zeros, numbers above 255, too few or too many parts,
    // stray dots, signs, spaces, hexadecimal and a prefix length. Each text also names its data
    // row, so a failure shows the address concerned.
    for (const char *ip :
         {"10.71.1.100",   "10.71.3.5",    "0.0.0.0",    "255.255.255.255", "10.71.1.0",     "1.2.3.4",
          "010.71.1.100",  "10.71.01.100", "10.71.1.00", "256.1.1.1",       "10.71.1.1000",  "10.71.1",
          "10.71.1.",      ".10.71.1.1",   "10..71.1",   "1.2.3.4.5",       " 10.71.1.100",  "10.71.1.100 ",
          "0x0A.71.1.100", "10.71.1.1e",   "10.71.1.-1", "+10.71.1.100",    "10.71.1.100/24"})
        QTest::newRow(ip) << QString::fromLatin1(ip);
    // Kept out of the list above because that one is read as Latin-1. The first two characters are
    // the Arabic-Indic digits one and zero, which a test for digits by Unicode class would accept.
    QTest::newRow("digits of another script") << QString::fromUtf8("\u0661\u0660.71.1.100");
}

void tst_AddressHints::outsideReadsAddressesAsTheParserDoes()
{
    // Addresses as the families write them are read without the general
    // parser: every text must come out as that parser reads it.
    QFETCH(QString, ip);
    QHostAddress parsed;
    const bool outside = parsed.setAddress(ip) && parsed.protocol() == QAbstractSocket::IPv4Protocol
        && !LocalNetworks::contains(labNetworks(), parsed);
    QCOMPARE(AddressHints::isOutside(record(Torvane, ip), labNetworks()), outside);
}

void tst_AddressHints::outsideTextSaysWhatAndWhy()
{
    const QString text = AddressHints::outsideText(labNetworks());
    // Which networks the PC has, what cannot be reached, what still can, what to do.
    QVERIFY2(text.startsWith(QStringLiteral("This address is outside this PC's networks (10.71.1.1/24 (lanA), "
                                            "10.71.2.1/24 (lanA), 192.168.71.1/24 (lanB)).")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("web page and OstrelDevs settings cannot be reached")));
    QVERIFY(text.contains(QStringLiteral("Torvane settings can still be changed")));
    QVERIFY(text.contains(QStringLiteral("Give the device an address in one of these networks")));
    // With no networks the list in the brackets says so instead of being left empty.
    QVERIFY(AddressHints::outsideText({}).contains(QStringLiteral("(none)")));
}

void tst_AddressHints::outsideAndConflictTogether()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    const Row first = listed(model, hints, record(Torvane, "10.99.0.7", "A", "SN1"));
    const Row second = listed(model, hints, record(Torvane, "10.99.0.7", "B", "SN2"));
    for (const Row &item : {first, second}) {
        QVERIFY(description(item).startsWith(QStringLiteral("Address conflict: ")));
        // Both hints are kept: the conflict comes first, then an empty line, then the same text an
        // outside row has by itself.
        QVERIFY(description(item).endsWith(QStringLiteral("\n\n") + AddressHints::outsideText(labNetworks())));
    }
    // The conflict's mark, not the outside one.
    const Row alone = listed(model, hints, record(Torvane, "10.99.0.8", "C", "SN3"));
    QVERIFY(!alone.icon().isNull());
    // Equal cache keys mean that two icons refer to the same contents, so this tells which mark a
    // row has without comparing pixels.
    QCOMPARE(first.icon().cacheKey(), second.icon().cacheKey());
    QVERIFY(first.icon().cacheKey() != alone.icon().cacheKey());
}

void tst_AddressHints::foundThroughARouter_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("OstrelDevs") << int(OstrelDevs);
    QTest::newRow("Torvane") << int(Torvane);
    QTest::newRow("old protocol") << int(OldProtocol);
}

// A device outside the PC's networks that a search range found answered
// through a router, which passes its web page and settings too.
void tst_AddressHints::foundThroughARouter()
{
    QFETCH(int, family);
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    BaseDeviceInfo routed = record(family, "10.73.1.20", "Far", "SN7");
    // This field alone makes the difference between a routed device and one that merely has a
    // foreign address; the row further down has the same address, name and serial without it.
    routed.foundInRange = QStringLiteral("10.73.1.0/24");
    const Row item = listed(model, hints, routed);
    QVERIFY(!item.icon().isNull());
    QCOMPARE(item.text(), QStringLiteral("10.73.1.20"));
    const QString text = description(item);
    QCOMPARE(text, AddressHints::routedText(QStringLiteral("10.73.1.0/24"), labNetworks()));
    QVERIFY2(text.startsWith(QStringLiteral("Found by the search range 10.73.1.0/24: this device is behind a router, "
                                            "outside this PC's networks (10.71.1.1/24 (lanA), 10.71.2.1/24 (lanA), "
                                            "192.168.71.1/24 (lanB)).")),
             qPrintable(text));
    QVERIFY(
        text.contains(QStringLiteral("Its web page and its settings (OstrelDevs and Torvane devices) can be reached "
                                     "from here")));
    // These words belong to the outside text. Their absence shows that the routed text replaces it
    // and is not added to it.
    QVERIFY(!text.contains(QStringLiteral("cannot be reached")));
    QVERIFY(item.toolTip().contains(QStringLiteral("10.73.1.0/24")));

    // The same address answering a broadcast (a device on the PC's own
    // segment with a foreign address) keeps the mark that says it cannot be
    // reached.
    ResultModel broadcastModel;
    // The hints go over to another model here, so they are reset before its first row is added.
    // The earlier row is not read after this point.
    hints.reset(labNetworks());
    const Row local = listed(broadcastModel, hints, record(family, "10.73.1.20", "Far", "SN7"));
    QCOMPARE(description(local), AddressHints::outsideText(labNetworks()));
}

void tst_AddressHints::routedMarkSharedByItsRange()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    // Lists a nameless device as a search over the given range would report it. It adds to the
    // model and hints of this test, so the order of the calls matters to the later checks.
    const auto found = [&](const QString &ip, const QString &serial, const QString &range) {
        BaseDeviceInfo info = record(OstrelDevs, ip, QString(), serial);
        info.foundInRange = range;
        return listed(model, hints, info);
    };
    const Row first = found(QStringLiteral("10.73.1.20"), QStringLiteral("A"), QStringLiteral("10.73.1.0/24"));
    const Row second = found(QStringLiteral("10.73.1.21"), QStringLiteral("B"), QStringLiteral("10.73.1.0/24"));
    const Row other = found(QStringLiteral("10.74.0.9"), QStringLiteral("C"), QStringLiteral("10.74.0.0/16"));
    QCOMPARE(description(first), description(second));
    // One text for the range's rows, not one made for each.
    QCOMPARE(first.toolTip().constData(), second.toolTip().constData());
    QVERIFY(description(other).startsWith(QStringLiteral("Found by the search range 10.74.0.0/16:")));
    // A device inside the PC's networks is not marked, whoever found it.
    const Row inside = found(QStringLiteral("10.71.1.20"), QStringLiteral("D"), QStringLiteral("10.71.1.0/24"));
    QVERIFY(inside.icon().isNull());
    QVERIFY(inside.toolTip().isEmpty());
    // Two devices on one routed address: the conflict's mark, as ever.
    const Row twin = found(QStringLiteral("10.73.1.20"), QStringLiteral("E"), QStringLiteral("10.73.1.0/24"));
    for (const Row &row : {first, twin})
        QVERIFY2(description(row).startsWith(QStringLiteral("Address conflict: ")), qPrintable(description(row)));
    QVERIFY(first.icon().cacheKey() != second.icon().cacheKey());
}

void tst_AddressHints::identity_data()
{
    QTest::addColumn<QString>("macA");
    QTest::addColumn<QString>("serialA");
    QTest::addColumn<QString>("macB");
    QTest::addColumn<QString>("serialB");
    QTest::addColumn<bool>("same");

    // A MAC address outweighs the serial number: equal MACs are one device even with serials A and
    // B, and different MACs are two devices even with equal serials.
    QTest::newRow("same MAC, other serial") << "00-80-A3-D1-EA-01"
                                            << "A"
                                            << "00-80-A3-D1-EA-01"
                                            << "B" << true;
    QTest::newRow("MAC written another way") << "00-80-a3-d1-ea-01"
                                             << "A"
                                             << "00:80:A3:D1:EA:01"
                                             << "A" << true;
    QTest::newRow("other MAC, same serial") << "00-80-A3-D1-EA-01"
                                            << "A"
                                            << "00-80-A3-D1-EA-02"
                                            << "A" << false;
    // Without a MAC on either side the serial number decides.
    QTest::newRow("no MAC, same serial") << ""
                                         << "SN42"
                                         << ""
                                         << "SN42" << true;
    QTest::newRow("no MAC, other serial") << ""
                                          << "SN42"
                                          << ""
                                          << "SN43" << false;
    // A device known by its MAC never equals one known by its serial, even when the serials agree,
    // so these count as two devices.
    QTest::newRow("one MAC, one without") << "00-80-A3-D1-EA-01"
                                          << "SN42"
                                          << ""
                                          << "SN42" << false;
    // Spaces and tabs at the ends, separators and case are dropped: both sides come down to
    // 0080A3D1EA01.
    QTest::newRow("MAC with dots and spaces around") << " 0080.a3d1.ea01\t"
                                                     << "A"
                                                     << "00-80-A3-D1-EA-01"
                                                     << "B" << true;
    // Inner spaces are no separators: the left side keeps its space as "00 80A3" and differs from
    // "0080A3".
    QTest::newRow("space inside a MAC counts") << "00 80-A3"
                                               << "A"
                                               << "0080-A3"
                                               << "A" << false;
    // Nothing is left of this MAC once separators and spaces are gone, so it counts as missing and
    // both sides are compared by SN42.
    QTest::newRow("only separators and spaces: no MAC") << " -:. "
                                                        << "SN42"
                                                        << ""
                                                        << "SN42" << true;
    QTest::newRow("letters beyond ASCII by their capitals") << "00-80-\u00e4"
                                                            << "A"
                                                            << "00-80-\u00c4"
                                                            << "B" << true;
}

void tst_AddressHints::identity()
{
    QFETCH(QString, macA);
    QFETCH(QString, serialA);
    QFETCH(QString, macB);
    QFETCH(QString, serialB);
    QFETCH(bool, same);
    // The names differ in every case, also where one device is expected, so a name must play no
    // part in the identity.
    const BaseDeviceInfo a = record(OldProtocol, "10.71.1.5", "A", serialA, macA);
    const BaseDeviceInfo b = record(OldProtocol, "10.71.1.5", "B", serialB, macB);
    QCOMPARE(AddressHints::identity(a) == AddressHints::identity(b), same);

    // The same answer in the list: two devices are both marked, one device never.
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    const Row first = listed(model, hints, a);
    const Row second = listed(model, hints, b);
    QCOMPARE(first.icon().isNull(), same);
    QCOMPARE(second.icon().isNull(), same);
}

void tst_AddressHints::conflictMarksBothRows()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    const BaseDeviceInfo torvane = record(Torvane, "10.71.1.120", "Rack 12", "SN42");
    const BaseDeviceInfo old = record(OldProtocol, "10.71.1.120", "Stage-Left", "OP-1", "00-80-A3-D1-EA-01");
    const BaseDeviceInfo elsewhere = record(OldProtocol, "10.71.1.121", "Other", "OP-2", "00-80-A3-D1-EA-02");

    const Row first = listed(model, hints, torvane);
    QVERIFY(first.icon().isNull());
    QVERIFY(first.toolTip().isEmpty());
    const Row third = listed(model, hints, elsewhere);
    // Made after the first two rows and before the conflicting one, so it records just the changes
    // which that third listing brings.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const Row second = listed(model, hints, old);
    // The list learns that the row already there changed, so that it shows
    // the mark at once.
    const QModelIndex firstIndex = first.index();
    // The first argument of dataChanged is the top left cell of the change, so the signal has to
    // start exactly at the earlier row's address cell.
    QVERIFY(std::any_of(changed.cbegin(), changed.cend(), [firstIndex](const QList<QVariant> &arguments) {
        return arguments.at(0).toModelIndex() == firstIndex;
    }));

    QVERIFY(!first.icon().isNull());
    QVERIFY(!second.icon().isNull());
    QVERIFY(third.icon().isNull());
    QCOMPARE(description(first),
             QStringLiteral("Address conflict: Old protocol \"Stage-Left\" (serial number OP-1, MAC address "
                            "00-80-A3-D1-EA-01) also answers from 10.71.1.120.\nTwo devices on one address cannot "
                            "both be reached; give one of them another address."));
    // The other direction names the first device. It has no MAC address, and the text leaves that
    // part out instead of showing it empty.
    QVERIFY(description(second).startsWith(
        QStringLiteral("Address conflict: Torvane \"Rack 12\" (serial number SN42) also answers from 10.71.1.120.")));
    QVERIFY(!first.toolTip().isEmpty());
}

void tst_AddressHints::repeatsAreNoConflict()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    // The same record is listed three times, as when a device's reply arrives more than once:
    // three rows but one identity, and so no conflict.
    const BaseDeviceInfo device = record(NewProtocol, "10.71.1.102", "Mixer", "NP1", "00-1A-2B-3C-4D-01");
    for (int i = 0; i < 3; ++i) {
        const Row item = listed(model, hints, device);
        QVERIFY(item.icon().isNull());
        QVERIFY(item.toolTip().isEmpty());
    }
}

void tst_AddressHints::thirdDeviceNamedOnEveryRow()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    QList<Row> items;
    // Four rows but three devices, since T1 comes twice. The repeat arrives before T3, so T3 has
    // to update both rows of T1.
    for (const QString &serial :
         {QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T1"), QStringLiteral("T3")}) {
        const Row item = listed(model, hints, record(Torvane, "10.71.1.130", QString(), serial));
        items.append(item);
    }
    // The repeat of T1 is told of both others, as the first row of T1 is.
    for (int i : {0, 2}) {
        QVERIFY2(description(items.at(i)).contains(QStringLiteral("serial number T2")), qPrintable(QString::number(i)));
        QVERIFY(description(items.at(i)).contains(QStringLiteral("serial number T3")));
        // A device is not told of itself, not even through its other row.
        QVERIFY(!description(items.at(i)).contains(QStringLiteral("serial number T1")));
    }
    // T1 is named once although it has two rows: the text lists devices, not rows.
    QVERIFY(
        description(items.at(3)).contains(QStringLiteral("Torvane (serial number T1) and Torvane (serial number T2)")));
}

// A flood of devices from one address: three are named, the rest counted.
void tst_AddressHints::manyDevicesOnOneAddress()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    QList<Row> items;
    for (int i = 1; i <= 50; ++i) {
        const Row item = listed(model, hints, record(Torvane, "10.71.1.140", QString(), QStringLiteral("D%1").arg(i)));
        items.append(item);
    }
    const QString last = description(items.last());
    // The names are in text order, not in the order heard: D1, D10 and D11 sort before D2. Beyond
    // these three the text just says that there are more.
    QVERIFY2(last.startsWith(QStringLiteral("Address conflict: Torvane (serial number D1) and Torvane (serial number "
                                            "D10) and Torvane (serial number D11) and more devices also "
                                            "answers from 10.71.1.140.")),
             qPrintable(last));
    // The first device heard of the next three, then of no more.
    QVERIFY(description(items.first()).contains(QStringLiteral("serial number D4)")));
    // The first row, D1, named D2, D3 and D4 as they came and was then left as it was, so a long
    // flood does not rewrite the earlier rows again and again. The closing bracket in the check
    // above keeps D40 from passing for D4.
    QVERIFY(!description(items.first()).contains(QStringLiteral("more devices")));
    // Past the named ones, rows share one text rather than each making its own.
    QCOMPARE(description(items.at(30)), last);
    QCOMPARE(items.at(30).toolTip(), items.last().toolTip());
    // qAsConst keeps the loop from detaching, and so copying, the shared list.
    for (const Row &item : qAsConst(items))
        QVERIFY(!item.icon().isNull());
}

void tst_AddressHints::markedRowKeepsItsText()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    const Row item = listed(model, hints, record(Torvane, "10.99.0.7", "Far", "SN9"));
    QVERIFY(!item.icon().isNull());
    // The mark lives in the icon and the hint texts; the cell's own text stays the bare address.
    QCOMPARE(item.text(), QStringLiteral("10.99.0.7"));
    QVERIFY(description(item).startsWith(QStringLiteral("This address is outside this PC's networks")));
}

void tst_AddressHints::tooltipShowsMarkupAsText()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    // The returned Row is not needed: this device is there to be named in the hint of the next
    // one.
    listed(model, hints, record(Torvane, "10.71.1.120", "<b>bold</b> & co", "SN1"));
    const Row second = listed(model, hints, record(Torvane, "10.71.1.120", "plain", "SN2"));
    // Qt tooltips can render text as HTML, and a device's name may hold any characters, so the
    // name is escaped there: <b> becomes &lt;b&gt; and & becomes &amp;.
    QVERIFY(second.toolTip().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; co")));
    QVERIFY(!second.toolTip().contains(QStringLiteral("<b>")));
    // The accessible description is plain text, so the name stands in it unescaped, just as the
    // device gave it.
    QVERIFY(description(second).contains(QStringLiteral("\"<b>bold</b> & co\"")));
}

void tst_AddressHints::resetForgetsRows()
{
    ResultModel model;
    AddressHints hints;
    hints.reset(labNetworks());
    listed(model, hints, record(Torvane, "10.71.1.120", "A", "SN1"));
    model.clear();
    hints.reset(labNetworks());
    const Row second = listed(model, hints, record(Torvane, "10.71.1.120", "B", "SN2"));
    QVERIFY(second.icon().isNull());
}

// QIcon needs a GUI application, which this macro sets up and QTEST_GUILESS_MAIN would not. The
// moc file is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(tst_AddressHints)
#include "tst_addresshints.moc"
