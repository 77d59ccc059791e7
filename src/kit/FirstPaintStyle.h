// The application's style: the platform's own, with a cheaper first paint.
// It paints the same pixels; what changes is only how Qt gets there: on the
// GUI thread alone, and without Qt's image-format plugins (see the .cpp).
#pragma once

#include <QProxyStyle>

class TFirstPaintStyle : public QProxyStyle
{
public:
    TFirstPaintStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawItemPixmap(QPainter *painter, const QRect &rect, int alignment, const QPixmap &pixmap) const override;
};
