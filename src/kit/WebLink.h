// A label that shows a web address in the link font and opens it with the
// desktop's default handler when its text is clicked. The hand pointer shows
// only over the drawn text; a failure to open is not reported.
#pragma once

#include "kit/Clickable.h"

#include <QFont>
#include <QUrl>
#include <QWidget>

class TWebLink : public TClickable<QWidget>
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Caption WRITE setText)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)

public:
    explicit TWebLink(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void setText(const QString &caption);
    QUrl Address() const { return m_address; }
    void setAddress(const QUrl &address) { m_address = address; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool Visited() const { return m_visited; }

    // The rectangle of the drawn text, in the widget's coordinates.
    QRect TextRect() const;

    // Opens the address (the hourglass pointer while the call runs).
    void Open();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *) override;
    // Only the drawn text is the link.
    bool InClickArea(const QPoint &pos) const override { return TextRect().contains(pos); }
    void Clicked() override { Open(); }

private:
    QFont LinkFont() const;

    QString m_caption;
    QUrl m_address;
    Qt::Alignment m_alignment = Qt::AlignHCenter | Qt::AlignTop;
    bool m_visited = false;
};
