// record's filter: what of the samples goes into the file, and when. It
// holds back samples that may be readings of a port that went away until
// the library has told, marks the time the port was away as a gap, keeps
// the window before a trigger, and cuts the recording at the last edge of
// --edges. It touches neither the port nor the file: the loop hands it the
// samples and the library's word, and it passes levels on to a sink.
#pragma once

#include "Record.h"
#include "io.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvanto::check {

// Where the filter's levels go, in time order: the file (RecordWriter).
class LevelsSink
{
public:
    virtual ~LevelsSink() = default;
    // The file begins at `t0` with `levels`.
    virtual void Begin(int64_t t0, uint32_t levels) = 0;
    virtual void Change(int64_t t, uint32_t levels) = 0;
};

struct Event
{
    int64_t t;
    uint32_t levels;
};

// The pre-trigger window: the latest changes, at most a fixed number; the
// levels before the oldest one kept, and since when they hold.
class Ring
{
public:
    explicit Ring(size_t capacity)
        : m_events(capacity)
    {
    }
    void Start(int64_t t, uint32_t levels)
    {
        m_baseTime = t;
        m_base = levels;
    }
    void Push(const Event &event);
    // Forgets the changes before `from`; the time from which the base levels
    // hold.
    int64_t DropBefore(int64_t from);
    uint32_t Base() const { return m_base; }
    template <typename F>
    void Each(F f) const
    {
        for (size_t i = 0; i < m_count; ++i)
            f(m_events[(m_first + i) % m_events.size()]);
    }

private:
    void Drop();
    std::vector<Event> m_events;
    size_t m_first = 0, m_count = 0;
    uint32_t m_base = 0;
    int64_t m_baseTime = 0;
};

class RecordFilter
{
public:
    // The library's word on the port is asked only while samples look like a
    // gone port's, and then this often: a look at it is no read of the port,
    // and a library that keeps the claim without a thread of its own reads
    // the kernel's list for it then. The library notices a port that went
    // away within its own check period (250 ms), so a sample that looks like
    // a gone port's is held back that long, and more for a loaded machine
    // that runs the library's thread or this loop late (on a guest sharing
    // two busy cores, 300 ms let a gone port's 00h through as edges), before
    // it is written as levels. Holding only delays writing.
    static constexpr int64_t kStateCheckNs = 10'000'000;
    static constexpr int64_t kNoticeNs = 1'000'000'000;
    // A port that reads like a gone one this often in that time is busy, not
    // gone: held samples are let go rather than kept without bound.
    static constexpr size_t kHeldEvents = 4096;
    static constexpr size_t kRingEvents = 1 << 16;

    // `pins`: the levels words' gap and trigger bits; the trigger's edge,
    // --edges, --pre and --for from `options`. `summary`: its trigger and
    // port-gone fields are counted here.
    RecordFilter(const RecordOptions &options, uint32_t gapBit, uint32_t triggerBit, LevelsSink &sink,
                 RecordSummary &summary);

    // The first sample's levels at `t`, the start, and the library's word
    // then (nullptr: it tells nothing). Without a trigger, the file begins.
    void Start(int64_t t, uint32_t levels, const PortState *state);

    // The reads paused from `from` on: a gap, until the next sample.
    void Pause(int64_t from);
    // A sample's levels at `t` (the same as before, or changed), read after
    // the look at the clock at `before`; `likeGone`: what a gone port reads.
    void Sample(int64_t t, int64_t before, uint32_t levels, bool likeGone);
    // At `t`, the levels of the last sample hold still.
    void Steady(int64_t t) { Sample(t, t, m_seen & ~m_gapBit, false); }

    // Whether the loop should ask the library about the port at `now`: only
    // while samples are held back or the port is away. A port that goes away
    // reads like one that is gone until it is back, so this misses nothing,
    // and a library that looks for the port only when asked (KeepClaims)
    // makes no pause in the reads while they look ordinary.
    bool Asking() const { return m_watch && (m_holding || m_away); }
    int64_t NextCheck() const { return m_nextCheck; }
    bool Watching() const { return m_watch; }
    // The library's word at `now` (nullptr: it can tell nothing). Returns
    // whether the port is back: the loop then hands Back the levels of a
    // fresh sample.
    bool Told(int64_t now, const PortState *state);
    void Back(int64_t now, uint32_t levels);

    // The end of --for (0: none yet), and when --edges was reached (0: not yet).
    int64_t ForEnd() const { return m_forEnd; }
    int64_t EdgesAt() const { return m_edgesAt; }

    // The recording ends at `t`: the held samples up to then are passed on,
    // and the file begins if it has not (the trigger never came). Told
    // before, when the library is watching, has the last word on them.
    void Finish(int64_t t);

private:
    void StartFile(int64_t from);
    void Release(int64_t until);
    void GoAway(int64_t from);
    void Emit(int64_t t, uint32_t levels, bool counts = true);
    bool Triggers(uint32_t levels) const;
    uint32_t UpToLastEdge(uint32_t levels) const;

    const RecordOptions &m_options;
    uint32_t m_gapBit, m_triggerBit;
    LevelsSink &m_sink;
    RecordSummary &m_summary;
    Ring m_ring;
    uint32_t m_seen = 0;   // as last sampled, held back or not
    uint32_t m_levels = 0; // as last passed on (to the ring or the file)
    bool m_writing = false;
    int64_t m_t0 = 0;       // the file's time 0
    int64_t m_forEnd = 0;   // 0: none yet
    uint64_t m_counted = 0; // edges towards --edges
    int64_t m_edgesAt = 0;  // when --edges was reached
    int64_t m_emitted = 0;  // the time of the last change passed on

    // The port going away, as the library tells it.
    bool m_watch = false; // the library tells
    uint32_t m_losses = 0;
    int64_t m_checked = 0, m_nextCheck = 0; // the last look at its state, and the next
    int64_t m_back = 0;                     // the port was last back (or the recording began)
    bool m_away = false;                    // gone: a gap in the file
    int64_t m_awaySince = 0;
    bool m_holding = false;    // samples like a gone port's are held back...
    int64_t m_holdFrom = 0;    // ...since then
    std::vector<Event> m_held; // at most kHeldEvents
};

} // namespace kelvanto::check
