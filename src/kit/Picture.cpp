#include "kit/Picture.h"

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
QPixmap LoadPicture(const char *resource)
{
    return QPixmap::fromImage(ReadPng(QString::fromLatin1(resource)), Qt::NoFormatConversion);
}
