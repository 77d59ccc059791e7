/*
 * Hands the parent to the clickable base, whose Clicked() hook emits Click.
 */
#include "kit/Image.h"

TImage::TImage(QWidget *parent)
    : TClickable(parent)
{
}
