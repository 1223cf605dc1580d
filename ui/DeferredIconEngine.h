#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QString>
#include <QVector>

// An icon from image files that are not decoded while the window is built.
// A QIcon made from a file decodes every image in it at once: the window's
// button images and every size of the multi-size window icon took about a
// fifth of the start-up before the first probe, although offscreen the
// window icon is never drawn and the web button stays hidden until a device
// with a web page is selected.
//
// The files are read when the icon is first drawn or measured; the icon then
// shows what an ordinary QIcon of the same images shows.
class DeferredIconEngine : public QIconEngine
{
public:
    // An image file: one Qt's image readers decode (size 0), or square rows
    // of 8-bit RGBA pixels without a header, SIZE pixels wide.
    struct Source
    {
        QString fileName;
        int size = 0;
    };

    explicit DeferredIconEngine(const QVector<Source> &sources);

    static QIcon icon(const QString &fileName);
    // A button's image in the sizes the program ships, as raw pixels
    // (":/buttons/NAME-SIZE.rgba"): the icon draws the one that fits best.
    static QIcon buttonIcon(const QString &name);
    static const QVector<int> &buttonSizes();
    static QString buttonFile(const QString &name, int size);
    // The image of a file of raw pixels; null when the file is not one.
    static QImage rawImage(const QString &fileName, int size);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override;
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
#if QT_VERSION_MAJOR >= 6
    // Qt 6 made this virtual function non-const; the one signature of this
    // class that differs between the two.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return sizes(mode, state);
    }
#else
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return sizes(mode, state);
    }
#endif
    void virtual_hook(int id, void *data) override;

private:
    QIcon &loaded() const;
    QList<QSize> sizes(QIcon::Mode mode, QIcon::State state) const;

    QVector<Source> m_sources;
    mutable QIcon m_icon;
    mutable bool m_loaded = false;
};
