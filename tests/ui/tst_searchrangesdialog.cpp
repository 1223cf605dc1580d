/*
 * Drives a real SearchRangesDialog with key presses and mouse clicks, then checks what it shows,
 * what it stores under Search/ranges and what the DeviceManager is left with. init() empties the
 * shared settings and makes a new manager for each test or data row; open() then builds the dialog
 * on that manager, and cleanup() takes both down. Settings and manager state that a test needs at
 * the start must therefore be set before open(). Widgets are found by object name, so renaming one
 * in the dialog breaks the tests here.
 */
#include "ui/SearchRangesDialog.h"
#include "ui/SearchRangesEdit.h"
#include "services/Settings.h"
#include "engine/DeviceManager.h"
#include "engine/SearchRange.h"
#include "DataHome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

// Asks the accessibility interface, as a screen reader would, instead of the widget's own
// properties. A widget without an interface gives an empty string, which then fails the caller's
// comparison.
QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(text) : QString();
}

// The texts of the ranges the manager will search.
QStringList searched(const DeviceManager &manager)
{
    QStringList texts;
    for (const SearchRange &range : manager.searchRanges())
        texts.append(range.text());
    return texts;
}

// A reason is painted in a dark red; its text's pixels are reddish.
bool reddish(QRgb pixel)
{
    // Dark red such as (139, 0, 0) passes: 139 > 100 and 0 < 69. White fails because 255 is not
    // below 127, and so does any grey. Letter edges blended far into a light background fail too,
    // so the count is lower than the number of painted pixels; the test needs no more than some.
    return qRed(pixel) > 100 && qGreen(pixel) < qRed(pixel) / 2 && qBlue(pixel) < qRed(pixel) / 2;
}

} // namespace

// The range editor with the settings in a temporary folder and a manager
// without families (ctest runs it also with QT_FONT_DPI=192 and with
// QT_SCALE_FACTOR=2).
class tst_SearchRangesDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the tests, and init() and cleanup() around each test function,
    // or around each row where a function has a _data partner.
    void initTestCase();
    void init();
    void cleanup();
    void saysWhatTheListMeans();
    void eachLineCheckedAsTyped_data();
    void eachLineCheckedAsTyped();
    void reasonPaintedLevelWithItsLine();
    void manyWrongLinesCounted();
    void okSavesAndReachesTheManager();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void handWrittenFileShownAsItIs();
    void addressesAndSweepTime_data();
    void addressesAndSweepTime();
    void keyboardAndNames();
    void everyTextFits_data();
    void everyTextFits();

private:
    // Returns null if the window does not appear, so callers wrap it in QVERIFY. A second call
    // replaces the dialog, and widget pointers taken from the first one are then dangling.
    SearchRangesDialog *open();
    void typeLines(const QStringList &lines);
    QString settingsPath() const { return m_dataHome.folder() + QStringLiteral("/settings.ini"); }
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        // QVERIFY returns without a value and cannot be used in a function that returns a pointer.
        // qFatal ends the run at once and names the widget, where a null pointer would crash later
        // without saying why.
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    // Looked up anew at each call, so it follows the dialog when open() is called again.
    SearchRangesEdit *editor() const { return child<SearchRangesEdit>("textRanges"); }
    QPushButton *okButton() const { return child<QPushButton>("pushOk"); }

    // Members are destroyed in reverse order: the dialog first, then the manager it points to, and
    // the data folder last.
    DataHome m_dataHome;
    std::unique_ptr<DeviceManager> m_manager;
    std::unique_ptr<SearchRangesDialog> m_dialog;
};

void tst_SearchRangesDialog::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    // Guards what follows: init() clears the settings, which would wipe another file if the
    // instance pointed elsewhere. When this check fails, Qt Test runs none of the test functions.
    QCOMPARE(Settings::instance()->fileName(), settingsPath());
}

void tst_SearchRangesDialog::init()
{
    Settings::instance()->clear();
    // Writes the emptied settings out, so that entries of the previous row are gone from the file
    // as well.
    Settings::instance()->sync();
    m_manager = std::make_unique<DeviceManager>();
}

void tst_SearchRangesDialog::cleanup()
{
    // The dialog was given a plain pointer to the manager, so it has to go first. Qt Test calls
    // this after a failed test too.
    m_dialog.reset();
    m_manager.reset();
}

