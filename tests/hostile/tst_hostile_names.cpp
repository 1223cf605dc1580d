#include "DataHome.h"
#include "Emulator.h"
#include "NetLab.h"
#include "ResultRow.h"

#include "ui/MainWindow.h"
#include "services/Logger.h"
#include "model/BaseDeviceInfo.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Percent-escaped as in the device list, so that the test and the emulator
// start from the same bytes.
QByteArray decoded(const char *escaped)
{
    return QByteArray::fromPercentEncoding(QByteArray(escaped));
}

QString utf8(const QByteArray &bytes)
{
    // Not the QByteArray overload, which would stop at a zero byte.
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

} // namespace

// Device texts with control characters, right-to-left marks, markup,
// newlines and broken UTF-8, from every family: the list shows them as they
// are (without the zero padding of fixed fields), and each "Found" line of
// the log file stays one line.
class tst_HostileNames final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void textsAreShownLiterally_data();
    void textsAreShownLiterally();
    void everyLogLineIsOneLine();

private:
    QStringList logLines() const;

    DataHome m_home;
    Emulator m_emulator;
    std::unique_ptr<MainWindow> m_window;
};

// Names, serial numbers and firmware texts of the devices.
const char oldName[] = "A%0AB%0D%09%1B[1m%7F";
const char oldSerial[] = "S%0A%3Cb%3E1";
const char newName1[] = "%3Cb%3Ex%3C/b%3E%0A%E2%80%AE";
const char newName2[] = "%0D%1B%7F";
const char newSerial[] = "N%0A%09%E2%80%8F";
const char torvaneName1[] = "%3Cimg%20src=x%3E%E2%80%8F%0A";
const char torvaneName2[] = "line%0D%0Aend%C2%85%E2%80%A8%E2%80%A9";
const char torvaneSerial[] = "T%0A%E2%80%AE1";
const char torvaneFirmware[] = "1%0A%3Cu%3E2%3C/u%3E";
const char ostrelName[] = "Hall%0A1%20%3Ci%3Ex%3C/i%3E%20%E2%80%AE%E2%80%8F%1B%7F%0D%09%20%FF%FE%26amp;%E2%81%A6";

void tst_HostileNames::initTestCase()
{
    NetLab::require();
    QVERIFY(m_home.isValid());
    Logger::init();

    auto arg = [](const char *text) { return QString::fromLatin1(text); };
    QVERIFY2(m_emulator.start({
                 QStringLiteral("old ip=10.71.1.101 name=%1 serial=%2").arg(arg(oldName), arg(oldSerial)),
                 QStringLiteral("new ip=10.71.1.102 name1=%1 name2=%2 serial=%3")
                     .arg(arg(newName1), arg(newName2), arg(newSerial)),
                 QStringLiteral("torvane ip=10.71.1.103 name1=%1 name2=%2 serial=%3 firmware=%4")
                     .arg(arg(torvaneName1), arg(torvaneName2), arg(torvaneSerial), arg(torvaneFirmware)),
                 QStringLiteral("ostreldevs ip=10.71.1.104 name=%1").arg(arg(ostrelName)),
             }),
             qPrintable(m_emulator.errors()));

    // The devices answer within milliseconds: a search of two seconds lists
    // them all with a wide margin, and its end is what the test waits for.
    m_window = std::make_unique<MainWindow>(nullptr, 2000);
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QPushButton *>(QStringLiteral("pushSearch"))->isEnabled(), 30000);
}

void tst_HostileNames::cleanupTestCase()
{
    m_window.reset();
    m_emulator.stop();
}

void tst_HostileNames::textsAreShownLiterally_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("firmware");

    // Old protocol: fixed fields, zero padding kept.
    QTest::addRow("old") << "10.71.1.101" << utf8(decoded(oldName).leftJustified(14, '\0'))
                         << utf8(decoded(oldSerial).leftJustified(16, '\0')) << "1.00";
    QTest::addRow("new") << "10.71.1.102" << utf8(decoded(newName1)) + '-' + utf8(decoded(newName2))
                         << utf8(decoded(newSerial)) << "1.00";
    QTest::addRow("torvane") << "10.71.1.103" << utf8(decoded(torvaneName1)) + " ," + utf8(decoded(torvaneName2))
                             << utf8(decoded(torvaneSerial)) << utf8(decoded(torvaneFirmware));
    QTest::addRow("ostreldevs") << "10.71.1.104" << utf8(decoded(ostrelName)) << "00000068"
                                << "1.0";
}

void tst_HostileNames::textsAreShownLiterally()
{
    QFETCH(QString, ip);
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(QString, firmware);

    // One row per reply (lanA carries two PC addresses, so each device
    // answers more than once).
    static const QRegularExpression reply(QStringLiteral("^reply (old-info|new|torvane|ostreldevs) (\\S+) "));
    int replies = 0;
    for (const QString &line : m_emulator.output())
        replies += reply.match(line).captured(2) == ip ? 1 : 0;
    QVERIFY(replies >= 2);
    const QList<ResultRow> rows = ResultRow::allWithAddress(ResultRow::list(m_window.get()), ip);
    QCOMPARE(rows.size(), replies);
    for (const ResultRow &row : rows) {
        // The list leaves out the zero padding of fixed fields, which the
        // record keeps.
        QCOMPARE(row.text(1), QString(name).remove(QChar(0)));
        QCOMPARE(row.text(2), QString(serial).remove(QChar(0)));
        QCOMPARE(row.text(3), firmware);
        const auto record = row.record();
        QCOMPARE(record.name, name);
        QCOMPARE(record.serialNumber, serial);
    }

    // The log names the device in one "Found" line per reply, its texts
    // quoted and escaped.
    QString found;
    QDebug(&found) << "Found" << name << "| IP:" << ip << "| SN:" << serial << "| FW:" << firmware;
    found = found.trimmed();
    const QStringList lines = logLines().filter(QStringLiteral("| IP: \"%1\"").arg(ip));
    QCOMPARE(lines.size(), replies);
    for (const QString &line : lines)
        QCOMPARE(line.mid(29), found);
}

void tst_HostileNames::everyLogLineIsOneLine()
{
    static const QRegularExpression layout(QStringLiteral(
        "^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d ( DEBUG  |  INFO  |WARNING |CRITICAL| FATAL  ) "));
    // Control characters, which break a line or drive a terminal, and the
    // marks that turn text right to left in a viewer. (U+2028 and U+2029 are
    // no control characters: the debug stream writes them as they are.)
    static const QRegularExpression breaking(
        QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}"
                       "\\x{200e}\\x{200f}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
    const QStringList lines = logLines();
    QVERIFY(lines.size() > 8);
    for (const QString &line : lines) {
        QVERIFY2(layout.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(!breaking.match(line).hasMatch(), qPrintable(line));
    }
}

QStringList tst_HostileNames::logLines() const
{
    QFile file(m_home.path() + QStringLiteral("/Ostrel Engineering/Skerrow/Skerrow.log"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QTEST_MAIN(tst_HostileNames)
#include "tst_hostile_names.moc"
