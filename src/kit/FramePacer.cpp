#include "kit/FramePacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

TFramePacer &TFramePacer::Instance()
{
    static TFramePacer pacer;
    return pacer;
}

TFramePacer::TFramePacer()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const qreal hz = screen->refreshRate();
        if (hz >= 20 && hz <= 500)
            m_intervalMs = int(std::floor(1000.0 / hz));
    }
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TFramePacer::Flush);
    m_sinceFlush.start();
}

void TFramePacer::Schedule(QWidget *widget, bool &pending)
{
    if (pending)
        return;
    pending = true;
    m_pending.append({widget, &pending});
    if (!m_timer.isActive()) {
        const qint64 due = m_intervalMs - m_sinceFlush.elapsed();
        m_timer.start(int(std::clamp<qint64>(due, 0, m_intervalMs)));
    }
}

void TFramePacer::Flush()
{
    m_timer.stop();
    const auto pending = std::exchange(m_pending, {});
    for (const Mark &m : pending) {
        if (!m.widget)
            continue;
        *m.pending = false;
        if (m.widget->updatesEnabled())
            m.widget->update();
        else
            m.widget->setUpdatesEnabled(true);
    }
    m_sinceFlush.restart();
}
