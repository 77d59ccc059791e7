#include "kit/Picture.h"

#include "Drawings.h"

#include <QGuiApplication>
#include <QImageReader>

// Read as the PNG file it is, rather than asking every image-format plugin
// whether it knows the file (which loads them all).
QImage ReadPng(const QString &file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The pictures are PNG files with a colour table, and they stay so: one byte
// a pixel, where a pixmap converted for the screen takes four (for the port
// picture 100 KB instead of 400 KB). The painter expands the colours line by
// line as it draws, to the same pixels.
//
// On a screen of another device pixel ratio (a desktop scaled to 150 % or
// 200 %) the port picture and the flags are drawn for that ratio instead, on
// whole device pixels (Drawings.h): as quick as reading a larger picture
// from a file (docs/performance.md, high-density screens), and exact at
// every ratio, where a file would serve only the ratios it was made for.
QPixmap LoadPicture(const QString &resource, qreal ratio)
{
    if (ratio != 1) {
        const QImage drawn = Drawings::ForResource(resource, ratio);
        if (!drawn.isNull())
            return QPixmap::fromImage(drawn, Qt::NoFormatConversion);
    }
    return QPixmap::fromImage(ReadPng(resource), Qt::NoFormatConversion);
}

QPixmap LoadPicture(const char *resource)
{
    // The highest ratio of the screens: on a lower one the picture is drawn
    // scaled down smoothly (TFirstPaintStyle::drawItemPixmap).
    return LoadPicture(QString::fromLatin1(resource), qApp ? qApp->devicePixelRatio() : 1);
}
