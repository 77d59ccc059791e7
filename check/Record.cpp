#include "Record.h"

#include "Pins.h"
#include "PortKnowledge.h"
#include "Vcd.h"
#include "io.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>
#include <limits>

namespace kelvanto::check {

namespace {

// steady_clock's time, asked of the C library directly: the loop looks at it
// every few reads, and one call less is a few per cent under an emulator.
int64_t Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Only the five input bits of Status: bits 0-2 are no line (bit 0 is an EPP
// time-out flag on some ports), and a change there is no edge.
constexpr uint8_t kStatusLines = 0xF8;
constexpr uint8_t kCommandLines = 0x0F;

// One sample of the registers, packed: Status in bits 0-7, with --all Data in
// 8-15 and Command in 16-23. Compared as it is read; turned into pin levels
// only when it changed.
template <bool All>
inline uint32_t Sample(uint16_t base)
{
    uint32_t raw = PortIn(uint16_t(base + 1)) & kStatusLines;
    if constexpr (All)
        raw |= uint32_t(PortIn(base)) << 8 | uint32_t(PortIn(uint16_t(base + 2)) & kCommandLines) << 16;
    return raw;
}

// What a port that went away reads: through ppdev the kernel answers 00h
// on every register until the library notices, and the library FFh from
// then on. Only samples like these can be readings of a port that is gone.
template <bool All>
constexpr bool LikeGone(uint32_t raw)
{
    constexpr uint32_t ones = All ? kStatusLines | 0xFFu << 8 | uint32_t(kCommandLines) << 16 : kStatusLines;
    return raw == 0 || raw == ones;
}

// The library's word on the port is asked only while samples look like a
// gone port's, and then this often: a look at it is no read of the port,
// and a library that keeps the claim without a thread of its own reads the
// kernel's list for it then. The library notices a port that went away
// within its own check period (250 ms), so a sample that looks like a gone
// port's is held back that long, and more for a loaded machine that runs
// the library's thread or this loop late (on a guest sharing two busy
// cores, 300 ms let a gone port's 00h through as edges), before it is
// written as levels. Holding only delays writing.
constexpr int64_t kStateCheckNs = 10'000'000;
constexpr int64_t kNoticeNs = 1'000'000'000;
// A port that reads like a gone one this often in that time is busy, not
// gone: held samples are let go rather than kept without bound.
constexpr size_t kHeldEvents = 4096;

// A user watching a long recording sees it going: a few times a second.
constexpr int64_t kProgressNs = 250'000'000;

// How often the loop looks at the clock, and what a recording can claim.
struct Pace
{
    uint32_t readsPerCheck = 1;
    int64_t unitNs = 1000;
    int64_t gapThresholdNs = 10'000;
};

// Reading the clock costs about as much as a read of a fast port (the
// simulated one, or a port on the mainboard's LPC bus), and under an emulator
// a tenth of a PPRSTATUS ioctl or more. So the loop reads the clock only
// every few reads: as many as keep the clock's share of the loop near 1 %.
// The gap threshold grows with them, but no shorter pause than ten steps of
// the file's time is a gap anyway. A change is timed at once, by the look at
// the clock right after the read that saw it.
// Each cost is the least of a few rounds: the first round also pays for
// bringing the code and data at hand (under an emulator, for translating
// the code), which is no part of the loop's pace.
template <bool All>
Pace Measure(uint16_t base)
{
    volatile uint32_t sink = 0;
    constexpr int rounds = 4;
    double clockNs = HUGE_VAL, readNs = HUGE_VAL;
    for (int round = 0; round < rounds; ++round) {
        constexpr int clockCalls = 64;
        const int64_t t0 = Now();
        for (int i = 0; i < clockCalls; ++i)
            sink = sink + uint32_t(Now());
        clockNs = std::min(clockNs, double(Now() - t0) / (clockCalls + 1));
    }
    for (int round = 0; round < rounds; ++round) {
        uint64_t reads = 0;
        int64_t t0 = Now(), t = t0;
        while (t - t0 < 500'000) {
            for (int i = 0; i < 16; ++i)
                sink = sink + Sample<All>(base);
            reads += 16;
            t = Now();
        }
        readNs = std::min(readNs, (double(t - t0) - clockNs * double(reads / 16)) / double(reads));
    }
    readNs = std::max(0.1, readNs);

    Pace pace;
    const double perCheck = std::clamp(std::ceil(clockNs / (0.01 * readNs)), 1.0, 65536.0);
    pace.readsPerCheck = uint32_t(perCheck);
    const double periodNs = perCheck * readNs + clockNs;
    pace.unitNs = periodNs <= 100 ? 100 : 1000;
    // A pause four times the usual time between two looks at the clock is no
    // longer the loop's own pace: the process was descheduled, or an
    // interrupt took the processor.
    pace.gapThresholdNs = std::max(int64_t(4 * periodNs), 10 * pace.unitNs);
    return pace;
}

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
    void Push(const Event &event)
    {
        if (m_count == m_events.size())
            Drop(); // full: the window gets shorter
        m_events[(m_first + m_count++) % m_events.size()] = event;
    }
    // Forgets the changes before `from`; the time from which the base levels
    // hold.
    int64_t DropBefore(int64_t from)
    {
        while (m_count && m_events[m_first].t < from)
            Drop();
        return std::max(from, m_baseTime);
    }
    uint32_t Base() const { return m_base; }
    template <typename F>
    void Each(F f) const
    {
        for (size_t i = 0; i < m_count; ++i)
            f(m_events[(m_first + i) % m_events.size()]);
    }

private:
    void Drop()
    {
        m_base = m_events[m_first].levels;
        m_baseTime = m_events[m_first].t;
        m_first = (m_first + 1) % m_events.size();
        --m_count;
    }
    std::vector<Event> m_events;
    size_t m_first = 0, m_count = 0;
    uint32_t m_base = 0;
    int64_t m_baseTime = 0;
};

constexpr size_t kRingEvents = 1 << 16;

class Recorder
{
public:
    Recorder(const RecordOptions &options, int fd, const volatile std::sig_atomic_t &stop)
        : m_options(options),
          m_fd(fd),
          m_stop(stop),
          m_ring(options.triggerPin ? kRingEvents : 1)
    {
        for (const Pin &pin : SignalPins)
            if (options.all || pin.reg == Register::Status) {
                if (&pin == options.triggerPin)
                    m_triggerBit = uint32_t(1) << m_pins.size();
                m_pins.push_back(&pin);
                m_summary.wires.push_back(WireName(pin));
            }
        m_gapBit = uint32_t(1) << m_pins.size();
        m_summary.wires.push_back("sampling_gap");
        m_summary.edges.assign(m_pins.size(), 0);
        m_held.reserve(kHeldEvents);
    }

