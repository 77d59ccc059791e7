// record: the port's input pins (or all 17 with --all) read as fast as the
// port allows, every change written with its time to a VCD file. Nothing is
// written to the port.
// Three parts do it, each alone: the sampler reads and paces
// (RecordSampler.h), the filter decides what of the samples goes into the
// file and when (RecordFilter.h), the writer writes it (RecordWriter.h).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanto::check {

struct Pin;
struct RecordSummary;

enum class Edge { Rise, Fall, Change };

struct RecordOptions
{
    uint16_t base = 0x378;
    bool all = false;                                    // Data and Command pins too
    std::optional<std::chrono::nanoseconds> forDuration; // from the start, or from the trigger
    std::optional<uint64_t> edges;                       // from the start, or from the trigger (included)
    const Pin *triggerPin = nullptr;
    Edge triggerEdge = Edge::Change;
    std::chrono::nanoseconds pre{0}; // kept from before the trigger
    // The shortest pause between two reads marked as a gap: a shorter one is
    // only counted. The loop's own pace may make it longer.
    std::chrono::nanoseconds gap = kDefaultGap;
    // Called a few times a second while recording, with the summary so far and
    // the time since the start.
    std::function<void(const RecordSummary &, int64_t elapsedNs)> progress;

    // A pause of a timer interrupt (a few to tens of microseconds, hundreds of
    // times a second) is no gap worth a mark: marked, they made an idle port's
    // file 1.2 MB a minute. A pause as long as this one is the process taken
    // off the processor.
    static constexpr std::chrono::nanoseconds kDefaultGap = std::chrono::microseconds(500);
};

enum class Ending { Duration, Edges, Signal, WriteError };

struct RecordSummary
{
    int64_t unitNs = 0;           // the file's time step
    int64_t pauseThresholdNs = 0; // a longer pause between two reads is counted
    int64_t gapThresholdNs = 0;   // ... and from this long on, marked as a gap
    int64_t durationNs = 0;       // the file's length
    uint64_t reads = 0;           // samples of the registers, over the whole run
    double readsPerSecond = 0;
    uint64_t pauses = 0; // between two reads, every one counted
    int64_t longestPauseNs = 0;
    uint64_t gaps = 0; // marked in the file
    int64_t longestGapNs = 0;
    uint64_t portGaps = 0;          // of the gaps: the port went away (its card pulled, its driver unbound)
    int64_t portGoneNs = 0;         // the time of those, in all
    std::vector<std::string> wires; // the file's wires, the pins' first
    std::vector<uint64_t> edges;    // per pin, in the file
    bool triggered = false;         // with a trigger: it came
    int64_t preNs = 0;              // with a trigger: the time kept from before it
    Ending ending = Ending::Duration;
    int signal = 0;     // Ending::Signal
    int writeError = 0; // Ending::WriteError: errno
    uint64_t bytes = 0; // of the file so far
};

// Records the port at options.base to the open file `fd` until an end of
// `options` or `stop` (set to a signal's number); the file is complete and
// valid however it ends, unless writing it failed.
RecordSummary Record(const RecordOptions &options, int fd, const volatile std::sig_atomic_t &stop);

// The wire names in the file: "pin10_nAck", ...
std::string WireName(const Pin &pin);

} // namespace kelvanto::check