SearchRangesDialog *tst_SearchRangesDialog::open()
{
    m_dialog = std::make_unique<SearchRangesDialog>(m_manager.get());
    m_dialog->show();
    // Visibility, geometry and painting are checked later, and these mean little before the window
    // is on the screen.
    if (!QTest::qWaitForWindowExposed(m_dialog.get()))
        return nullptr;
    return m_dialog.get();
}

// Typed key by key, a Return between the lines, as a user writes them.
void tst_SearchRangesDialog::typeLines(const QStringList &lines)
{
    // Types at the cursor and does not clear the list first. An empty string types nothing and so
    // leaves a blank line. The Return comes before each line but the first, since one after the
    // last line would add a blank line to the text.
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClicks(editor(), lines.at(i));
    }
}

void tst_SearchRangesDialog::saysWhatTheListMeans()
{
    QVERIFY(open());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Search Ranges"));
    // Shown on two lines, so that it needs no wrapping.
    QCOMPARE(child<QLabel>("labelIntro")->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
             QStringLiteral("Networks behind a router, searched address by address besides this PC's own networks: "
                            "a network 10.20.30.0/24, a span 10.20.30.10-10.20.30.200 or one address, one a line."));
    // An empty list is a valid state with its own sentence, so OK stays enabled and no problem is
    // shown.
    QCOMPARE(child<QLabel>("labelTotal")->text(),
             QStringLiteral("No search ranges: a search asks this PC's own networks alone."));
    QVERIFY(okButton()->isEnabled());
    QVERIFY(!child<QLabel>("labelProblems")->isVisible());
}

void tst_SearchRangesDialog::eachLineCheckedAsTyped_data()
{
    // Both columns need the same number of items, because the reason for a line is fetched by its
    // index.
    QTest::addColumn<QStringList>("lines");
    // By line: the start of the reason shown beside it, empty for none.
    QTest::addColumn<QStringList>("reasons");

    QTest::newRow("good entries of every kind")
        << QStringList{"10.20.30.0/24", "10.20.31.10-10.20.31.200", "10.20.32.7"} << QStringList{"", "", ""};
    QTest::newRow("blanks around entries and their parts")
        << QStringList{"  10.20.30.0 / 24", "10.20.31.10 - 10.20.31.200  "} << QStringList{"", ""};
    // Blank lines are not wrong, but they still count in the line numbers, hence five reasons for
    // five lines.
    QTest::newRow("blank lines ignored") << QStringList{"", "10.20.30.0/24", "   ", "", "10.20.32.7"}
                                         << QStringList{"", "", "", "", ""};
    QTest::newRow("not an address") << QStringList{"10.20.30.0/24", "rack 12", "10.20.32.7"}
                                    << QStringList{"", "Not an address", ""};
    // Checking does not wait for the line to be finished: an address broken off after its second
    // dot is already marked.
    QTest::newRow("half typed") << QStringList{"10.20."} << QStringList{"Not an address"};
    // Both lines are well formed and fail on their values: the first span ends below its start,
    // and a /8 holds 16,777,216 addresses, far above 65,536.
    QTest::newRow("span backwards and too large")
        << QStringList{"10.20.31.200-10.20.31.10", "10.0.0.0/8"}
        << QStringList{"The span runs backwards", "More than 65,536 addresses"};
    QTest::newRow("addresses that are no devices")
        << QStringList{"224.0.0.1", "127.0.0.1", "0.0.0.0/8", "255.255.255.255", "10.1.1.0/33"}
        << QStringList{"Multicast", "Loopback", "0.0.0.0/8", "255.255.255.255", "The prefix after /"};
}

