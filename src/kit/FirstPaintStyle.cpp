#include "kit/FirstPaintStyle.h"

#include "kit/Picture.h"
#include "kit/QtInternals.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>
#include <vector>

namespace {

// Qt's raster painter hands a large fill to the threads of a pool, starting
// them on its first such fill and waiting for them. The window's fills that
// large are the port picture and the group boxes' frames, painted when the
// window is shown. Painted in bands of fewer spans they stay on the GUI
// thread, to the same pixels: no thread is started, and a start is faster
// and smaller for it (docs/performance.md, third round).
constexpr int SpansPerFill = QtInternals::ThreadedFillSpans - 1;

// Where Fusion 6.4 began a group box's frame: under the title and a radio
// button's indicator, whichever is taller, or near the top for a box with
// neither title nor check box (QtInternals.h). Fusion 6.8 begins it higher,
// which moves the frame's top edge and the faint shade inside it up by four
// rows, over the first radio button of "Párhuzamos port".
QRect DesignedFrame(const QStyleOptionGroupBox &box, const QStyle *fusion)
{
    int top = QtInternals::FusionGroupBoxTopMargin;
    if (!box.text.isEmpty() || (box.subControls & QStyle::SC_GroupBoxCheckBox))
        top += qMax(fusion->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight), box.fontMetrics.height());
    return box.rect.adjusted(0, top, 0, 0);
}

} // namespace

TFirstPaintStyle::TFirstPaintStyle(Way way)
    : m_way(way)
{
    if (baseStyle()->name() != QLatin1String("fusion"))
        return;
    // Fusion's frame picture is one of Qt's resources. Loaded by file name,
    // with the format left to guess, as Fusion loads it, it would load every
    // image-format plugin (JPEG with its library, GIF, ICO) to ask each about
    // a PNG file, which costs start-up time and memory for nothing: it is
    // read as the PNG it is. Should Qt no longer have it, Fusion frames the
    // boxes its own way.
    const QString file = QtInternals::FusionGroupBoxFrame();
    m_groupBoxFrame = way == Way::Cheap ? QPixmap::fromImage(ReadPng(file)) : QPixmap(file);
}

// Paints in bands of rows that make at most SpansPerFill spans between them.
// The region being painted (the widget less the opaque widgets over it)
// gives a row as many spans as it has rectangles in that row: one in most
// rows, up to nine where the cells lie on the port picture.
template <class Paint>
void TFirstPaintStyle::InBands(QPainter *painter, const QRect &rect, Paint paint) const
{
    const QTransform toDevice = painter->deviceTransform();
    const QRegion region = painter->paintEngine()->systemClip();
    if (m_way == Way::Plain || toDevice.type() > QTransform::TxTranslate
        || rect.height() * region.rectCount() <= SpansPerFill) {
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

// Fusion's group boxes: the frame as Fusion 6.4 drew it, from its picture
// where it placed it; the title and check box as the platform draws them.
void TFirstPaintStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                          const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box || !(box->subControls & SC_GroupBoxFrame) || m_groupBoxFrame.isNull()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect frame = DesignedFrame(*box, baseStyle());
    InBands(painter, box->rect,
            [&] { qDrawBorderPixmap(painter, frame, QtInternals::FusionGroupBoxFrameBorder, m_groupBoxFrame); });
    QStyleOptionGroupBox rest = *box;
    rest.subControls &= ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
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

// A picture is drawn for the highest ratio of the screens (LoadPicture): on
// a screen of another ratio it is scaled smoothly, not by whole pixels.
void TFirstPaintStyle::drawItemPixmap(QPainter *painter, const QRect &rect, int alignment, const QPixmap &pixmap) const
{
    if (pixmap.devicePixelRatio() != painter->device()->devicePixelRatio()) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QProxyStyle::drawItemPixmap(painter, rect, alignment, pixmap);
        painter->restore();
        return;
    }
    InBands(painter, rect, [&] { QProxyStyle::drawItemPixmap(painter, rect, alignment, pixmap); });
}
