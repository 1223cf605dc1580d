/*
 * Builds the two device setup dialogs and checks what a user would get from them: the name each
 * listed field gives to the accessibility interface, and the room each visible text has once the
 * window is laid out. The _data slots supply rows with a family key, which dialogOf turns into a
 * new dialog, so no row inherits state from the one before. Fields are found by object name, so
 * renaming a widget in a form means changing the table here as well.
 */
#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

// The settings dialogs as a screen reader meets them, where every field that
// shows or takes a value is named after its label, and as a large font or a
// scaled screen shows them (ctest runs this also with QT_FONT_DPI=192 and
// with QT_SCALE_FACTOR=2), where no text is cut.
class tst_AddressSettingsDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the _data slot of the same name and runs it once per row, so the
    // two must be renamed together.
    void fieldsNamedAfterTheirLabels_data();
    void fieldsNamedAfterTheirLabels();
    void everyTextFits_data();
    void everyTextFits();

private:
    static QString accessibleName(QWidget *widget);
    static std::unique_ptr<QDialog> dialogOf(const QString &family);
};

QString tst_AddressSettingsDialog::accessibleName(QWidget *widget)
{
    // Asking the accessibility interface gives the name a screen reader gets, including one that
    // Qt derives from a label's buddy; the widget's own accessibleName property would miss that.
    // Without an interface the result is empty and the comparison fails.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The family goes to dialogOf and the field to findChild. The two forms use different object names
// for their address fields, yet both must give the same three spoken names.
void tst_AddressSettingsDialog::fieldsNamedAfterTheirLabels_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");

    QTest::newRow("Torvane serial number") << "torvane"
                                           << "lineSerialNumber"
                                           << "Target device serial number";
    QTest::newRow("Torvane address") << "torvane"
                                     << "lineEdit_ip"
                                     << "IP address";
    QTest::newRow("Torvane mask") << "torvane"
                                  << "lineEdit_mask"
                                  << "Subnet mask";
    QTest::newRow("Torvane gateway") << "torvane"
                                     << "lineEdit_gateway"
                                     << "Default gateway";
    QTest::newRow("OstrelDevs address") << "ostreldevs"
                                        << "lineIP"
                                        << "IP address";
    QTest::newRow("OstrelDevs mask") << "ostreldevs"
                                     << "lineMask"
                                     << "Subnet mask";
    QTest::newRow("OstrelDevs gateway") << "ostreldevs"
                                        << "lineGateway"
                                        << "Default gateway";
}

void tst_AddressSettingsDialog::fieldsNamedAfterTheirLabels()
{
    QFETCH(QString, family);
    QFETCH(QString, field);
    QFETCH(QString, name);

    const std::unique_ptr<QDialog> dialog = dialogOf(family);
    QWidget *widget = dialog->findChild<QWidget *>(field);
    // A missing object name ends the row here, before the widget is used.
    QVERIFY(widget);
    // An address editor is a composite, so its inner line edits carry the names; any other widget
    // is asked directly.
    if (auto *editor = qobject_cast<IpAddressEdit *>(widget)) {
        // Four parts, each naming the address it belongs to.
        const auto parts = editor->findChildren<QLineEdit *>();
        QCOMPARE(parts.size(), 4);
        // Parts count from 1 and follow the order of the editor's children: the third part in the
        // "OstrelDevs mask" row must read "Subnet mask, part 3 of 4".
        for (int i = 0; i < parts.size(); ++i)
            QCOMPARE(accessibleName(parts.at(i)), QStringLiteral("%1, part %2 of 4").arg(name).arg(i + 1));
    } else {
        QCOMPARE(accessibleName(widget), name);
    }
}

std::unique_ptr<QDialog> tst_AddressSettingsDialog::dialogOf(const QString &family)
{
    // The dialog has no parent, so the returned pointer is its only owner. Every key but "torvane"
    // gives the OstrelDevs dialog, so a further family needs its own branch before the last
    // return.
    if (family == QLatin1String("torvane"))
        return std::make_unique<TorvaneSetupDlg>(nullptr);
    return std::make_unique<OstrelDevsSetupDlg>(nullptr);
}

void tst_AddressSettingsDialog::everyTextFits_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("fixed");

    QTest::newRow("Torvane, automatic") << "torvane" << false;
    QTest::newRow("Torvane, fixed address") << "torvane" << true;
    QTest::newRow("OstrelDevs, automatic") << "ostreldevs" << false;
    QTest::newRow("OstrelDevs, fixed address") << "ostreldevs" << true;
}

void tst_AddressSettingsDialog::everyTextFits()
{
    QFETCH(QString, family);
    QFETCH(bool, fixed);

    const std::unique_ptr<QDialog> dialog = dialogOf(family);
    auto *manual = dialog->findChild<QAbstractButton *>(QStringLiteral("radioManual"));
    QVERIFY(manual);
    // Switched before the dialog is shown, so the sizes measured below belong to the chosen state.
    manual->setChecked(fixed);
    dialog->show();
    // Layouts settle when the window is shown; sizes read earlier would be defaults.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // Each text needs at least its size hint; a field, the height of its
    // line and the width of the longest octet (the address parts are
    // narrower than a style's minimum for any text).
    const auto widgets = dialog->findChildren<QWidget *>();
    int checked = 0;
    for (QWidget *widget : widgets) {
        // Hidden widgets get no space from the layout, so their size says nothing about cut text.
        if (!widget->isVisibleTo(dialog.get()))
            continue;
        QSize needed;
        if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget))
            needed = widget->sizeHint();
        else if (qobject_cast<QLineEdit *>(widget))
            needed = QSize(widget->fontMetrics().horizontalAdvance(QStringLiteral("255")),
                           widget->minimumSizeHint().height());
        else
            continue;
        // Widgets without an object name are reported by class, so that a failure can still be
        // located.
        const QString what = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        // Labels, buttons and line edits all have a "text" property, so one message serves the
        // three kinds. A failure leaves the slot, so the first cut text ends the row.
        QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                                .arg(what, widget->property("text").toString())
                                .arg(widget->width())
                                .arg(widget->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        // Counted so that the loop can't pass merely because it found nothing to measure.
        ++checked;
    }
    // The labels, both choices, the buttons and every field were there.
    QVERIFY2(checked >= 20, qPrintable(QString::number(checked)));
}

QTEST_MAIN(tst_AddressSettingsDialog)
#include "tst_addresssettingsdialog.moc"
