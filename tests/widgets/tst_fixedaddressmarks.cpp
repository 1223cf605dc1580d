/*
 * Fills a fixed address, mask and gateway into two settings dialogs, presses OK, and checks
 * whether the dialog is accepted and which field is marked with what tool tip. openDialog() hides
 * the differences between the dialogs behind the object names of their fields, so that
 * fixedSettings() runs one table against both. The other two tests use one dialog: a mark must go
 * once the entry is right, and the config must hold octets without leading zeros. The order is the
 * same throughout: open, choose manual, fill in, then OK or GetConfig().
 */
#include "families/ostreldevs/OstrelDevsConfig.h"
#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// One settings dialog with the object names of its form.
struct DialogUnderTest
{
    std::unique_ptr<QDialog> dialog;
    QString ip;
    QString mask;
    QString gateway;

    // findChild() gives null when the form has no IpAddressEdit of that name, and the tests use
    // the result at once, so the names from openDialog() must match the forms.
    IpAddressEdit *field(const QString &name) const { return dialog->findChild<IpAddressEdit *>(name); }
};

// Any family other than "torvane" gets the OstrelDevs dialog, so a new family needs its own branch
// here before it joins the loop in fixedSettings_data().
DialogUnderTest openDialog(const QString &family)
{
    if (family == QLatin1String("torvane")) {
        auto dialog = std::make_unique<TorvaneSetupDlg>(nullptr);
        BaseDeviceInfo info;
        info.serialNumber = QStringLiteral("SN42");
        dialog->InitDialog(info);
        return {std::move(dialog), QStringLiteral("lineEdit_ip"), QStringLiteral("lineEdit_mask"),
                QStringLiteral("lineEdit_gateway")};
    }
    auto dialog = std::make_unique<OstrelDevsSetupDlg>();
    JsonData data;
    data.ipAddress = QStringLiteral("10.71.1.101");
    dialog->InitDialog(data);
    return {std::move(dialog), QStringLiteral("lineIP"), QStringLiteral("lineMask"), QStringLiteral("lineGateway")};
}

} // namespace

// What both settings dialogs let through as a fixed address, and how they
// mark a field that breaks the rules (tests/engine checks the rules
// themselves): an address a device could be reached at, and a gateway it
// could reach.
class tst_FixedAddressMarks final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedSettings_data();
    void fixedSettings();
    void markGoesOnceFixed();
    void leadingZerosAreDropped();
};

void tst_FixedAddressMarks::fixedSettings_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    // Empty: accepted. Otherwise the field that is marked ("ip" or
    // "gateway") and a word its tool tip must hold.
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("why");

    const struct
    {
        const char *tag;
        const char *ip;
        const char *mask;
        const char *gateway;
        const char *marked;
        const char *why;
    } rows[] = {
        {"usual", "192.168.1.10", "255.255.255.0", "192.168.1.1", "", ""},
        {"no gateway", "192.168.1.10", "255.255.255.0", "0.0.0.0", "", ""},
        {"last host of the subnet", "192.168.1.254", "255.255.255.0", "192.168.1.1", "", ""},
        {"host of a /31 link", "10.0.0.0", "255.255.255.254", "0.0.0.0", "", ""},
        {"single host", "10.1.2.3", "255.255.255.255", "0.0.0.0", "", ""},
        {"class A network", "10.0.0.0", "255.0.0.0", "0.0.0.0", "ip", "network address"},
        {"zero address", "0.0.0.0", "255.255.255.0", "0.0.0.0", "ip", "0.0.0.0"},
        {"this network", "0.1.2.3", "255.0.0.0", "0.0.0.0", "ip", "this network"},
        {"broadcast to all", "255.255.255.255", "255.255.255.0", "0.0.0.0", "ip", "broadcast"},
        {"loopback", "127.0.0.1", "255.0.0.0", "0.0.0.0", "ip", "loopback"},
        {"multicast", "224.1.1.1", "255.255.255.0", "0.0.0.0", "ip", "multicast"},
        {"reserved", "240.1.2.3", "255.255.255.0", "0.0.0.0", "ip", "reserved"},
        {"network address", "192.168.1.0", "255.255.255.0", "192.168.1.1", "ip", "network address"},
        {"subnet broadcast", "192.168.1.255", "255.255.255.0", "192.168.1.1", "ip", "broadcast address"},
        {"subnet broadcast, /20", "172.16.15.255", "255.255.240.0", "0.0.0.0", "ip", "172.16.0.0/20"},
        {"gateway outside", "192.168.1.10", "255.255.255.0", "192.168.2.1", "gateway", "outside"},
        {"gateway outside, /30", "10.0.0.5", "255.255.255.252", "10.0.0.9", "gateway", "10.0.0.4/30"},
        {"gateway is the broadcast", "192.168.1.10", "255.255.255.0", "192.168.1.255", "gateway", "broadcast"},
        {"gateway loopback", "192.168.1.10", "255.255.255.0", "127.0.0.1", "gateway", "loopback"},
    };
    for (const char *family : {"torvane", "ostreldevs"}) {
        for (const auto &row : rows) {
            // The family goes into the tag to keep the tags apart, as each row is added once per
            // family.
            QTest::addRow("%s: %s", family, row.tag)
                << family << row.ip << row.mask << row.gateway << row.marked << row.why;
        }
    }
}

