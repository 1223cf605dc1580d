#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QAccessible>
#include <QLineEdit>
#include <QtTest>

#include <memory>

// The settings dialogs as a screen reader meets them: every field that shows
// or takes a value is named after its label.
class tst_AddressSettingsDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldsNamedAfterTheirLabels_data();
    void fieldsNamedAfterTheirLabels();

private:
    static QString accessibleName(QWidget *widget);
};

QString tst_AddressSettingsDialog::accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

void tst_AddressSettingsDialog::fieldsNamedAfterTheirLabels_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");

    QTest::newRow("Torvane serial number") << "torvane" << "lineSerialNumber" << "Target device serial number";
    QTest::newRow("Torvane address") << "torvane" << "lineEdit_ip" << "IP address";
    QTest::newRow("Torvane mask") << "torvane" << "lineEdit_mask" << "Subnet mask";
    QTest::newRow("Torvane gateway") << "torvane" << "lineEdit_gateway" << "Default gateway";
    QTest::newRow("OstrelDevs address") << "ostreldevs" << "lineIP" << "IP address";
    QTest::newRow("OstrelDevs mask") << "ostreldevs" << "lineMask" << "Subnet mask";
    QTest::newRow("OstrelDevs gateway") << "ostreldevs" << "lineGateway" << "Default gateway";
}

void tst_AddressSettingsDialog::fieldsNamedAfterTheirLabels()
{
    QFETCH(QString, family);
    QFETCH(QString, field);
    QFETCH(QString, name);

    std::unique_ptr<QDialog> dialog;
    if (family == QLatin1String("torvane"))
        dialog = std::make_unique<TorvaneSetupDlg>(nullptr);
    else
        dialog = std::make_unique<OstrelDevsSetupDlg>(nullptr);

    QWidget *widget = dialog->findChild<QWidget *>(field);
    QVERIFY(widget);
    if (auto *editor = qobject_cast<IpAddressEdit *>(widget)) {
        // Four parts, each naming the address it belongs to.
        const auto parts = editor->findChildren<QLineEdit *>();
        QCOMPARE(parts.size(), 4);
        for (int i = 0; i < parts.size(); ++i)
            QCOMPARE(accessibleName(parts.at(i)), QStringLiteral("%1, part %2 of 4").arg(name).arg(i + 1));
    } else {
        QCOMPARE(accessibleName(widget), name);
    }
}

QTEST_MAIN(tst_AddressSettingsDialog)
#include "tst_addresssettingsdialog.moc"
