/*
 * Tests how ChangeVerifier decides from a list of found device records whether an address change
 * took hold. Each row writes the changed device and the found records as short texts, device()
 * turns them into BaseDeviceInfo, and the test compares both the verdict and its exact wording.
 * The rows settle two questions: which record is the changed device, and whether it answers from
 * the address it was given.
 */
#include "commissioning/ChangeVerifier.h"
#include "model/DeviceTypes.h"

#include <QTest>

namespace {

// "torvane 10.0.0.5 T1 00-50-C2-00-00-01": family, address, serial number,
// MAC address ("-" for none).
BaseDeviceInfo device(const QString &text)
{
    // parts.value() gives an empty string for a missing part instead of asserting, so a short text
    // makes a record with empty fields. A first word other than "torvane" makes an OstrelDevs.
    const QStringList parts = text.split(QLatin1Char(' '));
    BaseDeviceInfo info;
    info.deviceType = parts.value(0) == QLatin1String("torvane") ? Torvane : OstrelDevs;
    info.ipAddress = parts.value(1);
    info.serialNumber = parts.value(2);
    info.macAddress = parts.value(3) == QLatin1String("-") ? QString() : parts.value(3);
    return info;
}

} // namespace

class tst_ChangeVerifier final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void judge_data();
    void judge();
};

void tst_ChangeVerifier::judge_data()
{
    QTest::addColumn<QString>("changed");
    // The new address, or "automatic".
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("text");

    const QString ostrel = QStringLiteral("ostrel 192.168.1.20 21 00-50-C2-00-00-01");
    const QString torvane = QStringLiteral("torvane 192.168.1.254 T1 -");
    // The serial number changes from 21 to 99 and the MAC address is spelled with colons, so only
    // a comparison of the MAC address's digits can match.
    QTest::newRow("at its new address, by MAC address")
        << ostrel << "10.0.0.12" << QStringList{"ostrel 10.0.0.12 99 00:50:c2:00:00:01"} << true
        << "Verified at 10.0.0.12";
    QTest::newRow("at its new address, by serial number and family")
        << torvane << "10.0.0.11" << QStringList{"torvane 10.0.0.9 T2 -", "torvane 10.0.0.11 T1 -"} << true
        << "Verified at 10.0.0.11";
    QTest::newRow("heard at its old address and at its new one")
        << torvane << "10.0.0.11" << QStringList{"torvane 192.168.1.254 T1 -", "torvane 10.0.0.11 T1 -"} << true
        << "Verified at 10.0.0.11";
    QTest::newRow("written with leading zeros")
        << torvane << "10.0.0.11" << QStringList{"torvane 010.000.000.011 T1 -"} << true << "Verified at 10.0.0.11";
    QTest::newRow("still at its old address") << torvane << "10.0.0.11" << QStringList{"torvane 192.168.1.254 T1 -"}
                                              << false << "Not found at 10.0.0.11 (answers from 192.168.1.254)";
    QTest::newRow("not heard at all") << ostrel << "10.0.0.12" << QStringList{} << false << "Not found at 10.0.0.12";
    // T2 answers from the right address, but the changed device is T1. Since T1 itself is not
    // heard, the text names no other address.
    QTest::newRow("another device at the new address")
        << torvane << "10.0.0.11" << QStringList{"torvane 10.0.0.11 T2 -"} << false << "Not found at 10.0.0.11";
    QTest::newRow("the same serial number in another family")
        << torvane << "10.0.0.11" << QStringList{"ostrel 10.0.0.11 T1 00-50-C2-00-00-09"} << false
        << "Not found at 10.0.0.11";
    QTest::newRow("automatic: wherever it answers")
        << ostrel << "automatic" << QStringList{"ostrel 10.0.0.77 21 00-50-C2-00-00-01"} << true
        << "Verified at 10.0.0.77";
    // With no fixed address assigned, there is none to name in the text.
    QTest::newRow("automatic: not heard")
        << ostrel << "automatic" << QStringList{"torvane 10.0.0.77 T1 -"} << false << "Not found";
}

void tst_ChangeVerifier::judge()
{
    QFETCH(QString, changed);
    QFETCH(QString, assigned);
    QFETCH(QStringList, found);
    QFETCH(bool, verified);
    QFETCH(QString, text);

    ChangeVerifier::Change change;
    change.device = device(changed);
    change.assignment.automatic = assigned == QLatin1String("automatic");
    if (!change.assignment.automatic)
        change.assignment.ipAddress = assigned;
    QList<BaseDeviceInfo> records;
    for (const QString &record : found)
        records.append(device(record));
    const ChangeVerifier::Verdict verdict = ChangeVerifier::judge(change, records);
    QCOMPARE(verdict.verified, verified);
    QCOMPARE(verdict.text, text);
}

QTEST_GUILESS_MAIN(tst_ChangeVerifier)
#include "tst_changeverifier.moc"