void tst_SearchRangesDialog::eachLineCheckedAsTyped()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, reasons);

    QVERIFY(open());
    typeLines(lines);
    // Checking must not rewrite what the user typed: blanks around entries and blank lines are
    // still in the editor.
    QCOMPARE(editor()->toPlainText(), lines.join(QLatin1Char('\n')));

    // Built from the full reasons the editor reports, while the rows give just their beginnings.
    // The label can then be compared exactly, and editor and label must agree.
    QStringList summary;
    for (int line = 1; line <= lines.size(); ++line) {
        const QString wanted = reasons.at(line - 1);
        const QString shown = editor()->reasonAt(line);
        // The empty case needs its own test: every string starts with an empty string, so
        // startsWith() alone would accept a reason beside a good line.
        QVERIFY2(wanted.isEmpty() ? shown.isEmpty() : shown.startsWith(wanted),
                 qPrintable(QStringLiteral("line %1: \"%2\"").arg(line).arg(shown)));
        if (!wanted.isEmpty())
            summary.append(QStringLiteral("Line %1: %2").arg(line).arg(shown));
    }
    auto *problems = child<QLabel>("labelProblems");
    // The problems and the total take turns: with a wrong line the problems show, the total hides
    // and OK is disabled; without one it is the other way round.
    QCOMPARE(problems->isVisible(), !summary.isEmpty());
    QCOMPARE(problems->text(), summary.join(QLatin1Char('\n')));
    QCOMPARE(okButton()->isEnabled(), summary.isEmpty());
    QCOMPARE(child<QLabel>("labelTotal")->isVisible(), summary.isEmpty());
    // A label's text is its name for a screen reader.
    if (!summary.isEmpty())
        QCOMPARE(accessibleText(problems, QAccessible::Name), summary.join(QLatin1Char('\n')));

    // Mended, the line's reason goes and OK comes back.
    if (!summary.isEmpty()) {
        editor()->selectAll();
        QTest::keyClick(editor(), Qt::Key_Delete);
        QTest::keyClicks(editor(), QStringLiteral("10.20.30.0/24"));
        QVERIFY(editor()->reasonAt(1).isEmpty());
        QVERIFY(!problems->isVisible());
        QVERIFY(okButton()->isEnabled());
    }
}

// The reason beside a wrong line is painted at the line's height, and
// nothing beside a good one.
void tst_SearchRangesDialog::reasonPaintedLevelWithItsLine()
{
    QVERIFY(open());
    typeLines({QStringLiteral("10.20.30.0/24"), QStringLiteral("rack 12"), QStringLiteral("10.20.32.7")});
    auto *margin = editor()->findChild<QWidget *>(QStringLiteral("marginReasons"));
    QVERIFY(margin);
    QVERIFY(margin->isVisible());
    QVERIFY2(margin->width() > 0, qPrintable(QString::number(margin->width())));
    // The grabbed image is in device pixels: at a scale factor of 2 it is twice as wide and high
    // as the widget.
    const QImage image = margin->grab().toImage();
    // The margin's top is the text's: a line's rectangle holds for both.
    const auto redPixelsOfLine = [&](int line) {
        const QTextBlock block = editor()->document()->findBlockByNumber(line - 1);
        const QRect rect = editor()->cursorRect(QTextCursor(block));
        const qreal ratio = image.devicePixelRatio();
        int found = 0;
        // The rectangle is in logical pixels and its bottom() is the last row inside it, hence the
        // + 1. With top 4, bottom 19 and a ratio of 2, the rows 8 to 39 are read. The check
        // against the image height keeps pixel() in range.
        for (int y = int(rect.top() * ratio); y < int((rect.bottom() + 1) * ratio) && y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                found += reddish(image.pixel(x, y)) ? 1 : 0;
        }
        return found;
    };
    // The good lines above and below must have no red at all, which catches a reason painted too
    // high or too low.
    QCOMPARE(redPixelsOfLine(1), 0);
    QVERIFY(redPixelsOfLine(2) > 0);
    QCOMPARE(redPixelsOfLine(3), 0);
}

void tst_SearchRangesDialog::manyWrongLinesCounted()
{
    QStringList lines;
    // Three lines above the limit, taken from the dialog's own constant, so the test holds when
    // the limit changes. The 3 in the last line of the summary comes from here.
    for (int i = 1; i <= SearchRangesDialog::NamedProblemsAtMost + 3; ++i)
        lines.append(QStringLiteral("wrong %1").arg(i));
    QVERIFY(open());
    typeLines(lines);
    const QStringList summary = child<QLabel>("labelProblems")->text().split(QLatin1Char('\n'));
    // One line for each named problem, plus the closing line that counts the rest.
    QCOMPARE(summary.size(), SearchRangesDialog::NamedProblemsAtMost + 1);
    QVERIFY(summary.first().startsWith(QStringLiteral("Line 1: Not an address")));
    QCOMPARE(summary.last(), QStringLiteral("And 3 more wrong lines, marked in the list."));
    // Every line is marked in the list itself.
    for (int line = 1; line <= lines.size(); ++line)
        QVERIFY(!editor()->reasonAt(line).isEmpty());
}

