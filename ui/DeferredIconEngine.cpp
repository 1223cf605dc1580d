/*
 * Keeps an icon as a list of file names and sizes until its pixels are needed. The static makers
 * only record sources. Painting, measuring, adding images and listing sizes go through loaded(),
 * which fills an inner QIcon once and hands it out from then on. The null check and clone() work
 * in either state without starting the decoding.
 */
#include "ui/DeferredIconEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>

#include <algorithm>
#include <cstring>

DeferredIconEngine::DeferredIconEngine(const QVector<Source> &sources)
    : m_sources(sources)
{
}

QIcon DeferredIconEngine::icon(const QString &fileName)
{
    // The QIcon takes ownership of the engine. Size 0 leaves the format to Qt's image readers.
    return QIcon(new DeferredIconEngine({Source{fileName, 0}}));
}

QIcon DeferredIconEngine::buttonIcon(const QString &name)
{
    QVector<Source> sources;
    for (const int size : buttonSizes())
        sources.append(Source{buttonFile(name, size), size});
    return QIcon(new DeferredIconEngine(sources));
}

const QVector<int> &DeferredIconEngine::buttonSizes()
{
    // A button's 16 pixels on screens scaled up to four times.
    static const QVector<int> sizes{16, 24, 32, 48, 64};
    return sizes;
}

QString DeferredIconEngine::buttonFile(const QString &name, int size)
{
    return QStringLiteral(":/buttons/%1-%2.rgba").arg(name).arg(size);
}

QImage DeferredIconEngine::rawImage(const QString &fileName, int size)
{
    QFile file(fileName);
    if (size <= 0 || !file.open(QIODevice::ReadOnly))
        return QImage();
    const qint64 bytesPerLine = qint64(size) * 4;
    // Asks for one byte too many so that a longer file shows. At size 16 a row is 64 bytes and the
    // image 1024: 1025 are asked for, and only a read of exactly 1024 passes.
    const QByteArray pixels = file.read(bytesPerLine * size + 1);
    if (pixels.size() != bytesPerLine * size)
        return QImage();
    QImage image(size, size, QImage::Format_RGBA8888);
    for (int y = 0; y < size; ++y)
        std::memcpy(image.scanLine(y), pixels.constData() + y * bytesPerLine, size_t(bytesPerLine));
    return image;
}

QIcon &DeferredIconEngine::loaded() const
{
    if (m_loaded)
        return m_icon;
    // Set before the files are read, so each is tried once even if it fails.
    m_loaded = true;
    for (const Source &source : m_sources) {
        if (source.size == 0) {
            m_icon.addFile(source.fileName);
            continue;
        }
        const QImage image = rawImage(source.fileName, source.size);
        // An unreadable file is left out; the other sizes still serve.
        if (!image.isNull())
            m_icon.addPixmap(QPixmap::fromImage(image));
    }
    return m_icon;
}

void DeferredIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return loaded().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return loaded().pixmap(size, mode, state);
}

void DeferredIconEngine::addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state)
{
    // Loading first sets m_loaded, so the null check counts the added image.
    loaded().addPixmap(pixmap, mode, state);
}

void DeferredIconEngine::addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    loaded().addFile(fileName, size, mode, state);
}

QString DeferredIconEngine::key() const
{
    return QStringLiteral("DeferredIconEngine");
}

QIconEngine *DeferredIconEngine::clone() const
{
    auto *copy = new DeferredIconEngine(m_sources);
    // A copy of what is already decoded shares its images.
    copy->m_icon = m_icon;
    // Goes with the icon: a copy holding images but not the flag would load the sources again and
    // add them twice.
    copy->m_loaded = m_loaded;
    return copy;
}

QList<QSize> DeferredIconEngine::sizes(QIcon::Mode mode, QIcon::State state) const
{
    return loaded().availableSizes(mode, state);
}

void DeferredIconEngine::virtual_hook(int id, void *data)
{
    switch (id) {
    case QIconEngine::IsNullHook:
        // Asked whenever the icon is set; a file that is there is taken to be
        // an image without decoding it, as the program's own images are.
        *reinterpret_cast<bool *>(data) =
            m_loaded ? m_icon.isNull() : std::none_of(m_sources.cbegin(), m_sources.cend(), [](const Source &source) {
                // One existing file is enough. With no sources none_of() is true, and the icon is
                // null.
                return QFileInfo::exists(source.fileName);
            });
        break;
    default:
        QIconEngine::virtual_hook(id, data);
        break;
    }
}
