/*
 * Drives an IpAddressEdit through key events, its own methods and its properties, and checks the
 * texts, focus, colours and polish counts that follow. The tests reach the editor's four line
 * edits through fieldsOf(), which relies on their order as its children. initTestCase() installs a
 * counting style for the whole run, which the polish test reads through m_style. Tests that need
 * focus or the look of an active window first wait in showActive() until theirs is active.
 */
#include "widgets/IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMetaEnum>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// The style sheet style hands every polish of a widget on to the application
// style, so this style sees each repolish of the editor and its fields.
class PolishCountingStyle final : public QProxyStyle
{
public:
    PolishCountingStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    using QProxyStyle::polish;
    // The using line above keeps the overloads for a palette and for the application visible in
    // this class; this override alone would hide them.
    void polish(QWidget *widget) override
    {
        ++counts[widget];
        QProxyStyle::polish(widget);
    }

    // Keys are bare addresses and stay when a widget dies, and a later widget may get the same
    // address, so a test must clear the hash before it counts.
    QHash<const QWidget *, int> counts;
};

// The editor inside a window, as the settings dialogs hold it.
struct Form
{
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        window.resize(240, 48);
    }

    // Declared before edit, whose initialiser takes its address. The window owns the editor as its
    // child, so edit is not deleted here.
    QWidget window;
    IpAddressEdit *edit = new IpAddressEdit(&window);
};

// The order is that in which the editor got its children, and the tests take index 0 as the first
// field. Only direct children count: fields moved into an inner widget would no longer be found.
QList<QLineEdit *> fieldsOf(const IpAddressEdit &edit)
{
    return edit.findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

// One event per character, so that each key can go to the field that has the
// focus when it is typed.
void addTyping(QTestEventList &events, const char *text)
{
    for (const char *c = text; *c; ++c)
        events.addKeyClick(*c);
}

QStringList fieldTexts(const QList<QLineEdit *> &fields)
{
    QStringList texts;
    for (const QLineEdit *field : fields)
        texts << field->text();
    return texts;
}

// Pixels are taken from the whole window: grabbing the editor alone would fill
// its background from its palette whether or not it paints itself.
QColor pixelOf(IpAddressEdit &edit, const QPoint &position)
{
    QWidget *window = edit.window();
    const QImage image = window->grab().toImage();
    return image.pixelColor(edit.mapTo(window, position));
}

QColor borderColour(IpAddressEdit &edit)
{
    return pixelOf(edit, QPoint(edit.width() / 2, 0));
}

QColor backgroundColour(IpAddressEdit &edit)
{
    // Left of field 0, below the rounded corner and inside a 1-pixel border.
    return pixelOf(edit, QPoint(1, edit.height() / 2));
}

} // namespace

class TestIpAddressEdit final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void keys_data();
    void keys();
    void setTextAndText_data();
    void setTextAndText();
    void checkValid_data();
    void checkValid();
    void invalidLook();
    void setInvalidRepolishesOnlyOnChange();
    void disablingDisablesFields();
    void modeChangesKeepOneWorkingValidator();
    void partsHaveAccessibleNames_data();
    void partsHaveAccessibleNames();
    void tabStopsOnPartsOnly();

private:
    bool showActive(QWidget &window);

    // Borrowed: QApplication owns the style after setStyle(), so it must not be deleted here.
    PolishCountingStyle *m_style = nullptr;
};

void TestIpAddressEdit::initTestCase()
{
    m_style = new PolishCountingStyle;
    QApplication::setStyle(m_style);
}

