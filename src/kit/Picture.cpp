#include "kit/Picture.h"

#include <QImageReader>

// The pictures are PNG files with a colour table, and they stay so: one byte
// a pixel, where a pixmap converted for the screen takes four (for the port
// picture 100 KB instead of 400 KB, a sixth of what the window needs beyond
// a window with one label). The painter expands the colours line by line as
// it draws, to the same pixels. Read as the PNG files they are, too, rather
// than asking every image-format plugin whether it knows the file.
QPixmap LoadPicture(const char *resource)
{
    QImageReader reader(QString::fromLatin1(resource), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read(), Qt::NoFormatConversion);
}
