/*
 * Runs address, mask and gateway triples through the two checks of FixedAddressCheck and looks at
 * the reasons they return, where an empty reason means usable. QtTest calls rules() once for each
 * row of rules_data(). The rows hold dotted text, which DottedQuad turns into numbers first. A
 * refusing row proves two things: the named field is refused for the expected reason, and the
 * other field still passes.
 */
#include "engine/DottedQuad.h"
#include "engine/FixedAddressCheck.h"

#include <QtTest>

// Which fixed addresses and gateways a device could use: the rules the
// settings dialogs, the window's batches and the command line's plans share.
class tst_FixedAddressCheck final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data();
    void rules();
};

void tst_FixedAddressCheck::rules_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    // Empty: usable. Otherwise what is refused ("ip" or "gateway") and a
    // word its reason must hold.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("why");

    QTest::newRow("usual") << "192.168.1.10"
                           << "255.255.255.0"
                           << "192.168.1.1"
                           << ""
                           << "";
    QTest::newRow("no gateway") << "192.168.1.10"
                                << "255.255.255.0"
                                << "0.0.0.0"
                                << ""
                                << "";
    QTest::newRow("last host of the subnet") << "192.168.1.254"
                                             << "255.255.255.0"
                                             << "192.168.1.1"
                                             << ""
                                             << "";
    QTest::newRow("host of a /31 link") << "10.0.0.0"
                                        << "255.255.255.254"
                                        << "0.0.0.0"
                                        << ""
                                        << "";
    // With no host bits, the address equals both its network and its broadcast address, so neither
    // subnet rule may apply to a /32.
    QTest::newRow("single host") << "10.1.2.3"
                                 << "255.255.255.255"
                                 << "0.0.0.0"
                                 << ""
                                 << "";
    // The same address as in the /31 row, refused here only because the mask is wider.
    QTest::newRow("class A network") << "10.0.0.0"
                                     << "255.0.0.0"
                                     << "0.0.0.0"
                                     << "ip"
                                     << "network address";
    QTest::newRow("zero address") << "0.0.0.0"
                                  << "255.255.255.0"
                                  << "0.0.0.0"
                                  << "ip"
                                  << "this network";
    QTest::newRow("this network") << "0.1.2.3"
                                  << "255.0.0.0"
                                  << "0.0.0.0"
                                  << "ip"
                                  << "this network";
    // This is also the last address of its own /24. The long phrase tells the expected reason from
    // the one for a subnet's broadcast.
    QTest::newRow("broadcast to all") << "255.255.255.255"
                                      << "255.255.255.0"
                                      << "0.0.0.0"
                                      << "ip"
                                      << "broadcast address of every network";
    QTest::newRow("loopback") << "127.0.0.1"
                              << "255.0.0.0"
                              << "0.0.0.0"
                              << "ip"
                              << "loopback";
    QTest::newRow("multicast") << "224.1.1.1"
                               << "255.255.255.0"
                               << "0.0.0.0"
                               << "ip"
                               << "multicast";
    QTest::newRow("last multicast") << "239.255.255.254"
                                    << "255.255.255.0"
                                    << "0.0.0.0"
                                    << "ip"
                                    << "multicast";
    QTest::newRow("reserved") << "240.1.2.3"
                              << "255.255.255.0"
                              << "0.0.0.0"
                              << "ip"
                              << "reserved";
    // The gateway is good for this subnet, so a bad device address must not make the gateway check
    // complain as well.
    QTest::newRow("network address") << "192.168.1.0"
                                     << "255.255.255.0"
                                     << "192.168.1.1"
                                     << "ip"
                                     << "network address of the subnet 192.168.1.0/24";
    QTest::newRow("subnet broadcast") << "192.168.1.255"
                                      << "255.255.255.0"
                                      << "192.168.1.1"
                                      << "ip"
                                      << "broadcast address of the subnet";
    QTest::newRow("subnet broadcast, /20") << "172.16.15.255"
                                           << "255.255.240.0"
                                           << "0.0.0.0"
                                           << "ip"
                                           << "172.16.0.0/20";
    QTest::newRow("gateway outside") << "192.168.1.10"
                                     << "255.255.255.0"
                                     << "192.168.2.1"
                                     << "gateway"
                                     << "outside the device's subnet 192.168.1.0/24";
    // 5 & 252 is 4 and 9 & 252 is 8, so the two addresses share a /24 but sit in different /30
    // blocks.
    QTest::newRow("gateway outside, /30") << "10.0.0.5"
                                          << "255.255.255.252"
                                          << "10.0.0.9"
                                          << "gateway"
                                          << "10.0.0.4/30";
    QTest::newRow("gateway is the broadcast") << "192.168.1.10"
                                              << "255.255.255.0"
                                              << "192.168.1.255"
                                              << "gateway"
                                              << "broadcast";
    QTest::newRow("gateway is the network") << "192.168.1.10"
                                            << "255.255.255.0"
                                            << "192.168.1.0"
                                            << "gateway"
                                            << "network address";
    // The gateway is outside the subnet too, but the reason has to mention loopback.
    QTest::newRow("gateway loopback") << "192.168.1.10"
                                      << "255.255.255.0"
                                      << "127.0.0.1"
                                      << "gateway"
                                      << "loopback";
}

void tst_FixedAddressCheck::rules()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, refused);
    QFETCH(QString, why);

    quint32 ipValue = 0;
    quint32 maskValue = 0;
    quint32 gatewayValue = 0;
    // A failed QVERIFY leaves the function, so a mistyped row stops here and is not checked with a
    // value of 0.
    QVERIFY(DottedQuad::parse(ip, &ipValue));
    QVERIFY(DottedQuad::parse(mask, &maskValue));
    QVERIFY(DottedQuad::parse(gateway, &gatewayValue));
    const QString addressProblem = FixedAddressCheck::addressProblem(ipValue, maskValue);
    const QString gatewayProblem = FixedAddressCheck::gatewayProblem(gatewayValue, ipValue, maskValue);
    // Any value but "ip" selects the gateway's reason as the one to examine. In a usable row that
    // puts the gateway's in wrong and the address's in right, and both must then be empty.
    const QString wrong = refused == QLatin1String("ip") ? addressProblem : gatewayProblem;
    const QString right = refused == QLatin1String("ip") ? gatewayProblem : addressProblem;
    QVERIFY2(right.isEmpty(), qPrintable(right));
    if (refused.isEmpty()) {
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        return;
    }
    // An empty reason contains no word, so a missing refusal fails here as well. A refusing row
    // needs a non-empty why, since every string contains the empty one.
    QVERIFY2(wrong.contains(why), qPrintable(wrong));
}

QTEST_GUILESS_MAIN(tst_FixedAddressCheck)
#include "tst_fixedaddresscheck.moc"
