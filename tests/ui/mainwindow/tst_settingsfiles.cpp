#include "ui/MainWindow.h"
#include "services/SearchSettings.h"
#include "services/Settings.h"

#include "DataHome.h"
#include "NetLab.h"

#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// The layout a user leaves behind, as the fixtures hold it.
const QSize WindowSize(700, 420);
// The last a hand-written entry that is no range, with a letter beyond ASCII:
// the file keeps what the user wrote, and the search names it.
const QStringList Ranges{QStringLiteral("10.71.3.0/24"), QStringLiteral("10.71.4.10-10.71.4.20"),
                         QString::fromUtf8("B\xc3\xbcro")};
constexpr int Pace = 250;

QTreeView *resultList(MainWindow *window)
{
    return window->findChild<QTreeView *>(QStringLiteral("treeResults"));
}

// The lines of an INI file: "[Group]" and "key=value" as written, without
// the carriage return that ends each on Windows.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QList<QByteArray>();
    QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// The text after "KEY=" on the first such line after "[GROUP]"; empty when
// there is none.
QByteArray written(const QList<QByteArray> &lines, const QByteArray &group, const QByteArray &key)
{
    bool inGroup = false;
    for (const QByteArray &line : lines) {
        if (line.startsWith('['))
            inGroup = line == '[' + group + ']';
        else if (inGroup && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QByteArray();
}

} // namespace

// The settings file as the program built against Qt 5 and against Qt 6
// writes it, each loaded by this build: the window's geometry and state, the
// result list's header and the search's ranges and pace. Qt 5 and Qt 6 write
// their byte arrays (@ByteArray) and lists alike, but each writes the window's
// and the header's states itself; a file must survive a move to either.
// The window searches from its start: in the network lab.
class tst_SettingsFiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void savedFileHoldsPlainValues();
    void fileLoads_data();
    void fileLoads();

private:
    QString settingsPath() const { return m_dataHome.folder() + QStringLiteral("/settings.ini"); }
    // Opens the window, changes its layout as a user would, sets the search's
    // values and closes it again: the settings file holds them afterwards.
    bool writeLayout();

    DataHome m_dataHome;
    std::unique_ptr<MainWindow> m_window;
};

void tst_SettingsFiles::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QCOMPARE(Settings::instance()->fileName(), settingsPath());
}

void tst_SettingsFiles::init()
{
    Settings::instance()->clear();
    Settings::instance()->sync();
}

void tst_SettingsFiles::cleanup()
{
    m_window.reset();
}

bool tst_SettingsFiles::writeLayout()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    m_window->resize(WindowSize);
    QHeaderView *header = resultList(m_window.get())->header();
    header->resizeSection(0, 170);
    header->resizeSection(1, 130);
    header->moveSection(header->visualIndex(4), 1);
    header->setSortIndicator(2, Qt::DescendingOrder);
    SearchSettings::setRanges(Ranges);
    Settings::instance()->setValue(QStringLiteral("Search/probesPerSecond"), Pace);
    m_window.reset();
    Settings::instance()->sync();
    return QFile::exists(settingsPath());
}

// What this build writes is what the fixtures hold: byte arrays and a list of
// texts, no value in Qt's own binary form (@Variant), whose layout the two
// lines need not share. SKERROW_KEEP_SETTINGS=FILE keeps a copy: how the
// fixtures were made (fixtures/README.md).
void tst_SettingsFiles::savedFileHoldsPlainValues()
{
    QVERIFY(writeLayout());
    const QList<QByteArray> lines = fileLines(settingsPath());
    const QByteArray text = lines.join('\n');
    // A text with a comma in it is written in quotes.
    const QByteArray byteArray("@ByteArray(");
    QVERIFY2(written(lines, "MainWindow", "geometry").startsWith(byteArray), text.constData());
    QVERIFY2(written(lines, "MainWindow", "state").startsWith(byteArray)
                 || written(lines, "MainWindow", "state").startsWith('"' + byteArray),
             text.constData());
    QVERIFY2(written(lines, "TreeWidget", "headerState").startsWith(byteArray)
                 || written(lines, "TreeWidget", "headerState").startsWith('"' + byteArray),
             text.constData());
    // Written as UTF-8, as both lines read it.
    QCOMPARE(written(lines, "Search", "ranges"), QByteArray("10.71.3.0/24, 10.71.4.10-10.71.4.20, B\xc3\xbcro"));
    QCOMPARE(written(lines, "Search", "probesPerSecond"), QByteArray::number(Pace));
    QVERIFY2(!text.contains("@Variant"), text.constData());

    const QString keep = qEnvironmentVariable("SKERROW_KEEP_SETTINGS");
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QVERIFY(QFile::copy(settingsPath(), keep));
    }
}

void tst_SettingsFiles::fileLoads_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("written by Qt 5") << QStringLiteral(SKERROW_FIXTURES "/settings-qt5.ini");
    QTest::newRow("written by Qt 6") << QStringLiteral(SKERROW_FIXTURES "/settings-qt6.ini");
    // The other two rows' changes, made and saved by this build.
    QTest::newRow("written by this build") << QString();
}

void tst_SettingsFiles::fileLoads()
{
    QFETCH(QString, fixture);

    QTemporaryDir saved;
    QVERIFY(saved.isValid());
    if (fixture.isEmpty()) {
        QVERIFY(writeLayout());
        fixture = saved.filePath(QStringLiteral("settings.ini"));
        QVERIFY(QFile::copy(settingsPath(), fixture));
    }
    QFile::remove(settingsPath());
    QVERIFY(QFile::copy(fixture, settingsPath()));
    Settings::instance()->sync();
    const QSettings file(fixture, QSettings::IniFormat);
    const QByteArray geometry = file.value(QStringLiteral("MainWindow/geometry")).toByteArray();
    const QByteArray state = file.value(QStringLiteral("MainWindow/state")).toByteArray();
    const QByteArray headerState = file.value(QStringLiteral("TreeWidget/headerState")).toByteArray();
    QVERIFY(!geometry.isEmpty());
    QVERIFY(!state.isEmpty());
    QVERIFY(!headerState.isEmpty());

    QCOMPARE(SearchSettings::ranges(), Ranges);
    QCOMPARE(SearchSettings::probesPerSecond(), Pace);

    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), WindowSize);
    QHeaderView *header = resultList(m_window.get())->header();
    QCOMPARE(header->count(), 5);
    QCOMPARE(header->sectionSize(0), 170);
    QCOMPARE(header->sectionSize(1), 130);
    const QList<int> visualOrder{0, 2, 3, 4, 1};
    for (int logical = 0; logical < 5; ++logical)
        QCOMPARE(header->visualIndex(logical), visualOrder.at(logical));
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(header->stretchLastSection());

    // The window takes each state as one of its own, not only where it shows:
    // a state of an unknown version would be refused and ignored.
    QVERIFY(m_window->restoreGeometry(geometry));
    QVERIFY(m_window->restoreState(state, 0));
    QVERIFY(header->restoreState(headerState));
    QCOMPARE(m_window->size(), WindowSize);
}

QTEST_MAIN(tst_SettingsFiles)
#include "tst_settingsfiles.moc"