// Keyboard focus needs an active window, so a test that types calls this first. False means the
// window did not become active in time, and the caller's QVERIFY ends the test there.
bool TestIpAddressEdit::showActive(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// A row sets up four texts, a field and a cursor position, then plays its keys and gives the texts
// and focus expected after them. Many rows end with a digit because cursor and selection are not
// compared directly: where the digit lands, and what it replaces, tells them.
void TestIpAddressEdit::keys_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("startField");
    QTest::addColumn<int>("startCursor"); // -1: at the end of the text
    QTest::addColumn<QString>("clipboard"); // null: left alone
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("focusField");

    const QStringList empty{QString(), QString(), QString(), QString()};
    // Null and not just empty, since keys() tells the two apart with isNull().
    const QString noClipboard;

    // One list serves all rows: << stores a copy with its own clones of the events, so the clear()
    // before the next row does not touch it.
    QTestEventList events;

    events.clear();
    addTyping(events, "19");
    QTest::newRow("two digits stay") << empty << 0 << -1 << noClipboard << events << QStringList{"19", "", "", ""} << 0;

    // The digit after the period overwrites field 1, which must be selected.
    events.clear();
    addTyping(events, "19.2");
    QTest::newRow("period after digits moves on")
        << QStringList{"", "55", "", ""} << 0 << -1 << noClipboard << events << QStringList{"19", "2", "", ""} << 1;

    events.clear();
    // Without digits before it the period does nothing, so a doubled period cannot skip a field.
    addTyping(events, ".");
    QTest::newRow("period in empty field")
        << QStringList{"", "55", "", ""} << 0 << -1 << noClipboard << events << QStringList{"", "55", "", ""} << 0;

    events.clear();
    addTyping(events, ".");
    QTest::newRow("period in field 3") << QStringList{"1", "2", "3", "4"} << 3 << -1 << noClipboard << events
                                       << QStringList{"1", "2", "3", "4"} << 3;

    events.clear();
    // On a US keyboard > is the period key with Shift, so it must act as the period does: 10 stays
    // and the 8 replaces 77.
    addTyping(events, "10>8");
    QTest::newRow("greater-than moves on")
        << QStringList{"", "77", "", ""} << 0 << -1 << noClipboard << events << QStringList{"10", "8", "", ""} << 1;

    events.clear();
    // The 2 completes 192 and moves the focus by itself; the 5 then replaces the selected 66.
    addTyping(events, "1925");
    QTest::newRow("three digits move on")
        << QStringList{"", "66", "", ""} << 0 << -1 << noClipboard << events << QStringList{"192", "5", "", ""} << 1;

    events.clear();
    addTyping(events, "2551");
    QTest::newRow("255 in field 2 moves on")
        << QStringList{"", "", "", "9"} << 2 << -1 << noClipboard << events << QStringList{"", "", "255", "1"} << 3;

    events.clear();
    // The 3 fills the field but none follows, so the focus stays and the 4 is refused.
    addTyping(events, "1234");
    QTest::newRow("three digits in field 3 stay")
        << empty << 3 << -1 << noClipboard << events << QStringList{"", "", "", "123"} << 3;

    events.clear();
    // The 6 would make 256, above 255. The field keeps 25 and also the focus, as it has not got
    // its third digit.
    addTyping(events, "256");
    QTest::newRow("third digit of 256 refused")
        << empty << 0 << -1 << noClipboard << events << QStringList{"25", "", "", ""} << 0;

    // The digit typed after an arrow shows where the cursor landed.
    events.clear();
    // Unlike the period, the arrow leaves nothing selected: the 3 goes in before the 2 and gives
    // 32 instead of replacing it.
    events.addKeyClick(Qt::Key_Right);
    addTyping(events, "3");
    QTest::newRow("right at end of field 0")
        << QStringList{"19", "2", "", ""} << 0 << -1 << noClipboard << events << QStringList{"19", "32", "", ""} << 1;

    events.clear();
    events.addKeyClick(Qt::Key_Right);
    addTyping(events, "2");
    QTest::newRow("right inside field 0")
        << QStringList{"1", "7", "", ""} << 0 << 0 << noClipboard << events << QStringList{"12", "7", "", ""} << 0;

    events.clear();
    events.addKeyClick(Qt::Key_Right);
    addTyping(events, "5");
    QTest::newRow("right at end of field 3")
        << QStringList{"", "", "", "4"} << 3 << -1 << noClipboard << events << QStringList{"", "", "", "45"} << 3;

    // The period leaves field 0's cursor at its start and selects field 1;
    // the first Left only clears that selection.
    events.clear();
    addTyping(events, ".");
    events.addKeyClick(Qt::Key_Left);
    events.addKeyClick(Qt::Key_Left);
    addTyping(events, "9");
    // 19 and not 91: the second Left must put the cursor at the end of field 0, although it stood
    // at the start when the focus left.
    QTest::newRow("left at start of field 1")
        << QStringList{"1", "2", "", ""} << 0 << 0 << noClipboard << events << QStringList{"19", "2", "", ""} << 0;

    events.clear();
    events.addKeyClick(Qt::Key_Left);
    addTyping(events, "2");
    QTest::newRow("left inside field 1") << QStringList{"7", "1", "", ""} << 1 << -1 << noClipboard << events
                                         << QStringList{"7", "21", "", ""} << 1;

    events.clear();
    events.addKeyClick(Qt::Key_Left);
    addTyping(events, "1");
    QTest::newRow("left at start of field 0")
        << QStringList{"5", "", "", ""} << 0 << 0 << noClipboard << events << QStringList{"15", "", "", ""} << 0;

    events.clear();
    // Moving back and deleting are separate steps: this Backspace keeps the 12 whole, and the next
    // row shows a second one taking its last digit.
    events.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace in empty field 2")
        << QStringList{"1", "12", "", "4"} << 2 << -1 << noClipboard << events << QStringList{"1", "12", "", "4"} << 1;

    events.clear();
    events.addKeyClick(Qt::Key_Backspace);
    events.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace moves back, then deletes")
        << QStringList{"1", "12", "", "4"} << 2 << -1 << noClipboard << events << QStringList{"1", "1", "", "4"} << 1;

    events.clear();
    events.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace in non-empty field")
        << QStringList{"1", "2", "34", "4"} << 2 << -1 << noClipboard << events << QStringList{"1", "2", "3", "4"} << 2;

    events.clear();
    events.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace in empty field 0") << empty << 0 << -1 << noClipboard << events << empty << 0;

    // The digit typed after a paste shows the cursor at the end of field 3.
    events.clear();
    events.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    addTyping(events, "2");
    // The paste is made in field 1 and still fills from field 0, so the focus does not decide
    // where an address goes.
    QTest::newRow("paste address with blanks")
        << empty << 1 << -1 << QStringLiteral(" \t10.0.0.1 \n") << events << QStringList{"10", "0", "0", "12"} << 3;

    events.clear();
    events.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    // Each part stands alone: 010 loses its zero, the blanks around 1 go, and 300 leaves its field
    // empty without spoiling the rest.
    QTest::newRow("paste cleans each octet")
        << empty << 0 << -1 << QStringLiteral("010. 1 .300.3") << events << QStringList{"10", "1", "", "3"} << 3;

    events.clear();
    addTyping(events, "v");
    QTest::newRow("v without control") << empty << 1 << -1 << QStringLiteral("1.2.3.4") << events << empty << 1;

    events.clear();
    events.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    addTyping(events, "5");
    // Three parts are not an address, so the texts stay, but the focus still goes to the end of
    // field 3: the 5 makes 45 there.
    QTest::newRow("paste of three parts") << QStringList{"1", "2", "3", "4"} << 0 << 0 << QStringLiteral("10.0.0")
                                          << events << QStringList{"1", "2", "3", "45"} << 3;
}