    template <bool All>
    RecordSummary Run()
    {
        const Pace pace = Measure<All>(m_options.base);
        m_summary.unitNs = pace.unitNs;
        m_summary.pauseThresholdNs = pace.gapThresholdNs;
        m_summary.gapThresholdNs = std::max<int64_t>(pace.gapThresholdNs, m_options.gap.count());
        // The file's time may run ahead of the clock by this much before the
        // changes that push it are left out under a gap (see Write).
        m_lagTicks = uint64_t(m_summary.gapThresholdNs / pace.unitNs);
        m_writer.emplace(m_fd, pace.unitNs, m_summary.wires, "kelvanto-check " KELVANTO_VERSION);

        const uint16_t base = m_options.base;
        m_sample = &Sample<All>;
        const int64_t start = Now();
        uint32_t raw = Sample<All>(base);
        m_levels = m_seen = Levels(raw);
        uint64_t reads = 1;
        m_ring.Start(start, m_levels);
        if (!m_options.triggerPin) {
            StartFile(start);
            if (m_options.forDuration)
                m_forEnd = start + m_options.forDuration->count();
        }
        const auto state = StateAt(base);
        m_watch = state && state->state != PortStateUnknown;
        m_losses = state ? state->losses : 0;
        m_look = m_checked = m_back = start;
        m_nextCheck = start + kStateCheckNs;
        m_nextProgress = start + kProgressNs;
        int64_t due = Due();
        for (;;) {
            uint32_t fresh;
            uint32_t k = 0;
            do {
                fresh = Sample<All>(base);
                ++k;
            } while (fresh == raw && k < pace.readsPerCheck);
            reads += k;
            int64_t now = Now();
            const int64_t pauseNs = now - m_look;
            const bool paused = pauseNs > pace.gapThresholdNs;
            // The usual look: no change, no pause, nothing due and no signal.
            // It costs the loop no more than the clock, so that a slow port
            // (a read through ppdev takes a microsecond or more) is read
            // nearly as often as a bare loop would.
            if (fresh == raw && !paused && now < due && !m_stop) {
                m_look = now;
                continue;
            }
            // Edges in a pause may be missed: the file says where.
            if (paused) {
                ++m_summary.pauses;
                m_summary.longestPauseNs = std::max(m_summary.longestPauseNs, pauseNs);
                if (pauseNs > m_summary.gapThresholdNs)
                    Observe(m_look, m_seen | m_gapBit, false);
                // The pause may have come after the last read: the gap ends
                // with the levels of a read made after it, so that an edge in
                // the pause is timed at the gap's end, not a look later.
                if (fresh == raw) {
                    fresh = Sample<All>(base);
                    ++reads;
                    now = Now();
                }
            }
            if (m_forEnd && now >= m_forEnd) {
                Finish(m_forEnd, Ending::Duration);
                break;
            }
            if (fresh != raw) {
                raw = fresh;
                Observe(now, Levels(raw), LikeGone<All>(raw));
            } else {
                Observe(now, m_seen & ~m_gapBit, false);
            }
            if (Asking() && now >= m_nextCheck)
                raw = CheckPort(now, raw);
            if (m_writing)
                CatchUp(now);
            if (m_options.progress && now >= m_nextProgress) {
                m_summary.bytes = m_writer->Bytes();
                m_options.progress(m_summary, now - start);
                m_nextProgress = now + kProgressNs;
            }
            m_look = now;
            if (m_writer->Error()) {
                m_summary.ending = Ending::WriteError;
                m_summary.writeError = m_writer->Error();
                break;
            }
            if (m_options.edges && m_counted >= *m_options.edges) {
                Finish(m_edgesAt, Ending::Edges);
                break;
            }
            if (m_stop) {
                m_summary.signal = m_stop;
                Finish(now, Ending::Signal);
                break;
            }
            due = Due();
        }
        const int64_t finish = Now();
        m_summary.reads = reads;
        m_summary.readsPerSecond = double(reads) * 1e9 / double(std::max<int64_t>(1, finish - start));
        if (!m_summary.writeError && m_writer->Error()) {
            m_summary.ending = Ending::WriteError;
            m_summary.writeError = m_writer->Error();
        }
        return m_summary;
    }

private:
    // Whether the loop asks the library about the port: only while samples
    // are held back or the port is away. A port that goes away reads like
    // one that is gone until it is back, so this misses nothing, and a
    // library that looks for the port only when asked (KeepClaims) makes no
    // pause in the reads while they look ordinary.
    bool Asking() const { return m_watch && (m_holding || m_away); }

