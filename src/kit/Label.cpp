#include "kit/Label.h"

#include "kit/FramePacer.h"

#include <QHash>
#include <QImage>
#include <QPainter>

namespace {

// Dark pixels of a text drawn black on white.
int Ink(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 4, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(2, 2 + metrics.ascent()), text);
    p.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// Whether a bold font draws strokes no heavier than its regular face. Wine's
// Tahoma Bold is bold only in its bitmaps of 11 and 12 pixels; at other sizes
// its outlines are of regular weight, with the bold face's wider advances.
// Such a font is drawn twice, one pixel apart, as Windows thickens a bold
// that it synthesises: the strokes become bold and the advances, so the
// layout, stay the bold face's. Measured once per font.
bool DrawsThinBold(const QFont &font)
{
    if (font.weight() < QFont::Bold)
        return false;
    static QHash<QString, bool> measured;
    const QString key = font.key();
    const auto known = measured.constFind(key);
    if (known != measured.cend())
        return *known;
    QFont regular = font;
    regular.setWeight(QFont::Normal);
    const QString sample = QStringLiteral("KELVANTO 0123456789");
    // A real bold face inks well over a tenth more than its regular one.
    const bool thin = Ink(font, sample) * 10 < Ink(regular, sample) * 11;
    measured.insert(key, thin);
    return thin;
}

} // namespace

TLabel::TLabel(QWidget *parent)
    : TClickable(parent)
{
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
    // A label of its own colour fills its whole rectangle: what lies beneath
    // need not be painted first when the caption changes.
    setAttribute(Qt::WA_OpaquePaintEvent, m_color.isValid() && m_color.alpha() == 255);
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
    // Without a colour of its own a label takes its parent's: its parent's
    // face shows through, inside a group box as on the window.
    if (m_color.isValid())
        p.fillRect(rect(), m_color);
    if (isEnabled()) {
        DrawCaption(p, rect(), palette().color(QPalette::Active, QPalette::WindowText));
        return;
    }
    // Disabled text is engraved, as on the desktop the window was designed
    // for: a highlight one pixel right and down, the shadow over it in place.
    DrawCaption(p, rect().translated(1, 1), QColor(255, 255, 255));
    DrawCaption(p, rect(), QColor(128, 128, 128));
}

void TLabel::DrawCaption(QPainter &p, const QRect &r, const QColor &color) const
{
    p.setPen(color);
    p.drawText(r, int(m_alignment), m_caption);
    if (DrawsThinBold(font()))
        p.drawText(r.translated(1, 0), int(m_alignment), m_caption);
}