void TestIpAddressEdit::keys()
{
    QFETCH(QStringList, before);
    QFETCH(int, startField);
    QFETCH(int, startCursor);
    QFETCH(QString, clipboard);
    QFETCH(QTestEventList, keys);
    QFETCH(QStringList, after);
    QFETCH(int, focusField);

    if (!clipboard.isNull())
        QGuiApplication::clipboard()->setText(clipboard);

    Form form;
    const QList<QLineEdit *> fields = fieldsOf(*form.edit);
    QCOMPARE(fields.size(), 4);
    // QLineEdit::setText() goes past the validator and the editor's own setText(), so the row's
    // texts arrive as they are written.
    for (int i = 0; i < fields.size(); ++i)
        fields.at(i)->setText(before.at(i));
    QVERIFY(showActive(form.window));

    QLineEdit *start = fields.at(startField);
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // Set once the focus has arrived. setCursorPosition() also drops a selection, so the first key
    // does not replace the text.
    start->setCursorPosition(startCursor < 0 ? start->text().size() : startCursor);

    // Each key goes where the keyboard would send it: to the field that has
    // the focus at that moment.
    for (QTestEvent *event : qAsConst(keys)) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        event->simulate(target);
    }

    QCOMPARE(fieldTexts(fields), after);
    QCOMPARE(QApplication::focusWidget(), fields.at(focusField));
}

