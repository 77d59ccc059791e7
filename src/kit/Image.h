// A picture at its natural size that takes a click (press and release on it)
// while enabled.
#pragma once

#include "kit/Clickable.h"

#include <QLabel>

class TImage : public TClickable<QLabel>
{
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);

signals:
    void Click();

protected:
    void Clicked() override { emit Click(); }
};