void tst_SearchRangesDialog::okSavesAndReachesTheManager()
{
    QVERIFY(open());
    // The blanks around the first entry and the empty second line are there to be dropped on
    // saving.
    typeLines({QStringLiteral("  10.20.30.0/24 "), QString(), QStringLiteral("10.20.31.10-10.20.31.200"),
               QStringLiteral("10.20.32.7")});
    QVERIFY(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());

    // On disk at once, blank lines and the blanks around entries left out.
    const QStringList saved{"10.20.30.0/24", "10.20.31.10-10.20.31.200", "10.20.32.7"};
    // The dialog is hidden but still owned by m_dialog, so its result can be read after OK.
    QCOMPARE(m_dialog->ranges(), saved);
    const QSettings file(settingsPath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("Search/ranges")).toStringList(), saved);
    // The manager gets the new ranges from the dialog itself; nothing here hands them over.
    QCOMPARE(searched(*m_manager), saved);

    // Opened again, the list is the saved one.
    QVERIFY(open());
    QCOMPARE(editor()->toPlainText(), saved.join(QLatin1Char('\n')));

    // An emptied list removes the entry from the file.
    editor()->selectAll();
    // OK must accept the empty list, since this is how a user gets rid of the saved ranges.
    QTest::keyClick(editor(), Qt::Key_Delete);
    QTest::mouseClick(okButton(), Qt::LeftButton);
    const QSettings emptied(settingsPath(), QSettings::IniFormat);
    QVERIFY(!emptied.contains(QStringLiteral("Search/ranges")));
    QVERIFY(m_manager->searchRanges().isEmpty());
}

void tst_SearchRangesDialog::cancelChangesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
}

void tst_SearchRangesDialog::cancelChangesNothing()
{
    QFETCH(bool, escape);
    const QStringList before{QStringLiteral("10.20.30.0/24")};
    // Settings and manager start with the same range, because Cancel has to leave both alone.
    Settings::instance()->setValue(QStringLiteral("Search/ranges"), before);
    Settings::instance()->sync();
    m_manager->setSearchRanges(before);
    // Kept as raw bytes, so a rewrite of the file that changes no value but alters its layout is
    // noticed too. The file is closed again when the lambda returns, before the dialog opens.
    const QByteArray fileBefore = [this] {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Makes sure the range reached the disk; a failed read would give an empty array as well.
    QVERIFY(!fileBefore.isEmpty());

    QVERIFY(open());
    // An unsaved edit, so that there is something to throw away.
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClicks(editor(), QStringLiteral("10.20.31.0/24"));
    if (escape)
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    else
        QTest::mouseClick(child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!m_dialog->isVisible());

    // Writes out changes still held in memory, so that a value set by mistake shows up in the file
    // comparison.
    Settings::instance()->sync();
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fileBefore);
    QCOMPARE(searched(*m_manager), before);
}