    // The next time the loop has something to do besides reading: the end
    // of --for, or a look at the library's word on the port. Either moves
    // only when the loop does more than a look at the clock.
    int64_t Due() const
    {
        constexpr int64_t never = std::numeric_limits<int64_t>::max();
        if (m_behind)
            return 0; // every look: the file's time waits for the clock
        return std::min(
            {m_forEnd ? m_forEnd : never, Asking() ? m_nextCheck : never, m_options.progress ? m_nextProgress : never});
    }

    uint32_t Levels(uint32_t raw) const
    {
        uint32_t levels = 0;
        for (size_t i = 0; i < m_pins.size(); ++i) {
            const Pin &pin = *m_pins[i];
            const uint8_t value = uint8_t(raw >> (pin.reg == Register::Status ? 0
                                                  : pin.reg == Register::Data ? 8
                                                                              : 16));
            levels |= uint32_t(PinHigh(pin, value)) << i;
        }
        return levels;
    }

    bool Triggers(uint32_t levels) const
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

    // The file begins: at `from`, or later when the window has less.
    void StartFile(int64_t from)
    {
        m_t0 = m_ring.DropBefore(from);
        m_writing = true;
        const uint32_t first = m_ring.Base();
        m_writer->Begin(first);
        m_fileLevels = first;
        if (first & m_gapBit)
            Gap(true, m_t0);
        m_ring.Each([this](const Event &event) { Write(event); });
    }

