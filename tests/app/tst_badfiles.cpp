#include "Emulator.h"
#include "NetLab.h"
#include "SkerrowProcess.h"
#include "XDisplay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

const QString MainTitle = QStringLiteral("Skerrow ver. 1.0.0");
const QString DialogTitle = QStringLiteral("Local area connection properties");
const QStringList LayoutKeys{QStringLiteral("MainWindow/geometry"), QStringLiteral("MainWindow/state"),
                             QStringLiteral("TreeWidget/headerState")};
// A hang is the fault; how long a start or an exit takes is only printed.
constexpr int BoundMs = 20000;
constexpr int HugeSize = 50 * 1024 * 1024;

// What is wrong with the files in the application data folder.
enum class Damage {
    RandomBytes,
    WrongTypes,
    DamagedLayout,
    Huge,
    // Far too large, and the place to set it aside is taken.
    HugeStuck,
    SettingsIsDirectory,
    ReadOnlyFolder,
    FolderIsFile,
    LogIsDirectory,
};

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Far more settings than the program ever keeps, as well-formed INI text.
QByteArray hugeIni()
{
    QByteArray ini("[Junk]\n");
    for (int i = 0; ini.size() < 4 * 1024 * 1024; ++i)
        ini += "key" + QByteArray::number(i) + "=value of no use to anyone\n";
    return ini;
}

// Empty for anything that is not a readable file.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The layout of a window like the program's, as it saves it, with the second
// half of every value overwritten: the values start as the real ones do.
QByteArray damagedLayout()
{
    QMainWindow window;
    auto *tree = new QTreeView(&window);
    tree->setModel(new QStandardItemModel(0, 5, tree));
    window.setCentralWidget(tree);
    window.resize(700, 420);
    QByteArray text = "[MainWindow]\n";
    const auto damaged = [](QByteArray value) {
        value.replace(value.size() / 2, value.size() - value.size() / 2,
                      QByteArray(value.size() - value.size() / 2, '\xff'));
        // As QSettings writes a byte array: every byte escaped.
        QByteArray escaped = "@ByteArray(";
        for (const char c : qAsConst(value))
            escaped += "\\x" + QByteArray::number(static_cast<uchar>(c), 16).rightJustified(2, '0');
        return escaped + ')';
    };
    text += "geometry=\"" + damaged(window.saveGeometry()) + "\"\n";
    text += "state=\"" + damaged(window.saveState(0)) + "\"\n";
    text += "[TreeWidget]\nheaderState=\"" + damaged(tree->header()->saveState()) + "\"\n";
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

// The built program started over a damaged or unusable application data
// folder: it starts with its defaults and works. Each run checks the window's
// size, that a search reaches the emulated devices, and that the list holds
// the OstrelDevs device (its settings dialog opens from its row).
class tst_BadFiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsWithDefaults_data();
    void startsWithDefaults();

private:
    bool openFirstRow(XDisplay::Window window, Emulator &emulator);

    XDisplay m_x;
};

void tst_BadFiles::initTestCase()
{
    NetLab::require();
    QVERIFY2(QFileInfo(NetLab::builtProgram(QStringLiteral("skerrow"))).isExecutable(),
             "the skerrow program is not built");
    QString error;
    QVERIFY2(m_x.start(&error), qPrintable(error));
}

