// pulse: one register set to a value, held for a width, and put back, with
// the width measured between the two writes. A trigger for an EEG amplifier
// (an event code on Data for a few milliseconds), a strobe, a relay's tap.
#include "Access.h"
#include "Commands.h"
#include "Signals.h"
#include "Text.h"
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

// Later than this, a pulse is said to have come out long.
constexpr nanoseconds kLate = std::chrono::microseconds(50);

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
// preempted from.
void Hold(Clock::time_point deadline, const volatile std::sig_atomic_t &stop)
{
    constexpr nanoseconds kWakeUp = std::chrono::milliseconds(2);
    while (!stop) {
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        if (deadline - now > kWakeUp) {
            const auto wake = (deadline - kWakeUp).time_since_epoch();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wake);
            const timespec until{time_t(seconds.count()), long(nanoseconds(wake - seconds).count())};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr); // EINTR: looked at above
        }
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
    Timing timing;
    const auto first = Clock::now();
    WriteRegister(base, reg, during);
    timing.writes[0] = Clock::now() - first;
    Hold(first + width, stop);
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

} // namespace

int RunPulse(const Invocation &invocation)
{
    int status = 0;
    const auto line = ReadCommandLine(invocation, status);
    if (!line)
        return status;
    if (line->words.size() != 2)
        return Usage("pulse takes one assignment and a width: pulse [ADDRESS] data=VALUE|pin=N WIDTH");
    std::string complaint;
    const auto assignment = ParseAssignment(line->words[0], true, complaint);
    if (!assignment)
        return Usage(complaint);
    const auto width = ParseDuration(line->words[1]);
    if (!width)
        return Usage("not a width: " + std::string(line->words[1])
                     + " (with its unit: 5ms, 200us, 100ns; at most a day)");

    const uint16_t base = line->base;
    Registers found;
    if (const std::string why = Reach(base, "written", found); !why.empty())
        return Unreachable("pulse", invocation.json, base, why);
    const Register reg = assignment->reg;
    const uint8_t before = Field(found, reg);
    const uint8_t during = assignment->Apply(before);
    if (during == before)
        return Usage(What(*assignment, before) + " already: a pulse to it would change nothing (nothing written)");
    const nanoseconds access = AccessTime(base, reg);
    if (*width < access)
        return Usage("a pulse of " + DurationText(*width) + " is shorter than this port can do: one access to it takes "
                     + DurationText(access) + " here, so the shortest pulse is about that (nothing written)");

    // Caught rather than fatal, so that the register is put back at once.
    const EndSignals signals;
    const Timing timing = Pulse(base, reg, during, before, *width, EndSignals::Caught());
    const int signal = EndSignals::Caught();

    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("pulse");
        document["address"] = Hex(base);
        document["result"] = signal ? "interrupted" : "ok";
        document["register"] = RegisterName(reg);
        document["before"] = Hex(before, 2);
        document["during"] = Hex(during, 2);
        document["width_ns"] = width->count();
        document["measured_ns"] = timing.measured.count();
        document["write_ns"] = {timing.writes[0].count(), timing.writes[1].count()};
        document["access_ns"] = access.count();
        document["exit_status"] = signal ? 128 + signal : 0;
        PrintJson(document);
    } else {
        std::cout << "Port " << Hex(base) << "h: " << What(*assignment, during) << " for " << DurationText(*width)
                  << ", then back to " << What(*assignment, before) << ".\n"
                  << "Measured between the two writes: " << DurationText(timing.measured) << " (the writes took "
                  << DurationText(timing.writes[0]) << " and " << DurationText(timing.writes[1]) << ").\n";
        if (const nanoseconds late = timing.measured - *width; late > std::max(*width / 10, kLate))
            std::cout << "That is " << DurationText(late)
                      << " longer than asked: the scheduler kept this process waiting (a busy machine).\n";
    }
    if (signal) {
        std::cerr << "kelvanto-check: interrupted; " << RegisterName(reg) << " put back to " << Hex(before, 2) << "h\n";
        std::cout.flush();
        EndBySignal(signal);
    }
    return 0;
}

} // namespace kelvanto::check
