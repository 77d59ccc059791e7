#include "Record.h"

#include "Pins.h"
#include "Vcd.h"
#include "io.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kelvanto::check {

namespace {

using std::chrono::nanoseconds;

int64_t Now()
{
    return std::chrono::duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

// How often the loop looks at the clock, and what a recording can claim.
struct Pace
{
    uint32_t readsPerCheck = 1;
    int64_t unitNs = 1000;
    int64_t gapThresholdNs = 10'000;
};

// Reading the clock costs about as much as a read of a fast port (the
// simulated one, or a port on the mainboard's LPC bus), and where the kernel
// has no fast clock source (a virtual machine, say) about half a PPRSTATUS
// ioctl. So the loop reads the clock only every few reads: as many as keep
// the clock's share of the loop near 1 %, but no more than take a
// microsecond, so that a pause is noticed within a microsecond of the gap
// threshold; where that would leave the clock more than 5 % of the loop, as
// many as bring it down to 5 %, and the gap threshold grows with them. A
// change is timed at once, by the look at the clock right after the read
// that saw it.
template <bool All>
Pace Measure(uint16_t base)
{
    volatile uint32_t sink = 0;
    int64_t t0 = Now();
    constexpr int clockCalls = 256;
    for (int i = 0; i < clockCalls; ++i)
        sink = sink + uint32_t(Now());
    const double clockNs = double(Now() - t0) / (clockCalls + 1);
    uint64_t reads = 0;
    int64_t t = t0 = Now();
    while (t - t0 < 2'000'000) {
        for (int i = 0; i < 16; ++i)
            sink = sink + Sample<All>(base);
        reads += 16;
        t = Now();
    }
    const double readNs = std::max(0.1, (double(t - t0) - clockNs * double(reads / 16)) / double(reads));

    Pace pace;
    double perCheck = std::clamp(std::ceil(clockNs / (0.01 * readNs)), 1.0, 65536.0);
    perCheck = std::min(perCheck, std::max(std::floor(1000.0 / readNs), std::ceil(clockNs / (0.05 * readNs))));
    perCheck = std::max(1.0, perCheck);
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
    }

    template <bool All>
    RecordSummary Run()
    {
        const Pace pace = Measure<All>(m_options.base);
        m_summary.unitNs = pace.unitNs;
        m_summary.gapThresholdNs = pace.gapThresholdNs;
        m_writer.emplace(m_fd, pace.unitNs, m_summary.wires, "kelvanto-check " KELVANTO_VERSION);

        const uint16_t base = m_options.base;
        const int64_t start = Now();
        uint32_t raw = Sample<All>(base);
        m_levels = Levels(raw);
        uint64_t reads = 1;
        m_ring.Start(start, m_levels);
        if (!m_options.triggerPin) {
            StartFile(start);
            if (m_options.forDuration)
                m_forEnd = start + m_options.forDuration->count();
        }
        int64_t last = start;
        for (;;) {
            uint32_t fresh;
            uint32_t k = 0;
            do {
                fresh = Sample<All>(base);
                ++k;
            } while (fresh == raw && k < pace.readsPerCheck);
            reads += k;
            const int64_t now = Now();
            // Edges in a pause may be missed: the file says where. (A port
            // that goes away reads FFh on every line; once the port library
            // can tell that cheaply, that stretch is marked here too.)
            if (now - last > pace.gapThresholdNs)
                Emit(last, m_levels | m_gapBit);
            if (m_forEnd && now >= m_forEnd) {
                Finish(m_forEnd, Ending::Duration);
                break;
            }
            if (fresh != raw) {
                raw = fresh;
                Emit(now, Levels(raw));
            } else {
                Emit(now, m_levels & ~m_gapBit);
            }
            last = now;
            if (m_writer->Error()) {
                m_summary.ending = Ending::WriteError;
                m_summary.writeError = m_writer->Error();
                break;
            }
            if (m_options.edges && m_counted >= *m_options.edges) {
                Finish(now, Ending::Edges);
                break;
            }
            if (m_stop) {
                m_summary.signal = m_stop;
                Finish(now, Ending::Signal);
                break;
            }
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

    void Emit(int64_t t, uint32_t levels)
    {
        if (levels == m_levels)
            return;
        if (m_triggerBit && !m_summary.triggered && Triggers(levels)) {
            m_summary.triggered = true;
            StartFile(t - m_options.pre.count());
            m_summary.preNs = t - m_t0;
            if (m_options.forDuration)
                m_forEnd = t + m_options.forDuration->count();
        }
        if (!m_writing)
            m_ring.Push({t, levels});
        else
            Write({t, levels});
        if (m_summary.triggered || !m_triggerBit)
            m_counted += uint64_t(std::popcount((levels ^ m_levels) & ~m_gapBit));
        m_levels = levels;
    }

    void Write(const Event &event)
    {
        const uint32_t changed = event.levels ^ m_fileLevels;
        for (size_t i = 0; i < m_pins.size(); ++i)
            m_summary.edges[i] += changed >> i & 1;
        if (changed & m_gapBit)
            Gap(event.levels & m_gapBit, event.t);
        m_writer->Change(Tick(event.t), event.levels);
        m_fileLevels = event.levels;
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
        if (!m_writing) { // the trigger never came: the file holds the window before now
            StartFile(t - m_options.pre.count());
            m_summary.preNs = t - m_t0;
        }
        if (m_fileLevels & m_gapBit)
            Gap(false, t);
        m_writer->End(Tick(t));
        m_summary.durationNs = int64_t(m_writer->LastTick()) * m_summary.unitNs;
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
