#include "kit/FramePacer.h"

#include "kit/Application.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <utility>

TFramePacer &TFramePacer::Instance()
{
    return ApplicationOwned<TFramePacer>();
}

TFramePacer::TFramePacer()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const qreal hz = screen->refreshRate();
        if (hz >= 20 && hz <= 500)
            m_intervalNs = qint64(1e9 / hz);
    }
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TFramePacer::Flush);
    m_clock.start();
}

void TFramePacer::Add(QWidget *widget, bool &pending, FrameDue due)
{
    pending = true;
    m_pending.append({widget, &pending, due});
    if (!m_timer.isActive())
        Arm();
}

// The flush comes at the next pass of the pump when this frame slot has had
// none yet, else at the first whole millisecond of the next slot (the timer
// never fires early, so two flushes never share a slot).
void TFramePacer::Arm()
{
    const qint64 now = m_clock.nsecsElapsed();
    qint64 waitNs = 0;
    if (now / m_intervalNs <= m_lastSlot)
        waitNs = (m_lastSlot + 1) * m_intervalNs - now;
    m_timer.start(int((waitNs + 999999) / 1000000));
}

void TFramePacer::Flush()
{
    m_timer.stop();
    if (m_pending.isEmpty())
        return;
    m_lastSlot = m_clock.nsecsElapsed() / m_intervalNs;
    // A due action may mark widgets again; they wait for the next frame.
    const QVector<Mark> marks = std::exchange(m_pending, {});
    for (const Mark &m : marks) {
        if (!m.widget)
            continue;
        *m.pending = false;
        if (m.due)
            m.due(m.widget);
        else if (!m.widget->updatesEnabled())
            m.widget->setUpdatesEnabled(true);
        else
            m.widget->update();
    }
}