    // A sample's levels at `t`: written, or held back while they may be
    // readings of a port that went away.
    void Observe(int64_t t, uint32_t levels, bool likeGone)
    {
        if (levels == m_seen)
            return;
        m_seen = levels;
        if (m_away)
            return; // what a gone port reads is no level of its pins
        if (!m_holding && m_watch && likeGone) {
            m_holding = true;
            m_holdFrom = m_look; // the read that saw it came after the last look at the clock
        }
        if (m_holding && m_held.size() < kHeldEvents) {
            m_held.push_back({t, levels});
            return;
        }
        if (m_holding)
            Release(t);
        Emit(t, levels);
    }

    // Writes the held samples up to `until`; forgets the rest.
    void Release(int64_t until)
    {
        for (const Event &event : m_held) {
            if (event.t > until || m_edgesAt || (m_forEnd && event.t > m_forEnd))
                break;
            Emit(event.t, event.levels);
        }
        m_held.clear();
        m_holding = false;
    }

    // What the library says of the port. A port that is gone now, or went
    // away since the last look however briefly, is a gap in the file: from
    // when the library may have begun to answer for a missing port (not
    // before the port was last back, nor before a sample already written;
    // and not a check period before the last look that found nothing, or
    // the library would have told then) to the first look that finds the
    // port again.
    // Returns the sample the loop compares with: `raw`, or a fresh one of
    // a port that is back.
    uint32_t CheckPort(int64_t now, uint32_t raw)
    {
        const auto state = StateAt(m_options.base);
        if (!state) {
            m_watch = false;
            Release(now);
            return raw;
        }
        const bool gone = state->state == PortStateGone, lost = state->losses != m_losses;
        m_losses = state->losses;
        if ((gone || lost) && !m_away)
            GoAway(std::max({m_holding ? m_holdFrom : m_checked, m_checked - kNoticeNs, m_back}));
        if (m_away && !gone) {
            // The port is back: what it reads from now on are its levels.
            raw = m_sample(m_options.base);
            m_away = false;
            m_back = now;
            m_summary.portGoneNs += now - m_awaySince;
            m_seen = Levels(raw);
            Emit(now, m_seen, false);
        } else if (m_holding && now - m_holdFrom > kNoticeNs) {
            Release(now); // a port that is there, reading as it may
        }
        m_checked = now;
        m_nextCheck = now + kStateCheckNs;
        return raw;
    }

    void GoAway(int64_t from)
    {
        Release(from - 1);
        from = std::max(from, m_emitted);
        Emit(from, m_levels | m_gapBit, false);
        m_away = true;
        m_awaySince = from;
        ++m_summary.portGaps;
    }

    // `counts`: a change that counts as an edge (towards --edges, and as a
    // trigger); the levels a port has when it is back do not.
    void Emit(int64_t t, uint32_t levels, bool counts = true)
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
            Write({t, levels});
        m_levels = levels;
    }

    // Of pins that change in the same sample, those past the last edge of
    // --edges are left as they were (the trigger's own pin kept first): the
    // file ends there, with N edges, not more.
    uint32_t UpToLastEdge(uint32_t levels) const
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

    // A wire that changes twice in one step of the file has its second
    // change a step later, so that a pulse shorter than a step is seen. A
    // wire that goes on changing that fast would push the file's time ever
    // further ahead of the clock: once it is ahead by the gap threshold, the
    // changes are left out under a gap, which ends with the levels of the
    // time the clock has caught up.
    void Write(const Event &event)
    {
        const uint64_t tick = Tick(event.t);
        m_latest = event.levels;
        if (!m_behind && m_writer->LastTick() > tick + m_lagTicks) {
            m_behind = true;
            Put(m_writer->LastTick(), m_fileLevels | m_gapBit, event.t);
        }
        if (!m_behind || tick > m_writer->LastTick()) {
            m_behind = false;
            Put(tick, event.levels, event.t);
        }
    }

