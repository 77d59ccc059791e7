#include "Record.h"

#include "PortKnowledge.h"
#include "RecordFilter.h"
#include "RecordSampler.h"
#include "RecordWriter.h"

#include <limits>

namespace kelvanto::check {

RecordedPins::RecordedPins(bool all, const Pin *trigger)
{
    for (const Pin &pin : SignalPins)
        if (all || pin.reg == Register::Status) {
            if (&pin == trigger)
                triggerBit = uint32_t(1) << pins.size();
            pins.push_back(&pin);
            names.push_back(WireName(pin));
        }
    gapBit = uint32_t(1) << pins.size();
    names.push_back("sampling_gap");
}

uint32_t RecordedPins::Levels(uint32_t raw) const
{
    uint32_t levels = 0;
    for (size_t i = 0; i < pins.size(); ++i) {
        const Pin &pin = *pins[i];
        const uint8_t value = uint8_t(raw >> (pin.reg == Register::Status ? 0 : pin.reg == Register::Data ? 8 : 16));
        levels |= uint32_t(PinHigh(pin, value)) << i;
    }
    return levels;
}

namespace {

// A user watching a long recording sees it going: a few times a second.
constexpr int64_t kProgressNs = 250'000'000;

// The loop: the sampler's looks handed to the filter, the filter's levels
// to the writer, until an end of the options or a signal.
template <bool All>
RecordSummary Run(const RecordOptions &options, int fd, const volatile std::sig_atomic_t &stop)
{
    const PortSource<All> source{options.base};
    const RecordedPins wires(options.all, options.triggerPin);
    Sampler<PortSource<All>> sampler(source, Measure(source), options.gap.count());
    RecordSummary summary;
    summary.wires = wires.names;
    summary.unitNs = sampler.PaceOf().unitNs;
    summary.pauseThresholdNs = sampler.PaceOf().gapThresholdNs;
    summary.gapThresholdNs = sampler.GapNs();
    RecordWriter writer(fd, summary.unitNs, summary.gapThresholdNs, wires.names, "kelvanto-check " KELVANTO_VERSION,
                        summary);
    RecordFilter filter(options, wires.gapBit, wires.triggerBit, writer, summary);

    const auto state = [&options] { return StateAt(options.base); };
    // The library's word on the port; a port that is back is sampled afresh.
    const auto ask = [&](int64_t now) {
        const auto answer = state();
        if (filter.Told(now, answer ? &*answer : nullptr))
            filter.Back(now, wires.Levels(sampler.Reread()));
    };
    const Look first = sampler.Start();
    const int64_t start = first.t;
    {
        const auto answer = state();
        filter.Start(start, wires.Levels(first.raw), answer ? &*answer : nullptr);
    }
    int64_t nextProgress = start + kProgressNs;
    // The next time the loop has something to do besides reading: the end
    // of --for, or a look at the library's word on the port. Either moves
    // only when the loop does more than a look at the clock.
    const auto due = [&] {
        constexpr int64_t never = std::numeric_limits<int64_t>::max();
        if (writer.Behind())
            return int64_t(0); // every look: the file's time waits for the clock
        return std::min({filter.ForEnd() ? filter.ForEnd() : never, filter.Asking() ? filter.NextCheck() : never,
                         options.progress ? nextProgress : never});
    };
    const auto finish = [&](int64_t t, Ending ending) {
        if (filter.Watching()) // the last word on the samples held back
            ask(t);
        filter.Finish(t);
        writer.Finish(t);
        summary.ending = ending;
    };
    for (;;) {
        const Look look = sampler.Next(due(), stop);
        if (look.gap)
            filter.Pause(look.before);
        if (filter.ForEnd() && look.t >= filter.ForEnd()) {
            finish(filter.ForEnd(), Ending::Duration);
            break;
        }
        if (look.changed)
            filter.Sample(look.t, look.before, wires.Levels(look.raw), look.likeGone);
        else
            filter.Steady(look.t);
        if (filter.Asking() && look.t >= filter.NextCheck())
            ask(look.t);
        writer.CatchUp(look.t);
        if (options.progress && look.t >= nextProgress) {
            summary.bytes = writer.Bytes();
            summary.pauses = sampler.Pauses();
            summary.longestPauseNs = sampler.LongestPauseNs();
            options.progress(summary, look.t - start);
            nextProgress = look.t + kProgressNs;
        }
        if (writer.Error()) {
            summary.ending = Ending::WriteError;
            summary.writeError = writer.Error();
            break;
        }
        if (options.edges && filter.EdgesAt()) {
            finish(filter.EdgesAt(), Ending::Edges);
            break;
        }
        if (stop) {
            summary.signal = stop;
            finish(look.t, Ending::Signal);
            break;
        }
    }
    const int64_t end = Now();
    summary.reads = sampler.Reads();
    summary.pauses = sampler.Pauses();
    summary.longestPauseNs = sampler.LongestPauseNs();
    summary.readsPerSecond = double(summary.reads) * 1e9 / double(std::max<int64_t>(1, end - start));
    if (!summary.writeError && writer.Error()) {
        summary.ending = Ending::WriteError;
        summary.writeError = writer.Error();
    }
    return summary;
}

} // namespace

std::string WireName(const Pin &pin)
{
    return "pin" + std::to_string(pin.number) + "_" + pin.signal;
}

RecordSummary Record(const RecordOptions &options, int fd, const volatile std::sig_atomic_t &stop)
{
    return options.all ? Run<true>(options, fd, stop) : Run<false>(options, fd, stop);
}

} // namespace kelvanto::check