// A settings file written by hand: its entries as written, the wrong ones
// marked, and nothing saved until they are mended.
void tst_SearchRangesDialog::handWrittenFileShownAsItIs()
{
    Settings::instance()->clear();
    Settings::instance()->sync();
    {
        // The inner block closes the file, and so flushes it, before the settings read it.
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // QSettings reads an unquoted value with commas as a list and drops the blank after each
        // comma, which gives the four lines expected below.
        file.write("[Search]\nranges=10.20.30.0/24, rack 12, 10.20.31.10-10.20.31.200, 10.0.0.0/8\n");
    }
    // Makes the settings instance take in the file that was changed behind its back.
    Settings::instance()->sync();

    QVERIFY(open());
    QCOMPARE(editor()->toPlainText(), QStringLiteral("10.20.30.0/24\nrack 12\n10.20.31.10-10.20.31.200\n10.0.0.0/8"));
    QCOMPARE(editor()->problems().size(), 2);
    // Problems come in the order of the lines, with line numbers that start at 1.
    QCOMPARE(editor()->problems().at(0).line, 2);
    QCOMPARE(editor()->problems().at(1).line, 4);
    const QStringList summary = child<QLabel>("labelProblems")->text().split(QLatin1Char('\n'));
    QCOMPARE(summary.size(), 2);
    QVERIFY2(summary.at(0).startsWith(QStringLiteral("Line 2: Not an address")), qPrintable(summary.at(0)));
    QVERIFY2(summary.at(1).startsWith(QStringLiteral("Line 4: More than 65,536")), qPrintable(summary.at(1)));
    QVERIFY(!okButton()->isEnabled());
    // Enter in the list starts a new line; it does not press OK.
    QTest::keyClick(editor(), Qt::Key_Return);
    QVERIFY(m_dialog->isVisible());

    // The fourth line mended, the second one removed, by keys.
    QTextCursor cursor(editor()->document()->findBlockByNumber(3));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor()->setTextCursor(cursor);
    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTest::keyClicks(editor(), QStringLiteral("16"));
    QCOMPARE(editor()->problems().size(), 1);
    editor()->setTextCursor(QTextCursor(editor()->document()->findBlockByNumber(1)));
    // Shift+End selects the text of the line without its line break, so Delete leaves a blank
    // line. That one is ignored by the check and missing from the saved list.
    QTest::keyClick(editor(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(editor(), Qt::Key_Delete);
    QVERIFY(editor()->problems().isEmpty());
    QVERIFY(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);
    const QStringList saved{"10.20.30.0/24", "10.20.31.10-10.20.31.200", "10.0.0.0/16"};
    QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("Search/ranges")).toStringList(),
             saved);
    QCOMPARE(searched(*m_manager), saved);
}

void tst_SearchRangesDialog::addressesAndSweepTime_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pace");
    QTest::addColumn<QString>("rounds");
    QTest::addColumn<QString>("total");

    // Four rounds by default, a second apart: the later ones probe again
    // every address that has not answered, at most all of them.
    const QString byDefault = QStringLiteral("up to 4 rounds over the addresses that do not answer, 4 probes an "
                                             "address, 2000 a second).");
    // 254 addresses x 4 rounds x 4 probes = 4064 probes, at 2000 a second about 2 seconds. The
    // three pauses between four rounds add 3 seconds, which makes 5.
    QTest::newRow("one network") << QStringList{"10.20.30.0/24"} << QString() << QString()
                                 << "254 addresses: the sweep takes about 5 seconds (" + byDefault;
    // 510 x 16 = 8160 probes take about 4 seconds, plus 3 of pauses. The count is not twice 254,
    // as one /23 has a single network and a single broadcast address.
    QTest::newRow("two networks' worth") << QStringList{"10.20.30.0/23"} << QString() << QString()
                                         << "510 addresses: the sweep takes about 7 seconds (" + byDefault;
    // 16 probes take next to no time; the 3 seconds are the pauses. The noun is in the singular.
    QTest::newRow("one address") << QStringList{"10.20.30.7"} << QString() << QString()
                                 << "1 address: the sweep takes about 3 seconds (" + byDefault;
    // The span lies inside the network: its addresses are probed once.
    QTest::newRow("overlapping entries") << QStringList{"10.20.30.0/24", "10.20.30.10-10.20.30.20", "10.20.30.0/24",
                                                        "10.20.31.1"}
                                         << QString() << QString()
                                         << "255 addresses: the sweep takes about 5 seconds (" + byDefault;
    // 65534 x 16 = 1,048,544 probes take about 524 seconds; with the pauses that is 527 seconds,
    // or 8.8 minutes, shown rounded in minutes.
    QTest::newRow("the largest entry") << QStringList{"10.20.0.0/16"} << QString() << QString()
                                       << "65534 addresses: the sweep takes about 9 minutes (" + byDefault;
    // 4064 probes at 100 a second take 40.6 seconds, and 3 seconds of pauses bring it to 43.6,
    // rounded to 44.
    QTest::newRow("a slower pace from the settings")
        << QStringList{"10.20.30.0/24"} << "100" << QString()
        << "254 addresses: the sweep takes about 44 seconds (up to 4 rounds over the addresses that do not answer, 4 "
           "probes an address, 100 a second).";
    // Text that is no number falls back to the default pace of 2000 instead of giving zero or an
    // error.
    QTest::newRow("a pace the settings cannot give") << QStringList{"10.20.30.0/23"} << "fast" << QString()
                                                     << "510 addresses: the sweep takes about 7 seconds (" + byDefault;
    // 254 x 4 = 1016 probes take half a second, and a single round has no pause. The wording drops
    // "up to", as no later round follows.
    QTest::newRow("one round from the settings")
        << QStringList{"10.20.30.0/24"} << QString() << "1"
        << "254 addresses: the sweep takes less than a second (1 round, 4 probes an address, 2000 a second).";
    // 510 x 5 x 4 = 10,200 probes take 5.1 seconds, and five rounds have four pauses: 9.1 seconds.
    QTest::newRow("five rounds from the settings")
        << QStringList{"10.20.30.0/23"} << QString() << "5"
        << "510 addresses: the sweep takes about 9 seconds (up to 5 rounds over the addresses that do not answer, 4 "
           "probes an address, 2000 a second).";
}

