// pulse: one register set to a value, held for a width, and put back, with
// the width measured between the two writes. A trigger for an EEG amplifier
// (an event code on Data for a few milliseconds), a strobe, a relay's tap.
#include "Access.h"
#include "Commands.h"
#include "PortAddress.h"
#include "Signals.h"
#include "Values.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <iostream>

namespace kelvanto::check {

namespace {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC
using std::chrono::nanoseconds;

// The default tolerance: the larger of a tenth of the width and this. Through
// ppdev or on a quiet machine a pulse comes out within a few microseconds of
// the width; one preemption by the scheduler costs about a millisecond or
// more, far beyond this: so a pulse that missed it was held up, not jittered.
constexpr nanoseconds kLeastTolerance = std::chrono::microseconds(100);

// How long one access to the register takes here: the median of a few reads
// (a read costs what a write does: one bus cycle, or one ppdev ioctl). No
// pulse can be shorter than the second write's own start after the first's.
nanoseconds AccessTime(uint16_t base, Register reg)
{
    std::array<nanoseconds, 5> times{};
    for (nanoseconds &time : times) {
        const auto start = Clock::now();
        ReadRegister(base, reg);
        time = Clock::now() - start;
    }
    std::sort(times.begin(), times.end());
    return std::max(times[times.size() / 2], nanoseconds(1));
}

// Waits until `deadline`, or until a signal is caught. A process that sleeps
// wakes up late by the scheduler's latency: tens of microseconds on an idle
// machine, milliseconds on a busy one. So it sleeps only to a little before
// the deadline and spins the rest, which a running process is rarely
// preempted from. The signals are held back but for the sleeps, each of
// which a signal ends (see HeldBack).
void Hold(Clock::time_point deadline, const volatile std::sig_atomic_t &stop, const HeldBack &held)
{
    constexpr nanoseconds kWakeUp = std::chrono::milliseconds(2);
    while (!stop) {
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        held.Sleep(deadline - now > kWakeUp ? (deadline - now - kWakeUp).count() : 0);
    }
}

struct Timing
{
    nanoseconds measured{};              // from the start of the first write to the start of the second
    std::array<nanoseconds, 2> writes{}; // how long each write took
};

Timing Pulse(uint16_t base, Register reg, uint8_t during, uint8_t after, nanoseconds width,
             const volatile std::sig_atomic_t &stop)
{
    const HeldBack held;
    Timing timing;
    const auto first = Clock::now();
    WriteRegister(base, reg, during);
    timing.writes[0] = Clock::now() - first;
    Hold(first + width, stop, held);
    const auto second = Clock::now();
    WriteRegister(base, reg, after);
    timing.writes[1] = Clock::now() - second;
    timing.measured = second - first;
    return timing;
}

std::string What(const Assignment &assignment, uint8_t value)
{
    if (!assignment.pin)
        return std::string(RegisterName(assignment.reg)) + " " + Hex(value, 2) + "h";
    return "pin " + std::to_string(assignment.pin->number) + " (" + assignment.pin->signal + ") "
           + (PinHigh(*assignment.pin, value) ? "high" : "low");
}

// A pulse that was not made, and why; exit status 1, nothing written.
int NotPulsed(const Invocation &invocation, uint16_t base, const char *result, const std::string &why)
{
    return Refusal("pulse", invocation.json, base, result, why, 1);
}

} // namespace

int RunPulse(const Invocation &invocation)
{
    int status = 0;
    const auto line = ReadCommandLine(invocation, status, {"--tolerance"});
    if (!line)
        return status;
    if (line->words.size() != 2)
        return Usage(invocation, "pulse takes one assignment and a width: pulse [ADDRESS] data=VALUE|pin=N WIDTH");
    std::string complaint;
    const auto assignment = ParseAssignment(line->words[0], true, complaint);
    if (!assignment)
        return Usage(invocation, complaint);
    const auto width = ParseDuration(line->words[1]);
    if (!width)
        return Usage(invocation, "width: " + width.complaint);
    nanoseconds tolerance = std::max(*width / 10, kLeastTolerance);
    for (const auto &[name, value] : line->options) {
        const auto given = ParseDuration(value, true);
        if (!given)
            return Usage(invocation, "--tolerance: " + given.complaint);
        tolerance = *given;
    }

    const uint16_t base = line->base;
    Registers found;
    if (const std::string why = Reach(base, "written", found); !why.empty())
        return Unreachable("pulse", invocation.json, base, why);
    const Register reg = assignment->reg;
    const uint8_t before = Field(found, reg);
    const uint8_t during = assignment->Apply(before);
    if (during == before)
        return NotPulsed(invocation, base, "unchanged",
                         What(*assignment, before) + " already: a pulse to it would change nothing (nothing written)");
    const nanoseconds access = AccessTime(base, reg);
    if (*width < access)
        return NotPulsed(invocation, base, "too-short",
                         "a pulse of " + DurationText(*width) + " is shorter than this port can do: one access to it "
                             + "takes " + DurationText(access)
                             + " here, so the shortest pulse is about that (nothing written)");

    // Caught rather than fatal, so that the register is put back at once.
    const EndSignals signals;
    const Timing timing = Pulse(base, reg, during, before, *width, EndSignals::Caught());
    const int signal = EndSignals::Caught();
    const uint8_t back = ReadRegister(base, reg);
    const nanoseconds miss = timing.measured > *width ? timing.measured - *width : *width - timing.measured;

    // What went wrong, the worst first: the port lost, the register not put
    // back, the width missed.
    std::string result = "ok", why = Lost(base, "during the pulse");
    status = 0;
    if (!why.empty()) {
        result = "port-lost";
        status = 2;
    } else if (back != before) {
        result = "not-put-back";
        why = std::string(RegisterName(reg)) + " reads back " + Hex(back, 2) + "h after the put-back, not the "
              + Hex(before, 2) + "h that was there: the pulse may not have ended at the connector.";
        status = 1;
    } else if (!signal && miss > tolerance) {
        result = "off-width";
        why = "the pulse came out " + DurationText(timing.measured) + " wide, " + DurationText(miss) + " off the "
              + DurationText(*width) + " asked, more than the tolerance of " + DurationText(tolerance)
              + ": the scheduler kept this process waiting (a busy machine), or the port was slow to answer.";
        status = 1;
    }
    if (signal) {
        result = "interrupted";
        status = 128 + signal;
    }

    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("pulse");
        document["address"] = Hex(base);
        document["result"] = result;
        if (!why.empty())
            document["reason"] = why;
        document["register"] = RegisterName(reg);
        document["before"] = Hex(before, 2);
        document["during"] = Hex(during, 2);
        document["read_back"] = Hex(back, 2);
        document["width_ns"] = width->count();
        document["measured_ns"] = timing.measured.count();
        document["tolerance_ns"] = tolerance.count();
        document["write_ns"] = {timing.writes[0].count(), timing.writes[1].count()};
        document["access_ns"] = access.count();
        document["exit_status"] = status;
        PrintJson(document);
    } else {
        std::cout << "Port " << Hex(base) << "h: " << What(*assignment, during) << " for " << DurationText(*width)
                  << ", then back to " << What(*assignment, before) << ".\n"
                  << "Measured between the two writes: " << DurationText(timing.measured) << " (the writes took "
                  << DurationText(timing.writes[0]) << " and " << DurationText(timing.writes[1])
                  << "); the tolerance is " << DurationText(tolerance) << ".\n"
                  << "Read back after the put-back: " << RegisterName(reg) << " " << Hex(back, 2) << "h.\n";
        std::cout.flush();
        if (!why.empty())
            Complain(why);
    }
    if (signal) {
        Complain(std::string("interrupted; ") + RegisterName(reg) + " put back to " + Hex(before, 2) + "h");
        std::cout.flush();
        EndBySignal(signal);
    }
    return status;
}

} // namespace kelvanto::check
