// The application's style: the platform's own, with a cheaper first paint,
// and with group boxes framed where Qt 6.4's Fusion framed them, the look the
// window was designed with, on whichever Qt it runs. The cheaper paint gives
// the same pixels; what changes is only how Qt gets there: on the GUI thread
// alone, and without Qt's image-format plugins (see the .cpp).
#pragma once

#include <QPixmap>
#include <QProxyStyle>

class TFirstPaintStyle : public QProxyStyle
{
public:
    // Plain paints the same pixels the straightforward way: each fill in one
    // go, and Fusion's frame picture loaded as Qt loads a picture. The tests
    // set it beside the cheap way to show that this changes no pixel.
    enum class Way { Cheap, Plain };

    explicit TFirstPaintStyle(Way way = Way::Cheap);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawItemPixmap(QPainter *painter, const QRect &rect, int alignment, const QPixmap &pixmap) const override;

private:
    template <class Paint>
    void InBands(QPainter *painter, const QRect &rect, Paint paint) const;

    Way m_way;
    QPixmap m_groupBoxFrame; // Fusion's frame picture, when the platform's style is Fusion
};
