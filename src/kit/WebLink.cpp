/*
 * Measures the link text afresh on each query, with the font, rectangle and alignment used to
 * paint it, so a new caption or alignment needs only a repaint.
 */
#include "kit/WebLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TWebLink::TWebLink(QWidget *parent)
    : TClickable(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the pointer would
    // not change on hovering.
    setMouseTracking(true);
}

void TWebLink::setText(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TWebLink::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QFont TWebLink::LinkFont() const
{
    QFont f = font();
    f.setUnderline(true);
    return f;
}

QRect TWebLink::TextRect() const
{
    // Must keep the same arguments as drawText in paintEvent, or the clickable area drifts off the
    // text.
    return QFontMetrics(LinkFont()).boundingRect(rect(), int(m_alignment), m_caption);
}

void TWebLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setFont(LinkFont());
    p.setPen(QColor(0, 0, 255));
    p.drawText(rect(), int(m_alignment), m_caption);
}

void TWebLink::mouseMoveEvent(QMouseEvent *event)
{
    if (InClickArea(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TWebLink::leaveEvent(QEvent *)
{
    unsetCursor();
}

void TWebLink::Open()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QDesktopServices::openUrl(m_address); // a failure is not reported
    QApplication::restoreOverrideCursor();
    // Set whatever openUrl returned, so it records an attempt.
    m_visited = true;
}