bool tst_BadFiles::openFirstRow(XDisplay::Window window, Emulator &emulator)
{
    // Other families' rows may be listed before the OstrelDevs one, whatever
    // the order of the emulator's replies; a double-click on the Torvane row
    // opens its dialog, window-modal, and every later click on the list is
    // lost. The filter leaves the device's row alone in the list, first.
    // No window manager runs: the window is given the keyboard, and the keys
    // reach it before the clicks below, in the order the server sent them.
    m_x.giveFocus(window);
    QProcess keys;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x.name()));
    keys.setProcessEnvironment(environment);
    keys.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("ctrl+f"), QStringLiteral("type"), QStringLiteral("10.71.1.130")});
    if (!keys.waitForFinished(BoundMs) || keys.exitStatus() != QProcess::NormalExit || keys.exitCode() != 0) {
        qWarning("xdotool: %s", keys.readAllStandardError().constData());
        return false;
    }

    const QPoint row = m_x.geometry(window).topLeft() + SkerrowProcess::FirstRow;
    const QString request = QStringLiteral("tcp 10.71.1.130 config.get");
    // The row lands some time after the device has answered, and nothing
    // outside the program tells when: a double-click on the empty list does
    // nothing and is made again until the device is asked for its settings.
    // A double-click while that request is outstanding, or once the dialog is
    // open, is ignored.
    QElapsedTimer waited;
    waited.start();
    bool asked = false;
    while (!asked && waited.elapsed() < BoundMs) {
        m_x.doubleClick(row);
        asked = QTest::qWaitFor([&] { return !emulator.outputStartingWith(request).isEmpty(); }, 500);
    }
    if (!asked)
        return false;
    return QTest::qWaitFor(
        [&] {
            const QList<XDisplay::Window> dialogs = m_x.windowsTitled(DialogTitle);
            return !dialogs.isEmpty() && m_x.isViewable(dialogs.first());
        },
        BoundMs);
}

void tst_BadFiles::startsWithDefaults_data()
{
    QTest::addColumn<Damage>("damage");
    // Whether the log file and the settings file can be written at all.
    QTest::addColumn<bool>("logWritable");
    QTest::addColumn<bool>("settingsWritable");

    QTest::newRow("settings.ini of random bytes") << Damage::RandomBytes << true << true;
    QTest::newRow("settings.ini with wrong types") << Damage::WrongTypes << true << true;
    QTest::newRow("settings.ini with damaged layout") << Damage::DamagedLayout << true << true;
    QTest::newRow("settings.ini of 50 MB junk") << Damage::Huge << true << true;
    QTest::newRow("settings.ini of 50 MB junk that cannot be set aside") << Damage::HugeStuck << true << false;
    QTest::newRow("settings.ini is a folder") << Damage::SettingsIsDirectory << true << false;
    QTest::newRow("data folder read-only") << Damage::ReadOnlyFolder << false << false;
    QTest::newRow("data folder is a file") << Damage::FolderIsFile << false << false;
    QTest::newRow("Skerrow.log is a folder") << Damage::LogIsDirectory << false << true;
}

