// A label as the window needs it: it fills its rectangle with its colour (its
// parent's unless it has one of its own), draws its text engraved while
// disabled, may size itself to its text (keeping its right edge when
// right-aligned), takes a click (press and release on it) only while enabled,
// and repaints only when its caption really changes, at most once per display
// frame.
#pragma once

#include "kit/Clickable.h"

#include <QColor>
#include <QWidget>

class QImage;
class QPainter;
class QStaticText;

class TLabel : public TClickable<QWidget>
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Caption WRITE setText)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)

public:
    explicit TLabel(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void setText(const QString &caption);

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    QSize sizeHint() const override { return size(); }

    // A caption that is a value (a bit cell's "0" or "1") is spoken after the
    // label's accessible name, which tells what it is the value of; any other
    // caption is the name itself unless the label has an accessible name.
    bool CaptionIsValue() const { return m_captionIsValue; }
    void SetCaptionIsValue(bool on) { m_captionIsValue = on; }
    QString SpokenName() const;
    // Whether a click on the label does something: someone takes its Click.
    bool TakesClicks() const;

    // The caption in black as the font draws it here, cut to its ink: one bit
    // a pixel, its offset() where it lies from the point the text is drawn
    // at. What the label paints for a caption that has a committed picture
    // (res/captions), under the name FixedCaptionName(); a null image for a
    // caption of several lines.
    QImage CaptionAsText() const;
    QString FixedCaptionName() const;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *) override;
    void Clicked() override { emit Click(); }

private:
    void FitToText();
    QPointF TextOrigin(const QStaticText &text) const;
    static void DrawLaidOut(QPainter &p, const QStaticText &text, QPointF at, const QColor &color, bool twice);
    void DrawLines(QPainter &p, const QRect &area, const QColor &color, bool twice) const;

    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    QColor m_color;
    bool m_autoSize = false;
    bool m_paintPending = false;
    bool m_captionIsValue = false;
};