void tst_SearchRangesDialog::addressesAndSweepTime()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, pace);
    QFETCH(QString, rounds);
    QFETCH(QString, total);
    // An empty column leaves the key unset, so the default applies. The values are set before
    // open(), so they are in place however early the dialog reads them.
    if (!pace.isEmpty())
        Settings::instance()->setValue(QStringLiteral("Search/probesPerSecond"), pace);
    if (!rounds.isEmpty())
        Settings::instance()->setValue(QStringLiteral("Search/sweepRounds"), rounds);
    QVERIFY(open());
    typeLines(lines);
    QCOMPARE(child<QLabel>("labelTotal")->text(), total);
    QVERIFY(child<QLabel>("labelTotal")->isVisible());
}

void tst_SearchRangesDialog::keyboardAndNames()
{
    QVERIFY(open());
    // Focus arrives some time after the window is shown, so the comparison is repeated until it
    // holds or times out.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor()));
    QCOMPARE(accessibleText(editor(), QAccessible::Name), QStringLiteral("Search ranges"));
    QVERIFY(accessibleText(editor(), QAccessible::Description).startsWith(QStringLiteral("Networks behind a router")));

    // Tab leaves the list for the buttons: no entry holds a tab.
    QTest::keyClicks(editor(), QStringLiteral("10.20.30.0/24"));
    QTest::keyClick(editor(), Qt::Key_Tab);
    QCOMPARE(editor()->toPlainText(), QStringLiteral("10.20.30.0/24"));
    QVERIFY(child<QDialogButtonBox>("buttonBox")->isAncestorOf(QApplication::focusWidget()));
    // Enter on OK saves the list.
    for (int i = 0; i < 3 && QApplication::focusWidget() != okButton(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(okButton()));
    // The key goes to the button, not the list, where Return would start a new line.
    QTest::keyClick(okButton(), Qt::Key_Return);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(searched(*m_manager), QStringList{"10.20.30.0/24"});
}

void tst_SearchRangesDialog::everyTextFits_data()
{
    // Two rows, because the total and the list of wrong lines are never shown together and each
    // has to fit.
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a good list") << QStringList{"10.20.30.0/24", "10.20.31.10-10.20.31.200"};
    QTest::newRow("wrong lines") << QStringList{"10.20.30.0/24", "rack 12", "10.20.31.200-10.20.31.10", "10.0.0.0/8"};
}

// Each text gets at least its size hint, also with large fonts and on a
// scaled screen, while the texts below the list change.
void tst_SearchRangesDialog::everyTextFits()
{
    QFETCH(QStringList, lines);
    QVERIFY(open());
    typeLines(lines);
    int checked = 0;
    const auto widgets = m_dialog->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Skips whichever of the two labels below the list is hidden: the layout gives it no room,
        // so its size says nothing.
        if (!widget->isVisibleTo(m_dialog.get()))
            continue;
        if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget))
            continue;
        const QSize needed = widget->sizeHint();
        QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                                .arg(QString::fromLatin1(widget->metaObject()->className()),
                                     widget->property("text").toString())
                                .arg(widget->width())
                                .arg(widget->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        ++checked;
    }
    // The introduction, the total or the wrong lines, both buttons.
    QVERIFY2(checked >= 4, qPrintable(QString::number(checked)));
    // The text of the list keeps its column for the longest entry.
    QVERIFY(editor()->viewport()->width()
            >= editor()->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255-255.255.255.255")));
}

// Widgets, focus and painting need a QApplication, which this macro creates.
QTEST_MAIN(tst_SearchRangesDialog)
#include "tst_searchrangesdialog.moc"
