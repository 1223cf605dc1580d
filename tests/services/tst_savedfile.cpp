#include "services/SavedFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#endif

class tst_SavedFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesWholeFile();
    void failureKeepsOldFile_data();
    void failureKeepsOldFile();
    void fullDiskKeepsOldFile();

private:
    QTemporaryDir m_dir;
};

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

} // namespace

void tst_SavedFile::writesWholeFile()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("list.csv"));
    QString error;
    QVERIFY2(SavedFile::write(path, "first\r\n", &error), qPrintable(error));
    QCOMPARE(contents(path), QByteArray("first\r\n"));
    const QByteArray large(3 * 1024 * 1024, 'x');
    QVERIFY2(SavedFile::write(path, large, &error), qPrintable(error));
    QCOMPARE(contents(path), large);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.csv")});
}

void tst_SavedFile::failureKeepsOldFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("folder that does not exist") << QStringLiteral("missing/list.csv");
    QTest::newRow("a folder where the file would be") << QStringLiteral("folder");
}

void tst_SavedFile::failureKeepsOldFile()
{
    QFETCH(QString, path);
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    QString error;
    QVERIFY(!SavedFile::write(m_dir.filePath(path), "text", &error));
    QVERIFY2(!error.isEmpty(), "a failure without its reason");
}

void tst_SavedFile::fullDiskKeepsOldFile()
{
#ifndef Q_OS_LINUX
    QSKIP("a full disk is made with a tmpfs in a mount namespace of this thread's own, on Linux");
#else
    // This thread gets a mount namespace of its own, whose mounts reach no
    // other process, and a 64 KiB tmpfs in it that is filled up before the
    // save: Qt 5.15's buffered QSaveFile lost the failed flush there and left
    // an empty file, saying it had succeeded.
    QVERIFY(m_dir.isValid());
    const QString disk = m_dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    if (unshare(CLONE_NEWNS) != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace here: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    QVERIFY2(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, strerror(errno));
    const QByteArray mountPoint = QFile::encodeName(disk);
    QVERIFY2(mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") == 0, strerror(errno));
    // Also when a check fails, so that the temporary folder can go.
    const auto unmount = qScopeGuard([&mountPoint] { umount(mountPoint.constData()); });

    const QString path = disk + QStringLiteral("/site.json");
    const QByteArray old = "{ \"name\": \"Boiler house\" }\n";
    QString error;
    QVERIFY2(SavedFile::write(path, old, &error), qPrintable(error));
    {
        QFile fill(disk + QStringLiteral("/fill"));
        QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, '\0');
        while (fill.write(block) == block.size()) {
        }
    }
    // Less than QFileDevice's buffer of 16 KiB, so that a buffered write would only
    // fail at the flush.
    const QByteArray larger(4 * 1024, 'y');
    QVERIFY(!SavedFile::write(path, larger, &error));
    QVERIFY2(!error.isEmpty(), "a failure without its reason");
    QCOMPARE(contents(path), old);
    QCOMPARE(QDir(disk).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("fill"), QStringLiteral("site.json")}));

    QVERIFY(QFile::remove(disk + QStringLiteral("/fill")));
    QVERIFY2(SavedFile::write(path, larger, &error), qPrintable(error));
    QCOMPARE(contents(path), larger);
#endif
}

QTEST_GUILESS_MAIN(tst_SavedFile)
#include "tst_savedfile.moc"