// A text with four parts is taken octet by octet, a bad octet leaving its field empty; with any
// other number of parts the old address stays.
void TestIpAddressEdit::setTextAndText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Every row starts from 9.8.7.6, so "unchanged" is visible.
    QTest::newRow("plain") << QStringLiteral("192.168.1.20") << QStringLiteral("192.168.1.20");
    QTest::newRow("leading zeros and blanks") << QStringLiteral(" 010.1.2.3 ") << QStringLiteral("10.1.2.3");
    QTest::newRow("blanks around octets") << QStringLiteral(" 1 . 2 .3. 4") << QStringLiteral("1.2.3.4");
    QTest::newRow("octet above 255") << QStringLiteral("10.0.300.1") << QStringLiteral("10.0..1");
    // 99999999999 does not fit 32 bits and must not wrap into something valid. 00 becomes 0 and is
    // not taken for empty.
    QTest::newRow("negative and overlong") << QStringLiteral("-1.99999999999.0.00") << QStringLiteral("..0.0");
    QTest::newRow("letters") << QStringLiteral("a.b.c.d") << QStringLiteral("...");
    QTest::newRow("empty parts") << QStringLiteral("...") << QStringLiteral("...");
    QTest::newRow("three parts") << QStringLiteral("1.2.3") << QStringLiteral("9.8.7.6");
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << QStringLiteral("9.8.7.6");
    // An empty text therefore does not clear the editor; "..." does.
    QTest::newRow("empty text") << QStringLiteral("") << QStringLiteral("9.8.7.6");
}

void TestIpAddressEdit::setTextAndText()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    IpAddressEdit edit;
    QCOMPARE(edit.text(), QStringLiteral("..."));

    edit.setText(QStringLiteral("9.8.7.6"));
    edit.setText(input);
    QCOMPARE(edit.text(), expected);
}

void TestIpAddressEdit::checkValid_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    const QString mask = QStringLiteral("SubnetMask");
    const QString ipv4 = QStringLiteral("IPv4");

    // Prefix 0 is left out because shifting a 32-bit value by 32 is undefined; its mask has a row
    // of its own below. For prefix 20 the shift is 12, which leaves 0xfffff000, written
    // 255.255.240.0.
    for (int prefix = 1; prefix <= 32; ++prefix) {
        const quint32 bits = ~quint32(0) << (32 - prefix);
        const QString text = QStringLiteral("%1.%2.%3.%4")
                                 .arg(bits >> 24)
                                 .arg((bits >> 16) & 0xffu)
                                 .arg((bits >> 8) & 0xffu)
                                 .arg(bits & 0xffu);
        QTest::addRow("mask /%d %s", prefix, qPrintable(text)) << mask << text << true;
    }
    QTest::newRow("mask 0.0.0.0") << mask << "0.0.0.0" << false;
    QTest::newRow("mask 255.0.255.0") << mask << "255.0.255.0" << false;
    QTest::newRow("mask 255.255.0.255") << mask << "255.255.0.255" << false;
    QTest::newRow("mask 255.255.255.253") << mask << "255.255.255.253" << false;
    // The ones form a single run but do not start at the top bit: 127 is 01111111.
    QTest::newRow("mask 127.0.0.0") << mask << "127.0.0.0" << false;
    QTest::newRow("mask 0.0.0.1") << mask << "0.0.0.1" << false;
    QTest::newRow("mask empty field") << mask << "255.255.255." << false;
    QTest::newRow("mask untouched") << mask << "..." << false;

    QTest::newRow("ipv4 0.0.0.0") << ipv4 << "0.0.0.0" << true;
    QTest::newRow("ipv4 255.255.255.255") << ipv4 << "255.255.255.255" << true;
    QTest::newRow("ipv4 255.255.0.255") << ipv4 << "255.255.0.255" << true;
    QTest::newRow("ipv4 192.168.1.20") << ipv4 << "192.168.1.20" << true;
    QTest::newRow("ipv4 empty field") << ipv4 << "10..0.1" << false;
    QTest::newRow("ipv4 untouched") << ipv4 << "..." << false;
}

