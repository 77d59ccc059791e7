// The application's style: the platform's own, with a cheaper first paint.
// It paints the same pixels; what changes is only how Qt gets there (see
// Style.cpp).
#pragma once

#include <QProxyStyle>

class TStyle : public QProxyStyle
{
public:
    TStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawItemPixmap(QPainter *painter, const QRect &rect, int alignment, const QPixmap &pixmap) const override;
};
