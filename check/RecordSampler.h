// record's sampler: reads the port as fast as it allows and looks at the
// clock only every few reads, and tells the loop when a read found a
// change, when the reads paused (the process was off the processor) and
// when something else is due. What the samples mean for the file is the
// filter's (RecordFilter.h), the file itself the writer's (RecordWriter.h).
#pragma once

#include "Pins.h"
#include "io.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kelvanto::check {

// steady_clock's time, asked of the C library directly: the loop looks at it
// every few reads, and one call less is a few per cent under an emulator.
inline int64_t Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The wires of a recording: the recorded pins, each a bit of a levels word
// in this order, then the sampling gap.
struct RecordedPins
{
    // Status's pins, or all 17 with `all`; `trigger` among them or nullptr.
    RecordedPins(bool all, const Pin *trigger);

    // The pins' levels in a sample (see PortSource).
    uint32_t Levels(uint32_t raw) const;

    std::vector<const Pin *> pins;
    std::vector<std::string> names; // the file's wires: the pins', then "sampling_gap"
    uint32_t gapBit = 0;            // the levels word's bit that marks a gap
    uint32_t triggerBit = 0;        // the trigger's pin, or 0
};

// Only the five input bits of Status: bits 0-2 are no line (bit 0 is an EPP
// time-out flag on some ports), and a change there is no edge.
constexpr uint8_t kStatusLines = 0xF8;
constexpr uint8_t kCommandLines = 0x0F;

// The port through libio.so. One sample of the registers, packed: Status in
// bits 0-7, with --all Data in 8-15 and Command in 16-23. Compared as it is
// read; turned into pin levels only when it changed.
template <bool All>
struct PortSource
{
    uint16_t base;

    uint32_t Sample() const
    {
        uint32_t raw = PortIn(uint16_t(base + 1)) & kStatusLines;
        if constexpr (All)
            raw |= uint32_t(PortIn(base)) << 8 | uint32_t(PortIn(uint16_t(base + 2)) & kCommandLines) << 16;
        return raw;
    }
    static int64_t Now() { return check::Now(); }

    // What a port that went away reads: through ppdev the kernel answers
    // 00h on every register until the library notices, and the library FFh
    // from then on. Only samples like these can be readings of a port that
    // is gone.
    static constexpr bool LikeGone(uint32_t raw)
    {
        constexpr uint32_t ones = All ? kStatusLines | 0xFFu << 8 | uint32_t(kCommandLines) << 16 : kStatusLines;
        return raw == 0 || raw == ones;
    }
};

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
template <typename Source>
Pace Measure(const Source &source)
{
    volatile uint32_t sink = 0;
    constexpr int rounds = 4;
    double clockNs = HUGE_VAL, readNs = HUGE_VAL;
    for (int round = 0; round < rounds; ++round) {
        constexpr int clockCalls = 64;
        const int64_t t0 = source.Now();
        for (int i = 0; i < clockCalls; ++i)
            sink = sink + uint32_t(source.Now());
        clockNs = std::min(clockNs, double(source.Now() - t0) / (clockCalls + 1));
    }
    for (int round = 0; round < rounds; ++round) {
        uint64_t reads = 0;
        int64_t t0 = source.Now(), t = t0;
        while (t - t0 < 500'000) {
            for (int i = 0; i < 16; ++i)
                sink = sink + source.Sample();
            reads += 16;
            t = source.Now();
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

// What the reads since the last look at the clock found.
struct Look
{
    int64_t t = 0;      // the look at the clock after the read of `raw`
    int64_t before = 0; // the look before: the read that saw a change came after it
    uint32_t raw = 0;   // the latest sample
    bool changed = false;
    bool likeGone = false; // changed, to what a port that went away reads
    bool gap = false;      // the reads paused for longer than the gap threshold
};

template <typename Source>
class Sampler
{
public:
    // A pause between two reads longer than the pace's threshold is counted;
    // from `gapNs` on (at least that threshold), it is a gap.
    Sampler(const Source &source, const Pace &pace, int64_t gapNs)
        : m_source(source),
          m_pace(pace),
          m_gapNs(std::max(pace.gapThresholdNs, gapNs))
    {
    }

    // The first sample; the loop's time starts here.
    Look Start()
    {
        m_look = m_source.Now();
        m_raw = m_source.Sample();
        m_reads = 1;
        return {m_look, m_look, m_raw};
    }

    // Reads until a read finds a change, the reads pause, the clock reaches
    // `due` or `stop` is set. Not inlined: alone, the loop keeps its values
    // in registers, where inlined into the caller it spilled them across the
    // library's calls.
    [[gnu::noinline]] Look Next(int64_t due, const volatile std::sig_atomic_t &stop)
    {
        // In locals, which the calls into the library cannot touch: kept in
        // registers across them.
        const Source source = m_source;
        const uint32_t raw = m_raw, readsPerCheck = m_pace.readsPerCheck;
        const int64_t threshold = m_pace.gapThresholdNs;
        int64_t last = m_look;
        uint64_t reads = 0;
        for (;;) {
            uint32_t fresh;
            uint32_t k = 0;
            do {
                fresh = source.Sample();
                ++k;
            } while (fresh == raw && k < readsPerCheck);
            reads += k;
            int64_t now = source.Now();
            const int64_t pauseNs = now - last;
            const bool paused = pauseNs > threshold;
            // The usual look: no change, no pause, nothing due and no signal.
            // It costs the loop no more than the clock, so that a slow port
            // (a read through ppdev takes a microsecond or more) is read
            // nearly as often as a bare loop would.
            if (fresh == raw && !paused && now < due && !stop) {
                last = now;
                continue;
            }
            Look look;
            look.before = last;
            // Edges in a pause may be missed: the file says where.
            if (paused) {
                ++m_pauses;
                m_longestPauseNs = std::max(m_longestPauseNs, pauseNs);
                look.gap = pauseNs > m_gapNs;
                // The pause may have come after the last read: the gap ends
                // with the levels of a read made after it, so that an edge in
                // the pause is timed at the gap's end, not a look later.
                if (fresh == raw) {
                    fresh = source.Sample();
                    ++reads;
                    now = source.Now();
                }
            }
            look.t = m_look = now;
            look.raw = m_raw = fresh;
            look.changed = fresh != raw;
            look.likeGone = look.changed && Source::LikeGone(fresh);
            m_reads += reads;
            return look;
        }
    }

    // A sample taken afresh, the one later reads compare with: the levels of
    // a port that is back.
    uint32_t Reread()
    {
        m_raw = m_source.Sample();
        return m_raw;
    }

    const Pace &PaceOf() const { return m_pace; }
    int64_t GapNs() const { return m_gapNs; }
    uint64_t Reads() const { return m_reads; }
    uint64_t Pauses() const { return m_pauses; }
    int64_t LongestPauseNs() const { return m_longestPauseNs; }

private:
    Source m_source;
    Pace m_pace;
    int64_t m_gapNs;
    uint32_t m_raw = 0; // the sample that reads compare with
    int64_t m_look = 0; // the last look at the clock
    uint64_t m_reads = 0;
    uint64_t m_pauses = 0;
    int64_t m_longestPauseNs = 0;
};

} // namespace kelvanto::check