void TestIpAddressEdit::checkValid()
{
    QFETCH(QString, mode);
    QFETCH(QString, address);
    QFETCH(bool, valid);

    IpAddressEdit edit;
    // Through the property system, as a form would set it.
    QVERIFY(edit.setProperty("mode", mode));
    // Turns the stored value back into its key, which shows that the property took the mode named
    // and not just some value.
    QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<IpAddressEdit::Mode>().valueToKey(edit.mode())), mode);
    edit.setText(address);
    // setText() empties a bad octet and ignores a wrong number of parts, so this makes sure that
    // the text judged is the row's own.
    QCOMPARE(edit.text(), address);

    // Start from the opposite state so that the check has to change it.
    edit.setInvalid(valid);
    QCOMPARE(edit.checkValid(), valid);
    QCOMPARE(edit.property("invalid").toBool(), !valid);
}

void TestIpAddressEdit::invalidLook()
{
    Form form;
    IpAddressEdit &edit = *form.edit;
    edit.setMode(IpAddressEdit::SubnetMask);
    QVERIFY(showActive(form.window));
    const QList<QLineEdit *> fields = fieldsOf(edit);
    const QColor red(QStringLiteral("#ff3333"));
    const QColor redBorder(QStringLiteral("#ff4d4d"));

    edit.setText(QStringLiteral("255.0.255.0"));
    const QColor normalText = fields.at(0)->palette().color(QPalette::Text);
    QVERIFY(normalText != red);
    QVERIFY(borderColour(edit) != redBorder);

    QVERIFY(!edit.checkValid());
    QVERIFY(edit.isInvalid());
    for (const QLineEdit *field : fields)
        QCOMPARE(field->palette().color(QPalette::Text), red);
    QCOMPARE(borderColour(edit), redBorder);

    // Typing or setText leave the red look until the next check.
    edit.setText(QStringLiteral("255.255.255.0"));
    QVERIFY(edit.isInvalid());
    QCOMPARE(fields.at(3)->palette().color(QPalette::Text), red);

    QVERIFY(edit.checkValid());
    QVERIFY(!edit.isInvalid());
    for (const QLineEdit *field : fields)
        QCOMPARE(field->palette().color(QPalette::Text), normalText);
    QVERIFY(borderColour(edit) != redBorder);
}

void TestIpAddressEdit::setInvalidRepolishesOnlyOnChange()
{
    IpAddressEdit edit;
    // The editor is never shown, so its first polish is forced here, along with that of its
    // fields; otherwise it could fall into the counts.
    edit.ensurePolished();
    const QList<QLineEdit *> fields = fieldsOf(edit);
    QList<const QWidget *> parts{&edit};
    for (const QLineEdit *field : fields)
        parts << field;

    m_style->counts.clear();
    edit.setInvalid(true);
    for (const QWidget *part : qAsConst(parts))
        QVERIFY2(m_style->counts.value(part) > 0, qPrintable(part->metaObject()->className()));
    for (const QLineEdit *field : fields)
        QCOMPARE(field->property("invalid"), QVariant(true));

    // Setting the value it already has must cost nothing, so the counts have to stay at zero for
    // the editor and its fields.
    m_style->counts.clear();
    edit.setInvalid(true);
    for (const QWidget *part : qAsConst(parts))
        QCOMPARE(m_style->counts.value(part), 0);

    // No clear() is needed: the loop above has just found these counts at zero.
    edit.setInvalid(false);
    for (const QWidget *part : qAsConst(parts))
        QVERIFY(m_style->counts.value(part) > 0);
    for (const QLineEdit *field : fields)
        QCOMPARE(field->property("invalid"), QVariant(false));
}

