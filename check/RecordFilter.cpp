#include "RecordFilter.h"

#include <algorithm>
#include <bit>

namespace kelvanto::check {

void Ring::Push(const Event &event)
{
    if (m_count == m_events.size())
        Drop(); // full: the window gets shorter
    m_events[(m_first + m_count++) % m_events.size()] = event;
}

int64_t Ring::DropBefore(int64_t from)
{
    while (m_count && m_events[m_first].t < from)
        Drop();
    return std::max(from, m_baseTime);
}

void Ring::Drop()
{
    m_base = m_events[m_first].levels;
    m_baseTime = m_events[m_first].t;
    m_first = (m_first + 1) % m_events.size();
    --m_count;
}

RecordFilter::RecordFilter(const RecordOptions &options, uint32_t gapBit, uint32_t triggerBit, LevelsSink &sink,
                           RecordSummary &summary)
    : m_options(options),
      m_gapBit(gapBit),
      m_triggerBit(triggerBit),
      m_sink(sink),
      m_summary(summary),
      m_ring(triggerBit ? kRingEvents : 1)
{
    m_held.reserve(kHeldEvents);
}

void RecordFilter::Start(int64_t t, uint32_t levels, const PortState *state)
{
    m_levels = m_seen = levels;
    m_ring.Start(t, levels);
    if (!m_triggerBit) {
        StartFile(t);
        if (m_options.forDuration)
            m_forEnd = t + m_options.forDuration->count();
    }
    m_watch = state && state->state != PortStateUnknown;
    m_losses = state ? state->losses : 0;
    m_checked = m_back = t;
    m_nextCheck = t + kStateCheckNs;
}

// The file begins: at `from`, or later when the window has less.
void RecordFilter::StartFile(int64_t from)
{
    m_t0 = m_ring.DropBefore(from);
    m_writing = true;
    m_sink.Begin(m_t0, m_ring.Base());
    m_ring.Each([this](const Event &event) { m_sink.Change(event.t, event.levels); });
}

void RecordFilter::Pause(int64_t from)
{
    Sample(from, from, m_seen | m_gapBit, false);
}

// Written, or held back while they may be readings of a port that went
// away.
void RecordFilter::Sample(int64_t t, int64_t before, uint32_t levels, bool likeGone)
{
    if (levels == m_seen)
        return;
    m_seen = levels;
    if (m_away)
        return; // what a gone port reads is no level of its pins
    if (!m_holding && m_watch && likeGone) {
        m_holding = true;
        m_holdFrom = before;
    }
    if (m_holding && m_held.size() < kHeldEvents) {
        m_held.push_back({t, levels});
        return;
    }
    if (m_holding)
        Release(t);
    Emit(t, levels);
}

// Passes on the held samples up to `until`; forgets the rest.
void RecordFilter::Release(int64_t until)
{
    for (const Event &event : m_held) {
        if (event.t > until || m_edgesAt || (m_forEnd && event.t > m_forEnd))
            break;
        Emit(event.t, event.levels);
    }
    m_held.clear();
    m_holding = false;
}

// A port that is gone now, or went away since the last look however
// briefly, is a gap in the file: from when the library may have begun to
// answer for a missing port (not before the port was last back, nor before
// a sample already passed on; and not a check period before the last look
// that found nothing, or the library would have told then) to the first
// look that finds the port again.
bool RecordFilter::Told(int64_t now, const PortState *state)
{
    if (!state) {
        m_watch = false;
        Release(now);
        return false;
    }
    const bool gone = state->state == PortStateGone, lost = state->losses != m_losses;
    m_losses = state->losses;
    if ((gone || lost) && !m_away)
        GoAway(std::max({m_holding ? m_holdFrom : m_checked, m_checked - kNoticeNs, m_back}));
    const bool back = m_away && !gone;
    if (back) {
        m_away = false;
        m_back = now;
        m_summary.portGoneNs += now - m_awaySince;
    } else if (m_holding && now - m_holdFrom > kNoticeNs) {
        Release(now); // a port that is there, reading as it may
    }
    m_checked = now;
    m_nextCheck = now + kStateCheckNs;
    return back;
}

// The port is back: what it reads from now on are its levels.
void RecordFilter::Back(int64_t now, uint32_t levels)
{
    m_seen = levels;
    Emit(now, levels, false);
}

void RecordFilter::GoAway(int64_t from)
{
    Release(from - 1);
    from = std::max(from, m_emitted);
    Emit(from, m_levels | m_gapBit, false);
    m_away = true;
    m_awaySince = from;
    ++m_summary.portGaps;
}

bool RecordFilter::Triggers(uint32_t levels) const
{
    const bool was = m_levels & m_triggerBit, is = levels & m_triggerBit;
    switch (m_options.triggerEdge) {
    case Edge::Rise:
        return !was && is;
    case Edge::Fall:
        return was && !is;
    case Edge::Change:
        break;
    }
    return was != is;
}

// `counts`: a change that counts as an edge (towards --edges, and as a
// trigger); the levels a port has when it is back do not.
void RecordFilter::Emit(int64_t t, uint32_t levels, bool counts)
{
    if (levels == m_levels || m_edgesAt)
        return; // after the last edge of --edges, the file ends
    m_emitted = t;
    if (counts && m_triggerBit && !m_summary.triggered && Triggers(levels)) {
        m_summary.triggered = true;
        StartFile(t - m_options.pre.count());
        m_summary.preNs = t - m_t0;
        if (m_options.forDuration)
            m_forEnd = t + m_options.forDuration->count();
    }
    if (counts && m_options.edges && (m_summary.triggered || !m_triggerBit)) {
        levels = UpToLastEdge(levels);
        m_counted += uint64_t(std::popcount((levels ^ m_levels) & ~m_gapBit));
        if (m_counted >= *m_options.edges)
            m_edgesAt = t;
    }
    if (!m_writing)
        m_ring.Push({t, levels});
    else
        m_sink.Change(t, levels);
    m_levels = levels;
}

// Of pins that change in the same sample, those past the last edge of
// --edges are left as they were (the trigger's own pin kept first): the
// file ends there, with N edges, not more.
uint32_t RecordFilter::UpToLastEdge(uint32_t levels) const
{
    const uint64_t left = *m_options.edges - m_counted;
    uint32_t changed = (levels ^ m_levels) & ~m_gapBit;
    for (uint32_t spare = changed & ~m_triggerBit; uint64_t(std::popcount(changed)) > left;) {
        const uint32_t bit = std::bit_floor(spare ? spare : changed);
        spare &= ~bit;
        changed &= ~bit;
        levels ^= bit;
    }
    return levels;
}

void RecordFilter::Finish(int64_t t)
{
    if (m_holding)
        Release(t);
    if (m_away)
        m_summary.portGoneNs += std::max<int64_t>(0, t - m_awaySince);
    if (!m_writing) { // the trigger never came: the file holds the window before now
        StartFile(t - m_options.pre.count());
        m_summary.preNs = t - m_t0;
    }
}

} // namespace kelvanto::check