void tst_BadFiles::startsWithDefaults()
{
    QFETCH(Damage, damage);
    QFETCH(bool, logWritable);
    QFETCH(bool, settingsWritable);

    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QString folder = SkerrowProcess::dataFolder(dataHome.path());
    SkerrowProcess program(dataHome.path(), m_x.name());
    QStringList wrapper;

    switch (damage) {
    case Damage::RandomBytes:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(program.settingsPath(), randomBytes(64 * 1024, 1)));
        break;
    case Damage::WrongTypes:
        // A list, a value of a type no one knows, a rectangle.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(program.settingsPath(),
                          "[MainWindow]\n"
                          "geometry=1, 2, 3\n"
                          "state=\"@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x13NoSuchTypeAnywhere\\0\\x1\\x2)\"\n"
                          "[TreeWidget]\n"
                          "headerState=@Rect(0 0 -5 99999)\n"));
        break;
    case Damage::DamagedLayout:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(program.settingsPath(), damagedLayout()));
        break;
    case Damage::Huge:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(program.settingsPath(), randomBytes(HugeSize, 2)));
        break;
    case Damage::HugeStuck:
        QVERIFY(QDir().mkpath(folder));
        // Valid INI text: a store that took it would read it and write it
        // back (random bytes it would refuse to write).
        QVERIFY(writeFile(program.settingsPath(), hugeIni()));
        // A folder that is not empty cannot be replaced by a file.
        QVERIFY(QDir().mkpath(program.settingsPath() + QStringLiteral(".bad/kept")));
        break;
    case Damage::SettingsIsDirectory:
        QVERIFY(QDir().mkpath(program.settingsPath()));
        break;
    case Damage::ReadOnlyFolder:
        // Read-only for everyone, root included: a read-only mount of the
        // folder, seen by the program alone.
        QVERIFY(QDir().mkpath(folder));
        wrapper = QStringList{QStringLiteral("unshare"),
                              QStringLiteral("--mount"),
                              QStringLiteral("sh"),
                              QStringLiteral("-c"),
                              QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$1\""),
                              folder};
        break;
    case Damage::FolderIsFile:
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QVERIFY(writeFile(folder, "not a folder\n"));
        break;
    case Damage::LogIsDirectory:
        QVERIFY(QDir().mkpath(program.logPath()));
        break;
    }
    const QFileInfo settingsBefore(program.settingsPath());
    const QByteArray contentBefore = fileDigest(program.settingsPath());

    Emulator emulator;
    QVERIFY2(emulator.start(
                 {"old ip=10.71.1.101", "new ip=10.71.1.102", "torvane ip=10.71.1.103", "ostreldevs ip=10.71.1.130"}),
             qPrintable(emulator.errors()));

    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY2(program.start(wrapper), qPrintable(program.process().errorString()));
    QList<XDisplay::Window> windows;
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = m_x.windowsTitled(MainTitle)).isEmpty() && m_x.isViewable(windows.first()),
                             BoundMs);
    qInfo("%s: window shown %lld ms after the start", QTest::currentDataTag(), sinceStart.elapsed());
    const XDisplay::Window window = windows.first();
    QCOMPARE(m_x.geometry(window).size(), QSize(595, 195));

    // A search reaches every family's devices.
    for (const char *family : {"old", "new", "torvane", "ostreldevs"}) {
        QTRY_VERIFY2_WITH_TIMEOUT(
            !emulator.outputStartingWith(QStringLiteral("probe %1 from 10.71.1.1:").arg(QLatin1String(family)))
                 .isEmpty(),
            family, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!emulator.outputStartingWith(QStringLiteral("reply ostreldevs 10.71.1.130")).isEmpty(),
                             10000);
    QVERIFY2(openFirstRow(window, emulator), "the OstrelDevs device's settings did not open from the list");
    m_x.requestClose(m_x.windowsTitled(DialogTitle).first());
    QTRY_VERIFY_WITH_TIMEOUT(m_x.windowsTitled(DialogTitle).isEmpty(), 5000);

    QElapsedTimer sinceClose;
    sinceClose.start();
    m_x.requestClose(window);
    const bool exited = program.process().waitForFinished(BoundMs);
    qInfo("%s: exit %lld ms after the close", QTest::currentDataTag(), sinceClose.elapsed());
    QVERIFY2(exited, "the program did not exit after its window was closed");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);

    if (logWritable) {
        QVERIFY(program.logMessages().contains(QStringLiteral("Shutdown.")));
    } else {
        QVERIFY(!QFileInfo(program.logPath()).isFile());
    }
    if (settingsWritable) {
        const QSettings saved(program.settingsPath(), QSettings::IniFormat);
        for (const QString &key : LayoutKeys)
            QVERIFY2(!saved.value(key).toByteArray().isEmpty(), qPrintable(key));
        // A file far too large to be the program's is set aside whole, not
        // read and written back at every start and exit: the store holds
        // the layout alone.
        const QFileInfo setAside(program.settingsPath() + QStringLiteral(".bad"));
        QCOMPARE(setAside.exists(), damage == Damage::Huge);
        if (damage == Damage::Huge) {
            QCOMPARE(setAside.size(), qint64(HugeSize));
            QVERIFY2(QFileInfo(program.settingsPath()).size() < 64 * 1024,
                     qPrintable(QString::number(QFileInfo(program.settingsPath()).size())));
            QCOMPARE(program.logMessages()
                         .filter(QStringLiteral("Settings file of %1 bytes is damaged; set aside as").arg(HugeSize))
                         .size(),
                     1);
        }
    } else {
        const QFileInfo settingsAfter(program.settingsPath());
        QCOMPARE(settingsAfter.exists(), settingsBefore.exists());
        QCOMPARE(settingsAfter.isFile(), settingsBefore.isFile());
        // Left alone: neither read into the store nor written back.
        QCOMPARE(fileDigest(program.settingsPath()), contentBefore);
        if (damage == Damage::HugeStuck) {
            QCOMPARE(program.logMessages()
                         .filter(QStringLiteral("Settings file of %1 bytes is damaged; could not be set aside as")
                                     .arg(hugeIni().size()))
                         .size(),
                     1);
        }
    }
}

QTEST_MAIN(tst_BadFiles)
#include "tst_badfiles.moc"
