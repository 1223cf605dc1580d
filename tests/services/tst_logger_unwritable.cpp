#include "services/Logger.h"
#include "services/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Logger::init runs once per process, so the unwritable folder has a test
// program of its own.
class tst_LoggerUnwritable final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsWithoutAFile();

private:
    QTemporaryDir m_dir;
};

void tst_LoggerUnwritable::runsWithoutAFile()
{
    QVERIFY(m_dir.isValid());
    // A plain file where the data folder should be: no folder can be made.
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel Engineering"));
    QCoreApplication::setApplicationName(QStringLiteral("Skerrow"));

    Logger::init();
    qDebug() << "Search started.";
    qWarning() << "dropped quietly";
    QVERIFY(!QFile::exists(Logger::getLogPath()));

    QSettings *settings = Settings::instance();
    settings->setValue(QStringLiteral("TreeWidget/headerState"), QByteArray("abc"));
    QCOMPARE(settings->value(QStringLiteral("TreeWidget/headerState")).toByteArray(), QByteArray("abc"));
    QCOMPARE(QFileInfo(blocker).isFile(), true);
    // No folder can hold the value while the blocker stands, so it stays
    // pending; the store would write it at exit, once m_dir is gone and the
    // folder can be made.
    settings->remove(QStringLiteral("TreeWidget/headerState"));
}

QTEST_GUILESS_MAIN(tst_LoggerUnwritable)
#include "tst_logger_unwritable.moc"
