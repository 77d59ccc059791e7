#include "kit/Label.h"

#include "kit/FramePacer.h"

#include <QPainter>

TLabel::TLabel(QWidget *parent)
    : TClickable(parent)
{
    // The paint fills the whole rectangle: what lies beneath need not be
    // painted first when the caption changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLabel::setText(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (m_autoSize)
        FitToText();
    TFramePacer::Instance().Schedule(this, m_paintPending);
}

void TLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TLabel::setColor(const QColor &color)
{
    m_color = color;
    setAttribute(Qt::WA_OpaquePaintEvent, !m_color.isValid() || m_color.alpha() == 255);
    update();
}

void TLabel::setAutoSize(bool on)
{
    m_autoSize = on;
}

void TLabel::FitToText()
{
    const int width = fontMetrics().horizontalAdvance(m_caption);
    if (width == this->width())
        return;
    if (m_alignment & Qt::AlignRight)
        setGeometry(geometry().right() + 1 - width, y(), width, height());
    else
        resize(width, height());
}

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color.isValid() ? m_color : palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::WindowText));
    p.drawText(rect(), int(m_alignment), m_caption);
}
