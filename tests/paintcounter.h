// Counts the paint events of a set of widgets, each on its own, and notes the
// text each one had when it last painted (what a label or line edit draws).
#pragma once

#include "caption.h"

#include <QEvent>
#include <QObject>
#include <map>

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(const QList<QWidget *> &widgets)
    {
        for (QWidget *w : widgets) {
            w->installEventFilter(this);
            m_log[w];
        }
    }

    int Paints(QWidget *w) const { return m_log.at(w).paints; }
    // All the widgets' paints together.
    int Paints() const
    {
        int sum = 0;
        for (const auto &[w, entry] : m_log)
            sum += entry.paints;
        return sum;
    }
    QString Painted(QWidget *w) const { return m_log.at(w).text; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = static_cast<QWidget *>(receiver);
            Entry &e = m_log[w];
            ++e.paints;
            e.text = CaptionOf(w);
        }
        return false;
    }

private:
    struct Entry
    {
        int paints = 0;
        QString text;
    };
    std::map<QWidget *, Entry> m_log;
};