void tst_FixedAddressMarks::fixedSettings()
{
    QFETCH(QString, family);
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, marked);
    QFETCH(QString, why);

    DialogUnderTest under = openDialog(family);
    under.dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"))->click();
    under.field(under.ip)->setText(ip);
    under.field(under.mask)->setText(mask);
    under.field(under.gateway)->setText(gateway);
    QSignalSpy accepted(under.dialog.get(), &QDialog::accepted);
    under.dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();

    QCOMPARE(accepted.size(), marked.isEmpty() ? 1 : 0);
    // With nothing marked this falls through to the gateway, so the test for an empty "marked"
    // below is what keeps an accepted row from expecting a mark.
    const QString markedName = marked == QLatin1String("ip") ? under.ip : under.gateway;
    // All three fields are checked, so a mark on the wrong field fails too; the mask is never
    // expected to carry one.
    for (const QString &name : {under.ip, under.mask, under.gateway}) {
        IpAddressEdit *field = under.field(name);
        const bool expected = !marked.isEmpty() && name == markedName;
        QVERIFY2(field->isInvalid() == expected, qPrintable(name));
        if (expected)
            QVERIFY2(field->toolTip().contains(why), qPrintable(field->toolTip()));
        else
            QVERIFY2(field->toolTip().isEmpty(), qPrintable(field->toolTip()));
    }
}

void tst_FixedAddressMarks::markGoesOnceFixed()
{
    DialogUnderTest under = openDialog(QStringLiteral("ostreldevs"));
    under.dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"))->click();
    under.field(under.ip)->setText(QStringLiteral("192.168.1.255"));
    under.field(under.mask)->setText(QStringLiteral("255.255.255.0"));
    under.field(under.gateway)->setText(QStringLiteral("192.168.2.1"));
    QSignalSpy accepted(under.dialog.get(), &QDialog::accepted);
    auto *ok = under.dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    ok->click();
    QCOMPARE(accepted.size(), 0);
    QVERIFY(under.field(under.ip)->isInvalid());
    QVERIFY(under.field(under.gateway)->isInvalid());

    // A wider mask makes both usable.
    under.field(under.mask)->setText(QStringLiteral("255.255.0.0"));
    ok->click();
    // The spy counts over both clicks, so 1 means that only the second one was accepted.
    QCOMPARE(accepted.size(), 1);
    QVERIFY(!under.field(under.ip)->isInvalid());
    QVERIFY(under.field(under.ip)->toolTip().isEmpty());
    QVERIFY(under.field(under.gateway)->toolTip().isEmpty());
}

void tst_FixedAddressMarks::leadingZerosAreDropped()
{
    auto dialog = std::make_unique<OstrelDevsSetupDlg>();
    JsonData data;
    data.ipAddress = QStringLiteral("10.71.1.101");
    dialog->InitDialog(data);
    dialog->findChild<QRadioButton *>(QStringLiteral("radioManual"))->click();
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineIP"))->setText(QStringLiteral("010.071.001.020"));
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineMask"))->setText(QStringLiteral("255.255.255.000"));
    dialog->findChild<IpAddressEdit *>(QStringLiteral("lineGateway"))->setText(QStringLiteral("010.071.001.001"));

    // GetConfig() is asked without an OK before it. The cast yields null for a config of another
    // type, which the next line catches before it is used.
    const auto config = std::dynamic_pointer_cast<const OstrelDevsConfig>(dialog->GetConfig());
    QVERIFY(config);
    // A device would read "010" as octal, or not at all.
    QCOMPARE(config->ipAddress, QStringLiteral("10.71.1.20"));
    QCOMPARE(config->subnetMask, QStringLiteral("255.255.255.0"));
    QCOMPARE(config->gateway, QStringLiteral("10.71.1.1"));
    // The address the dialog was opened with stays apart from the new fixed one typed into it.
    QCOMPARE(config->deviceIp, QStringLiteral("10.71.1.101"));
}

QTEST_MAIN(tst_FixedAddressMarks)
#include "tst_fixedaddressmarks.moc"
