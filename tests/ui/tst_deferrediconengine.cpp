#include "ui/DeferredIconEngine.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

namespace {
QImage shown(const QIcon &icon, int size, QIcon::Mode mode)
{
    return icon.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a plain QIcon shows when given each of a button's images.
QIcon plainButtonIcon(const QString &name)
{
    QIcon icon;
    for (const int size : DeferredIconEngine::buttonSizes())
        icon.addPixmap(
            QPixmap::fromImage(DeferredIconEngine::rawImage(DeferredIconEngine::buttonFile(name, size), size)));
    return icon;
}

// The mean difference of two images' channels, 0 to 255, premultiplied: the
// colour of a clear pixel does not count.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (x.width() * x.height() * 4);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

// A deferred icon must look in every way like a QIcon of the same images,
// only read later: it replaces the form's icons of the main window.
class tst_DeferredIconEngine final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsPlainIcon_data();
    void sameAsPlainIcon();
    void buttonImagesAreTheirDrawings_data();
    void buttonImagesAreTheirDrawings();
    void rawImageReadsRowsOfRgba();
    void rawImageOfTheWrongLengthIsNull_data();
    void rawImageOfTheWrongLengthIsNull();
    void missingFileIsNull_data();
    void missingFileIsNull();
    void copiesShareTheImage();
};

void tst_DeferredIconEngine::sameAsPlainIcon_data()
{
    QTest::addColumn<QIcon>("plain");
    QTest::addColumn<QIcon>("deferred");

    // An image per size: each size is drawn from its own image, a size in
    // between from the next larger one.
    QTest::newRow("button image") << plainButtonIcon(QStringLiteral("search"))
                                  << DeferredIconEngine::buttonIcon(QStringLiteral("search"));
    QTest::newRow("hidden button's image")
        << plainButtonIcon(QStringLiteral("web")) << DeferredIconEngine::buttonIcon(QStringLiteral("web"));
    // Several sizes in one file that Qt decodes.
    QTest::newRow("window icon") << QIcon(QStringLiteral(":/branding/res/Logo.ico"))
                                 << DeferredIconEngine::icon(QStringLiteral(":/branding/res/Logo.ico"));
}

void tst_DeferredIconEngine::sameAsPlainIcon()
{
    QFETCH(QIcon, plain);
    QFETCH(QIcon, deferred);

    QVERIFY(!plain.isNull());
    QVERIFY(!deferred.isNull());
    QCOMPARE(deferred.availableSizes(), plain.availableSizes());
    for (const int size : {16, 20, 24, 32, 48, 256}) {
        QCOMPARE(deferred.actualSize(QSize(size, size)), plain.actualSize(QSize(size, size)));
        // Disabled is how the stop and search buttons show half the time.
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            QCOMPARE(shown(deferred, size, mode), shown(plain, size, mode));
    }
}

void tst_DeferredIconEngine::buttonImagesAreTheirDrawings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("other");
    QTest::newRow("search") << "search"
                            << "settings";
    QTest::newRow("stop") << "stop"
                          << "web";
    QTest::newRow("settings") << "settings"
                              << "search";
    QTest::newRow("web") << "web"
                         << "stop";
}

void tst_DeferredIconEngine::buttonImagesAreTheirDrawings()
{
    QFETCH(QString, name);
    QFETCH(QString, other);

    // Each size is its 512-pixel drawing made small, pixels in the right
    // order: close to Qt's own scaling of the drawing (another filter), far
    // from another button's. Scaled premultiplied, as an image with clear
    // pixels must be filtered: Qt 6 filters a PNG's straight alpha as it is,
    // and the clear pixels' colour bleeds into the edges.
    const QImage master =
        QImage(QStringLiteral(":/icons/res/%1.png").arg(name)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage otherMaster =
        QImage(QStringLiteral(":/icons/res/%1.png").arg(other)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(master.size(), QSize(512, 512));
    for (const int size : DeferredIconEngine::buttonSizes()) {
        const QImage image = DeferredIconEngine::rawImage(DeferredIconEngine::buttonFile(name, size), size);
        QCOMPARE(image.size(), QSize(size, size));
        const double own =
            meanDifference(image, master.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const double foreign =
            meanDifference(image, otherMaster.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(own < 8 && foreign > 4 * own,
                 qPrintable(QStringLiteral("size %1: %2 from its drawing, %3 from %4's")
                                .arg(size)
                                .arg(own)
                                .arg(foreign)
                                .arg(other)));
    }
}

void tst_DeferredIconEngine::rawImageReadsRowsOfRgba()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("two.rgba"));
    // Row 0: opaque red, half-transparent green; row 1: clear, opaque white.
    QVERIFY(writeFile(path,
                      QByteArray::fromHex("ff0000ff"
                                          "00ff0080"
                                          "00000000"
                                          "ffffffff")));
    const QImage image = DeferredIconEngine::rawImage(path, 2);
    QCOMPARE(image.size(), QSize(2, 2));
    QCOMPARE(image.pixelColor(0, 0), QColor(255, 0, 0, 255));
    QCOMPARE(image.pixelColor(1, 0), QColor(0, 255, 0, 128));
    QCOMPARE(image.pixelColor(0, 1).alpha(), 0);
    QCOMPARE(image.pixelColor(1, 1), QColor(255, 255, 255, 255));
}

void tst_DeferredIconEngine::rawImageOfTheWrongLengthIsNull_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    QTest::newRow("a byte short") << QByteArray(2 * 2 * 4 - 1, 'x') << 2;
    QTest::newRow("a byte more") << QByteArray(2 * 2 * 4 + 1, 'x') << 2;
    QTest::newRow("empty") << QByteArray() << 2;
    QTest::newRow("no size") << QByteArray(4, 'x') << 0;
}

void tst_DeferredIconEngine::rawImageOfTheWrongLengthIsNull()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("image.rgba"));
    QVERIFY(writeFile(path, bytes));
    QVERIFY(DeferredIconEngine::rawImage(path, size).isNull());
}

void tst_DeferredIconEngine::missingFileIsNull_data()
{
    QTest::addColumn<bool>("raw");
    QTest::newRow("a file Qt decodes") << false;
    QTest::newRow("raw pixels") << true;
}

void tst_DeferredIconEngine::missingFileIsNull()
{
    QFETCH(bool, raw);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("none"));
    const QIcon icon(new DeferredIconEngine({DeferredIconEngine::Source{path, raw ? 16 : 0}}));
    // A widget shows no icon for a null one, and the window falls back to the
    // application's icon.
    QVERIFY(icon.isNull());
    QVERIFY(icon.pixmap(QSize(32, 32)).isNull());
    QVERIFY(icon.availableSizes().isEmpty());
}

void tst_DeferredIconEngine::copiesShareTheImage()
{
    const QIcon first = DeferredIconEngine::buttonIcon(QStringLiteral("settings"));
    QIcon second = first;
    // A copy that changes detaches, which clones the engine; the clone shows
    // the same image.
    second.addPixmap(QPixmap(8, 8));
    QCOMPARE(shown(second, 32, QIcon::Normal), shown(first, 32, QIcon::Normal));
    QCOMPARE(shown(first, 32, QIcon::Normal), shown(plainButtonIcon(QStringLiteral("settings")), 32, QIcon::Normal));
}

QTEST_MAIN(tst_DeferredIconEngine)
#include "tst_deferrediconengine.moc"
