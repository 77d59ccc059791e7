// How every clickable control of the kit takes a click: a left press and its
// release both on the click area, while the control is enabled. A double
// click is one click (the controls have no double-click action), and a press
// held while the control is disabled is forgotten.
#pragma once

#include <QEvent>
#include <QMouseEvent>

template <class Base>
class TClickable : public Base
{
public:
    using Base::Base;

protected:
    // The click area; the whole control unless a control says otherwise.
    virtual bool InClickArea(const QPoint &pos) const { return this->rect().contains(pos); }
    virtual void Clicked() = 0;

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton && InClickArea(event->position().toPoint());
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = m_pressed && event->button() == Qt::LeftButton && InClickArea(event->position().toPoint());
        m_pressed = false;
        if (click)
            Clicked();
    }

    // Qt's default takes the second press of a double click for a press.
    void mouseDoubleClickEvent(QMouseEvent *) override { m_pressed = false; }

    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            m_pressed = false;
        Base::changeEvent(event);
    }

private:
    bool m_pressed = false;
};
