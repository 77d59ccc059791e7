// Repaints at most once per display frame. A value may change on every pass of
// a busy loop; no screen shows more than its refresh rate, so a widget whose
// value changes is only marked, and all marked widgets are brought on screen
// together at the next frame boundary, always with their latest value.
//
// Frames are the slots of a clock that ticks at the screen's refresh rate
// (60 Hz when the screen does not tell). At most one flush falls in a slot:
// a change in a slot that has not had one yet is shown at the next pass of
// the message pump; a change after it, at the start of the next slot.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

class QWidget;

// Whether two texts are the same, told cheaply where they are one shared
// text or differ in length or first character (a busy loop's displays set
// one of a few shared texts over and over).
inline bool SameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData() || a.isEmpty())
        return true;
    return *a.constData() == *b.constData() && a == b;
}

// Copies a text in place, without a call into Qt: a shared literal or raw
// text (what a busy loop's displays set) is a copy of three words.
inline void CopyText(QString &to, const QString &from)
{
    to.data_ptr() = from.data_ptr();
}

class TFramePacer : public QObject
{
public:
    // What a flush does with a marked widget; the default repaints it, and
    // enables its updates first when they were disabled.
    using FrameDue = void (*)(QWidget *widget);

    // The application's pacer, which lives as long as the application object.
    static TFramePacer &Instance();

    // Marks the widget for the next frame; `pending` is the widget's own mark,
    // so a widget marked already costs one test, made inline: a busy loop's
    // widgets are marked already on nearly every change. The pacer clears the
    // mark before it calls `due`.
    static void Schedule(QWidget *widget, bool &pending, FrameDue due = nullptr)
    {
        if (!pending)
            Instance().Add(widget, pending, due);
    }
    // Brings all marked widgets on screen now (the frame clock counts it).
    void Flush();

    qint64 FrameIntervalNs() const { return m_intervalNs; }
    double FrameRate() const { return 1e9 / double(m_intervalNs); }

private:
    template <class T>
    friend T &ApplicationOwned();
    TFramePacer();
    void Add(QWidget *widget, bool &pending, FrameDue due);
    void Arm();

    struct Mark
    {
        QPointer<QWidget> widget;
        bool *pending;
        FrameDue due;
    };
    QVector<Mark> m_pending;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_intervalNs = 1000000000 / 60;
    qint64 m_lastSlot = -1; // the frame slot of the last flush
};
