#include "kit/FirstPaintStyle.h"

#include "kit/Picture.h"
#include "kit/QtInternals.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>
#include <vector>

namespace {

// Qt's raster painter hands a large fill to the threads of a pool, starting
// them on its first such fill and waiting for them. The window's fills that
// large are the port picture and the group boxes' frames, painted when the
// window is shown. Painted in bands of fewer spans they stay on the GUI
// thread, to the same pixels: no thread is started, and a start is faster
// and smaller for it (docs/performance.md, third round).
constexpr int SpansPerFill = QtInternals::ThreadedFillSpans - 1;

// Paints in bands of rows that make at most SpansPerFill spans between them.
// The region being painted (the widget less the opaque widgets over it)
// gives a row as many spans as it has rectangles in that row: one in most
// rows, up to nine where the cells lie on the port picture.
template <class Paint>
void InBands(QPainter *painter, const QRect &rect, Paint paint)
{
    const QTransform toDevice = painter->deviceTransform();
    const QRegion region = painter->paintEngine()->systemClip();
    if (toDevice.type() > QTransform::TxTranslate || rect.height() * region.rectCount() <= SpansPerFill) {
        paint();
        return;
    }
    const QRect onDevice = rect.translated(qRound(toDevice.dx()), qRound(toDevice.dy()));
    std::vector<int> spans(size_t(rect.height()));
    for (const QRect &r : region) {
        const QRect part = r & onDevice;
        for (int y = part.top(); y <= part.bottom(); ++y)
            ++spans[size_t(y - onDevice.top())];
    }
    const auto paintRows = [&](int first, int end) {
        painter->save();
        painter->setClipRect(QRect(rect.left(), rect.top() + first, rect.width(), end - first), Qt::IntersectClip);
        paint();
        painter->restore();
    };
    int first = 0, inBand = 0;
    for (int row = 0; row < rect.height(); ++row) {
        if (inBand + spans[size_t(row)] > SpansPerFill && row > first) {
            paintRows(first, row);
            first = row;
            inBand = 0;
        }
        inBand += spans[size_t(row)];
    }
    paintRows(first, rect.height());
}

// Fusion draws a group box's frame from a picture among Qt's resources that
// it loads by file name, leaving the format to be guessed: that loads every
// image-format plugin (JPEG with its library, GIF, ICO) to ask each about a
// PNG file, which costs start-up time and memory for nothing. Qt keeps a
// picture loaded by file name in its pixmap cache and looks there first, so
// the picture is put there beforehand, read as the PNG it is. Should the
// path or the key not be Qt's any more, Fusion simply loads the picture
// itself, as before.
void PreloadFusionFrame()
{
    const QFileInfo file(QtInternals::FusionGroupBoxFrame());
    if (!file.exists())
        return;
    QPixmapCache::insert(QtInternals::PixmapCacheKey(file), QPixmap::fromImage(ReadPng(file.filePath())));
}

} // namespace

TFirstPaintStyle::TFirstPaintStyle()
{
    if (baseStyle()->name() == QLatin1String("fusion"))
        PreloadFusionFrame();
}

void TFirstPaintStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    InBands(painter, option->rect, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void TFirstPaintStyle::drawItemPixmap(QPainter *painter, const QRect &rect, int alignment, const QPixmap &pixmap) const
{
    InBands(painter, rect, [&] { QProxyStyle::drawItemPixmap(painter, rect, alignment, pixmap); });
}
