// Repaints at most once per display frame. A value may change on every pass of
// a busy loop; no screen shows more than its refresh rate, so a widget that
// asks for a repaint is only marked, and all marked widgets repaint together
// at the next frame boundary, always showing their latest value.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class TFramePacer : public QObject
{
public:
    static TFramePacer &Instance();

    // Marks the widget for repaint at the next frame; `pending` is the widget's
    // own mark, so a widget marked already costs one test. A widget whose
    // updates are disabled gets them enabled again (which repaints it).
    void Schedule(QWidget *widget, bool &pending);
    // Repaints all marked widgets now.
    void Flush();

    int FrameIntervalMs() const { return m_intervalMs; }

private:
    TFramePacer();

    struct Mark
    {
        QPointer<QWidget> widget;
        bool *pending;
    };
    QVector<Mark> m_pending;
    QTimer m_timer;
    QElapsedTimer m_sinceFlush;
    int m_intervalMs = 16;
};