    void CatchUp(int64_t now)
    {
        if (m_behind && Tick(now) > m_writer->LastTick()) {
            m_behind = false;
            Put(Tick(now), m_latest, now);
        }
    }

    void Put(uint64_t tick, uint32_t levels, int64_t t)
    {
        const uint32_t changed = levels ^ m_fileLevels;
        for (size_t i = 0; i < m_pins.size(); ++i)
            m_summary.edges[i] += changed >> i & 1;
        if (changed & m_gapBit)
            Gap(levels & m_gapBit, t);
        m_writer->Change(tick, levels);
        m_fileLevels = levels;
    }

    void Gap(bool begins, int64_t t)
    {
        if (begins) {
            ++m_summary.gaps;
            m_gapStart = t;
        } else {
            m_summary.longestGapNs = std::max(m_summary.longestGapNs, t - m_gapStart);
        }
    }

    uint64_t Tick(int64_t t) const { return uint64_t(std::max<int64_t>(0, t - m_t0) / m_summary.unitNs); }

    void Finish(int64_t t, Ending ending)
    {
        if (m_watch) // the last word on the samples held back
            CheckPort(t, 0);
        if (m_holding)
            Release(t);
        if (m_away)
            m_summary.portGoneNs += std::max<int64_t>(0, t - m_awaySince);
        if (!m_writing) { // the trigger never came: the file holds the window before now
            StartFile(t - m_options.pre.count());
            m_summary.preNs = t - m_t0;
        }
        if (m_behind) { // the last levels, a step after the changes before them at the latest
            m_behind = false;
            Put(std::max(Tick(t), m_writer->LastTick()), m_latest, t);
        }
        if (m_fileLevels & m_gapBit)
            Gap(false, t);
        m_writer->End(Tick(t));
        m_summary.durationNs = int64_t(m_writer->LastTick()) * m_summary.unitNs;
        m_summary.bytes = m_writer->Bytes();
        m_summary.ending = ending;
    }

    const RecordOptions &m_options;
    int m_fd;
    const volatile std::sig_atomic_t &m_stop;
    std::vector<const Pin *> m_pins;
    uint32_t m_gapBit = 0, m_triggerBit = 0;
    std::optional<VcdWriter> m_writer;
    Ring m_ring;
    RecordSummary m_summary;
    uint32_t m_levels = 0;     // as last read
    uint32_t m_fileLevels = 0; // as last written
    bool m_writing = false;
    int64_t m_t0 = 0;     // the file's time 0
    int64_t m_forEnd = 0; // 0: none yet
    int64_t m_gapStart = 0;
    uint64_t m_counted = 0; // edges towards --edges
    int64_t m_edgesAt = 0;  // when --edges was reached
    int64_t m_emitted = 0;  // the time of the last change passed on
    int64_t m_look = 0;     // the last look at the clock
    int64_t m_nextProgress = 0;
    uint64_t m_lagTicks = 0; // how far the file's time may run ahead of the clock
    bool m_behind = false;   // changes left out under a gap until the clock catches up
    uint32_t m_latest = 0;   // the levels last passed to the file, written or not

    // The port going away, as the library tells it.
    uint32_t (*m_sample)(uint16_t) = nullptr;
    bool m_watch = false; // the library tells
    uint32_t m_losses = 0;
    int64_t m_checked = 0, m_nextCheck = 0; // the last look at its state, and the next
    int64_t m_back = 0;                     // the port was last back (or the recording began)
    bool m_away = false;                    // gone: a gap in the file
    int64_t m_awaySince = 0;
    uint32_t m_seen = 0;       // as last sampled, held back or not
    bool m_holding = false;    // samples like a gone port's are held back...
    int64_t m_holdFrom = 0;    // ...since then
    std::vector<Event> m_held; // at most kHeldEvents
};

} // namespace

std::string WireName(const Pin &pin)
{
    return "pin" + std::to_string(pin.number) + "_" + pin.signal;
}

RecordSummary Record(const RecordOptions &options, int fd, const volatile std::sig_atomic_t &stop)
{
    Recorder recorder(options, fd, stop);
    return options.all ? recorder.Run<true>() : recorder.Run<false>();
}

} // namespace kelvanto::check