void TestIpAddressEdit::disablingDisablesFields()
{
    Form form;
    IpAddressEdit &edit = *form.edit;
    QVERIFY(showActive(form.window));
    const QList<QLineEdit *> fields = fieldsOf(edit);
    const QColor enabledBackground = backgroundColour(edit);

    edit.setEnabled(false);
    for (const QLineEdit *field : fields)
        QVERIFY(!field->isEnabled());
    // Disabled, the editor must show the colour of the window around it; the next check makes sure
    // that the enabled colour was a different one.
    QCOMPARE(backgroundColour(edit), form.window.palette().color(QPalette::Window));
    QVERIFY(backgroundColour(edit) != enabledBackground);

    edit.setEnabled(true);
    for (const QLineEdit *field : fields)
        QVERIFY(field->isEnabled());
    QCOMPARE(backgroundColour(edit), enabledBackground);
}

void TestIpAddressEdit::modeChangesKeepOneWorkingValidator()
{
    Form form;
    for (int i = 0; i < 20; ++i)
        form.edit->setMode(i % 2 ? IpAddressEdit::SubnetMask : IpAddressEdit::IPv4);
    // Searches the whole tree below the editor, so a validator left behind by a mode change would
    // be counted. The last pass, i = 19, leaves the editor in mask mode.
    QCOMPARE(form.edit->findChildren<QValidator *>().size(), 1);

    QVERIFY(showActive(form.window));
    QLineEdit *field = fieldsOf(*form.edit).at(2);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // 2 goes in, a is refused, 5 gives 25, and 6 would give 256 and is refused.
    QTest::keyClicks(field, QStringLiteral("2a56"));
    QCOMPARE(field->text(), QStringLiteral("25"));
}

void TestIpAddressEdit::partsHaveAccessibleNames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("whole");
    QTest::newRow("address") << int(IpAddressEdit::IPv4) << "IP address";
    QTest::newRow("mask") << int(IpAddressEdit::SubnetMask) << "Subnet mask";
}

// A screen reader meets four separate fields: each must say what it is.
void TestIpAddressEdit::partsHaveAccessibleNames()
{
    QFETCH(int, mode);
    QFETCH(QString, whole);
    Form form;
    // Set twice, so the names follow a change back as well as forth.
    form.edit->setMode(mode == IpAddressEdit::IPv4 ? IpAddressEdit::SubnetMask : IpAddressEdit::IPv4);
    form.edit->setMode(IpAddressEdit::Mode(mode));
    const QList<QLineEdit *> fields = fieldsOf(*form.edit);
    QCOMPARE(fields.size(), 4);
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(fields.at(i)->accessibleName(), QStringLiteral("%1, part %2 of 4").arg(whole).arg(i + 1));
        QVERIFY(!fields.at(i)->accessibleDescription().isEmpty());
    }
}

void TestIpAddressEdit::tabStopsOnPartsOnly()
{
    // Between two other fields, as in the settings dialogs.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *edit = new IpAddressEdit(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(edit);
    layout->addWidget(after);
    QVERIFY(showActive(window));
    const QList<QLineEdit *> fields = fieldsOf(*edit);
    QCOMPARE(fields.size(), 4);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(fields.at(0)));
    // Tab goes to whichever widget has the focus, as from the keyboard. A stop on the editor
    // itself would shift the sequence by one and fail here.
    for (int i = 1; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(fields.at(i)));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(after));
    // Backwards the editor must be entered at its last field, not at its first.
    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(fields.at(3)));

    // A label's buddy gets the focus as a whole: typing starts in the first part.
    after->setFocus();
    edit->setFocus(Qt::ShortcutFocusReason);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(fields.at(0)));
}

QTEST_MAIN(TestIpAddressEdit)

#include "tst_ipaddressedit.moc"
