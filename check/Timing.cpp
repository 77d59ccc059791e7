// timing: the timing a trigger gets on this PC. Pin 2 (D0, the first line
// of an event code) is pulsed at a steady pace, each rising write at a
// deadline that the program sleeps to, as a program that sends triggers
// does; through a loopback plug the input that pin 2 comes back on is
// watched. Per pulse: how late the rising write came after its deadline,
// how long until the input showed it, and how far the width missed.
#include "Access.h"
#include "Commands.h"
#include "PortAddress.h"
#include "Signals.h"
#include "Values.h"
#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace kelvanto::check {

namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

// 500 pulses 10 ms wide every 20 ms: ten seconds, and widths in the range
// EEG labs send (8 to 20 ms).
constexpr uint64_t kDefaultCount = 500;
constexpr nanoseconds kDefaultEvery = 20ms;
constexpr nanoseconds kDefaultWidth = 10ms;
// Three figures of this many pulses are kept in memory.
constexpr uint64_t kMostPulses = 1'000'000;
// The priority asked for: above the kernel's threaded interrupts' 50 would
// starve them; this is what audio programs take, and what limits.d grants.
constexpr int kPriority = 50;
// How long a rise is looked for on the input, at most: a plug returns it
// within a microsecond, and the loop spins meanwhile.
constexpr nanoseconds kLongestLook = 1ms;

const Pin &Output()
{
    return *FindPin(2); // D0
}

int64_t Now()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Sleeps until `deadline` on the monotonic clock, as a program that sends
// triggers at set times does. A signal ends the sleep; one that comes
// between the look at `stop` and the sleep is seen at the next deadline.
void SleepUntil(int64_t deadline, const volatile std::sig_atomic_t &stop)
{
    const timespec until{time_t(deadline / 1'000'000'000), long(deadline % 1'000'000'000)};
    while (!stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

struct Options
{
    uint16_t base = 0x378;
    uint64_t count = kDefaultCount;
    nanoseconds every = kDefaultEvery;
    nanoseconds width = kDefaultWidth;
    std::optional<nanoseconds> maxLate;
};

// What this process was allowed: real-time scheduling and locked memory.
struct Scheduling
{
    int priority = 0; // SCHED_FIFO at that priority; 0: the ordinary scheduler
    bool locked = false;
    std::string realtimeWhy, lockWhy; // why not, when not

    bool Ordinary() const { return priority == 0; }
};

std::string LimitText(rlim_t limit, rlim_t unit)
{
    return limit == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit / unit);
}

Scheduling TakeRealTime()
{
    Scheduling taken;
    int priority = std::min(kPriority, sched_get_priority_max(SCHED_FIFO));
    rlimit limit = {};
    getrlimit(RLIMIT_RTPRIO, &limit);
    // Without CAP_SYS_NICE the limit is the highest priority allowed.
    if (limit.rlim_cur != RLIM_INFINITY && rlim_t(priority) > limit.rlim_cur && limit.rlim_cur > 0)
        priority = int(limit.rlim_cur);
    sched_param param = {};
    param.sched_priority = priority;
    if (sched_setscheduler(0, SCHED_FIFO, &param) == 0)
        taken.priority = priority;
    else
        taken.realtimeWhy = std::string(std::strerror(errno)) + " (RLIMIT_RTPRIO is " + LimitText(limit.rlim_cur, 1)
                            + ", and the process lacks CAP_SYS_NICE)";
    // What is mapped now is all the run needs: every buffer is allocated
    // before. MCL_FUTURE would make a later allocation beyond the limit fail.
    if (mlockall(MCL_CURRENT) == 0) {
        taken.locked = true;
    } else {
        const int error = errno;
        getrlimit(RLIMIT_MEMLOCK, &limit);
        taken.lockWhy =
            std::string(std::strerror(error)) + " (RLIMIT_MEMLOCK is " + LimitText(limit.rlim_cur, 1024) + " kB)";
    }
    return taken;
}

void GiveBack(const Scheduling &taken)
{
    if (!taken.Ordinary()) {
        const sched_param param = {};
        sched_setscheduler(0, SCHED_OTHER, &param);
    }
    if (taken.locked)
        munlockall();
}

// The lines that let the members of group lp have both, for the next login.
const char *const kLimitsAdvice = "To allow real-time scheduling and locked memory to the members of group lp,\n"
                                  "put these two lines into /etc/security/limits.d/kelvanto.conf and log in again:\n"
                                  "    @lp  -  rtprio   50\n"
                                  "    @lp  -  memlock  65536\n";

// How long one read and one write of the port take here: the median of
// five batches of a hundred (a hundred microseconds or so on a real port,
// far beyond the clock's own cost). The writes put back the value found.
struct AccessCost
{
    nanoseconds read{}, write{};
};

AccessCost MeasureAccess(uint16_t base, uint8_t data)
{
    constexpr int kBatch = 100;
    const auto median = [](auto access) {
        std::array<int64_t, 5> batches{};
        for (int64_t &batch : batches) {
            const int64_t start = Now();
            for (int i = 0; i < kBatch; ++i)
                access();
            batch = (Now() - start) / kBatch;
        }
        std::sort(batches.begin(), batches.end());
        return nanoseconds(batches[batches.size() / 2]);
    };
    AccessCost cost;
    cost.read = median([base] { ReadRegister(base, Register::Status); });
    cost.write = median([base, data] { WriteRegister(base, Register::Data, data); });
    return cost;
}

// The input that follows pin 2 through a plug: low, high and low again with
// it. Null when none does (no plug, or a plug that does not return pin 2).
const Pin *FindInput(uint16_t base, uint8_t low)
{
    const uint8_t high = WithPin(Output(), low, true);
    std::array<uint8_t, 3> status{};
    const std::array<uint8_t, 3> levels{low, high, low};
    for (size_t i = 0; i < levels.size(); ++i) {
        WriteRegister(base, Register::Data, levels[i]);
        status[i] = ReadRegister(base, Register::Status);
    }
    for (const Pin &pin : SignalPins)
        if (pin.reg == Register::Status && !PinHigh(pin, status[0]) && PinHigh(pin, status[1])
            && !PinHigh(pin, status[2]))
            return &pin;
    return nullptr;
}

struct Run
{
    std::vector<int64_t> late, delay, widthMiss; // ns, one per pulse (delay: per pulse seen)
    uint64_t missed = 0;                         // rises the input did not show within kLongestLook
};

void ShowProgress(uint64_t done, uint64_t count, int64_t worst)
{
    std::cerr << "\r\033[Ktiming: " << done << " of " << count << " pulses; the latest rise so far "
              << DurationText(nanoseconds(worst)) << " late" << std::flush;
}

Run Pulses(const Options &options, uint8_t low, const Pin *input, const volatile std::sig_atomic_t &stop, bool progress)
{
    Run run;
    run.late.reserve(options.count);
    run.widthMiss.reserve(options.count);
    if (input)
        run.delay.reserve(options.count);
    const uint8_t high = WithPin(Output(), low, true);
    const uint16_t status = uint16_t(options.base + 1);
    int64_t worst = 0, shown = 0;
    // The first deadline a little ahead, so that the first sleep is a sleep.
    const int64_t start = Now() + options.every.count();
    for (uint64_t i = 0; i < options.count && !stop; ++i) {
        const int64_t rise = start + int64_t(i) * options.every.count();
        SleepUntil(rise, stop);
        if (stop)
            break;
        const int64_t rose = Now();
        PortOut(options.base, high);
        if (input) {
            int64_t seen = 0;
            for (int64_t now = rose; now - rose < kLongestLook.count(); now = Now())
                if (PinHigh(*input, PortIn(status))) {
                    seen = Now();
                    break;
                }
            if (seen)
                run.delay.push_back(seen - rose);
            else
                ++run.missed;
        }
        SleepUntil(rise + options.width.count(), stop); // a signal: the pulse ends at once
        const int64_t fell = Now();
        PortOut(options.base, low);
        if (stop)
            break; // cut short: its width is none that was asked
        run.late.push_back(rose - rise);
        run.widthMiss.push_back(std::abs(fell - rose - options.width.count()));
        worst = std::max(worst, rose - rise);
        // Between two pulses, a few times a second.
        if (progress && fell - shown > 250'000'000) {
            ShowProgress(i + 1, options.count, worst);
            shown = fell;
        }
    }
    if (progress)
        std::cerr << "\r\033[K" << std::flush;
    return run;
}

struct Spread
{
    int64_t median = 0, p90 = 0, p99 = 0, worst = 0;
};

// Nearest rank: the smallest figure that at least that share of the pulses
// keeps to.
Spread SpreadOf(std::vector<int64_t> figures)
{
    Spread spread;
    if (figures.empty())
        return spread;
    std::sort(figures.begin(), figures.end());
    const auto rank = [&figures](double share) {
        const size_t n = figures.size(), k = size_t(std::ceil(share * double(n)));
        return figures[std::min(n - 1, k ? k - 1 : 0)];
    };
    spread.median = rank(0.5);
    spread.p90 = rank(0.9);
    spread.p99 = rank(0.99);
    spread.worst = figures.back();
    return spread;
}

// The bands of the lateness histogram, bounded where the classes users know
// are: 20 and 50 us (LinuxCNC), 62 us (a sample at 16 kHz), 1 ms (EEG).
constexpr std::array<int64_t, 9> kBands{10'000,  20'000,  50'000,    62'000,    100'000,
                                        250'000, 500'000, 1'000'000, 10'000'000};

std::array<uint64_t, kBands.size() + 1> Histogram(const std::vector<int64_t> &late)
{
    std::array<uint64_t, kBands.size() + 1> counts{};
    for (int64_t figure : late)
        ++counts[size_t(std::upper_bound(kBands.begin(), kBands.end(), figure) - kBands.begin())];
    return counts;
}

std::string BandName(size_t band)
{
    const auto short_ = [](int64_t ns) {
        return ns >= 1'000'000 ? std::to_string(ns / 1'000'000) + " ms" : std::to_string(ns / 1'000) + " us";
    };
    if (band == 0)
        return "under " + short_(kBands[0]);
    if (band == kBands.size())
        return short_(kBands.back()) + " or more";
    return short_(kBands[band - 1]) + " to " + short_(kBands[band]);
}

// How many of the pulses a bound held for: every one, all but the worst
// percent, ...; as a word for JSON and as the report says it.
struct Class
{
    const char *key;
    const char *name;
    int64_t bound;
};
constexpr std::array<Class, 4> kClasses{{
    {"eeg", "under 1 ms, an EEG trigger's bound", 1'000'000},
    {"sample-16khz", "under 62 us, one sample of an amplifier at 16 kHz", 62'000},
    {"linuxcnc-usable", "under 50 us, LinuxCNC's usable", 50'000},
    {"linuxcnc-very-good", "under 20 us, LinuxCNC's very good", 20'000},
}};

const char *Held(const Spread &late, int64_t bound)
{
    if (late.worst <= bound)
        return "all";
    if (late.p99 <= bound)
        return "p99";
    if (late.p90 <= bound)
        return "p90";
    if (late.median <= bound)
        return "median";
    return "none";
}

std::string HeldWords(const char *held, const Spread &late)
{
    const std::string key = held;
    if (key == "all")
        return "every pulse";
    if (key == "p99")
        return "99 % of the pulses; the latest came " + DurationText(nanoseconds(late.worst)) + " late";
    if (key == "p90")
        return "90 % of the pulses, not 99 %";
    if (key == "median")
        return "half of the pulses, not 90 %";
    return "fewer than half of the pulses";
}

std::string SpreadRow(const char *name, const Spread &spread)
{
    char row[160];
    std::snprintf(row, sizeof row, "  %-22s %11s %11s %11s %11s\n", name,
                  DurationText(nanoseconds(spread.median)).c_str(), DurationText(nanoseconds(spread.p90)).c_str(),
                  DurationText(nanoseconds(spread.p99)).c_str(), DurationText(nanoseconds(spread.worst)).c_str());
    return row;
}

nlohmann::ordered_json SpreadJson(const Spread &spread)
{
    return {{"median", spread.median}, {"p90", spread.p90}, {"p99", spread.p99}, {"worst", spread.worst}};
}

struct Report
{
    Options options;
    const Pin *input = nullptr;
    Scheduling scheduling;
    AccessCost access;
    Run run;
    Spread late, delay, width;
    std::string result = "ok", why;
    int status = 0;
};

void PrintPlain(const Report &r)
{
    const Options &o = r.options;
    const Pin &out = Output();
    std::cout << "Timing of the port at " << Hex(o.base) << "h: " << r.run.late.size() << " pulses on pin "
              << out.number << " (" << out.signal << "), one every " << DurationText(o.every) << ", "
              << DurationText(o.width) << " wide, each rise at a deadline the program slept to.\n";
    if (r.input)
        std::cout << "Through the plug, pin " << out.number << " comes back on pin " << r.input->number << " ("
                  << r.input->signal << ").\n";
    else
        std::cout << "No input followed pin " << out.number
                  << ": no loopback plug in the port. The input side was not measured; the figures time the "
                     "writes alone.\n";
    if (r.scheduling.Ordinary())
        std::cout << "Scheduling: the ordinary scheduler; real-time scheduling (SCHED_FIFO) was not allowed: "
                  << r.scheduling.realtimeWhy << ".\n";
    else
        std::cout << "Scheduling: real-time, SCHED_FIFO at priority " << r.scheduling.priority << ".\n";
    if (r.scheduling.locked)
        std::cout << "Memory: locked (mlockall), so no page fault delays a pulse.\n";
    else
        std::cout << "Memory: not locked (mlockall): " << r.scheduling.lockWhy << ".\n";
    if (r.scheduling.Ordinary() || !r.scheduling.locked)
        std::cout << kLimitsAdvice;
    std::cout << "Port access: " << DurationText(r.access.read) << " per read, " << DurationText(r.access.write)
              << " per write" << (SimulatedPorts() ? " (a simulated port: a memory access)" : "") << ".\n\n";

    std::cout << "                              median         p90         p99       worst\n"
              << SpreadRow("Rise after deadline", r.late);
    if (r.input)
        std::cout << SpreadRow("Input showed it after", r.delay);
    std::cout << SpreadRow("Width missed by", r.width);
    if (r.input && r.run.missed)
        std::cout << "The input did not show " << r.run.missed << " of the rises within " << DurationText(kLongestLook)
                  << ": a loose wire?\n";
    if (r.input)
        std::cout << "The input's delay counts from the start of the write to the end of the read that showed it.\n";

    std::cout << "\nHow late the rises came:\n";
    const auto counts = Histogram(r.run.late);
    const uint64_t most = std::max<uint64_t>(1, *std::max_element(counts.begin(), counts.end()));
    for (size_t band = 0; band < counts.size(); ++band) {
        const size_t bar = size_t((counts[band] * 40 + most - 1) / most);
        char line[160];
        std::snprintf(line, sizeof line, "  %-16s |%-40s| %llu\n", BandName(band).c_str(),
                      std::string(bar, '#').c_str(), static_cast<unsigned long long>(counts[band]));
        std::cout << line;
    }

    std::cout << "\nWhere this PC stands, by how late the rises came, in this run:\n";
    for (const Class &c : kClasses)
        std::cout << "  " << c.name << ": held for " << HeldWords(Held(r.late, c.bound), r.late) << ".\n";
    std::cout << "LinuxCNC's latency test calls under 20 us very good, 20 to 50 us usable and over 50 us too slow\n"
                 "for software stepping; it times its own real-time thread, this times a program's wake-up.\n"
                 "What this cannot see: the cable, and the device at its end. An amplifier's input takes a\n"
                 "trigger at its next sample (up to 62 us later at 16 kHz, 1 ms at 1 kHz). A busier moment of\n"
                 "this PC than these "
              << DurationText(o.every * int64_t(r.run.late.size()))
              << " may be worse: run it while the experiment's programs run.\n";
    std::cout.flush();
    if (!r.why.empty())
        Complain(r.why);
}

void PrintJson(const Report &r)
{
    nlohmann::ordered_json document = JsonDocument("timing");
    document["address"] = Hex(r.options.base);
    document["result"] = r.result;
    if (!r.why.empty())
        document["reason"] = r.why;
    document["count"] = r.options.count;
    document["pulses"] = r.run.late.size();
    document["every_ns"] = r.options.every.count();
    document["width_ns"] = r.options.width.count();
    document["max_late_ns"] = r.options.maxLate ? nlohmann::ordered_json(r.options.maxLate->count()) : nullptr;
    document["output"] = {{"pin", Output().number}, {"signal", Output().signal}};
    document["input"] = r.input ? nlohmann::ordered_json{{"pin", r.input->number}, {"signal", r.input->signal}}
                                : nlohmann::ordered_json();
    document["input_measured"] = r.input != nullptr;
    document["scheduling"] = {{"policy", r.scheduling.Ordinary() ? "SCHED_OTHER" : "SCHED_FIFO"},
                              {"priority", r.scheduling.priority},
                              {"realtime_refused", r.scheduling.Ordinary()
                                                       ? nlohmann::ordered_json(r.scheduling.realtimeWhy)
                                                       : nlohmann::ordered_json()},
                              {"memory_locked", r.scheduling.locked},
                              {"lock_refused", r.scheduling.locked ? nlohmann::ordered_json()
                                                                   : nlohmann::ordered_json(r.scheduling.lockWhy)}};
    document["simulated"] = SimulatedPorts();
    document["access_ns"] = {{"read", r.access.read.count()}, {"write", r.access.write.count()}};
    document["late_ns"] = SpreadJson(r.late);
    document["input_delay_ns"] = r.input ? SpreadJson(r.delay) : nlohmann::ordered_json();
    document["inputs_missed"] = r.input ? nlohmann::ordered_json(r.run.missed) : nlohmann::ordered_json();
    document["width_miss_ns"] = SpreadJson(r.width);
    nlohmann::ordered_json histogram = nlohmann::ordered_json::array();
    const auto counts = Histogram(r.run.late);
    for (size_t band = 0; band < counts.size(); ++band)
        histogram.push_back({{"from_ns", band ? kBands[band - 1] : 0},
                             {"to_ns", band < kBands.size() ? nlohmann::ordered_json(kBands[band]) : nullptr},
                             {"pulses", counts[band]}});
    document["late_histogram"] = histogram;
    nlohmann::ordered_json classes = nlohmann::ordered_json::object();
    for (const Class &c : kClasses)
        classes[c.key] = {{"bound_ns", c.bound}, {"held_for", Held(r.late, c.bound)}};
    document["classes"] = classes;
    document["exit_status"] = r.status;
    kelvanto::check::PrintJson(document);
}

std::optional<Options> ReadOptions(const Invocation &invocation, int &status)
{
    const auto line = ReadCommandLine(invocation, status, {"--count", "--every", "--width", "--max-late"});
    if (!line)
        return std::nullopt;
    if (!line->words.empty()) {
        status = Usage(invocation, "timing takes at most an address: timing [ADDRESS]");
        return std::nullopt;
    }
    Options options;
    options.base = line->base;
    for (const auto &[name, value] : line->options) {
        std::string complaint;
        if (name == "--count") {
            const auto count = ParseCount(value);
            if (count && *count > kMostPulses)
                complaint = std::string(value) + " pulses are more than the most taken, " + std::to_string(kMostPulses);
            else if (count)
                options.count = *count;
            else
                complaint = count.complaint;
        } else {
            const auto duration = ParseDuration(value, name == "--max-late");
            if (!duration)
                complaint = duration.complaint;
            else if (name == "--every")
                options.every = *duration;
            else if (name == "--width")
                options.width = *duration;
            else
                options.maxLate = *duration;
        }
        if (!complaint.empty()) {
            status = Usage(invocation, std::string(name) + ": " + complaint);
            return std::nullopt;
        }
    }
    if (options.width >= options.every) {
        status = Usage(invocation, "--width " + DurationText(options.width) + " is not shorter than --every "
                                       + DurationText(options.every) + ": each pulse must end before the next");
        return std::nullopt;
    }
    return options;
}

} // namespace

int RunTiming(const Invocation &invocation)
{
    int status = 0;
    const auto options = ReadOptions(invocation, status);
    if (!options)
        return status;
    const uint16_t base = options->base;
    Registers found;
    if (const std::string why = Reach(base, "timed", found); !why.empty())
        return Unreachable("timing", invocation.json, base, why);

    const EndSignals signals; // caught, so that Data is put back at once
    Report report;
    report.options = *options;
    // Pin 2 starts low, so that each pulse is a rise; the other lines keep
    // what they had.
    const uint8_t low = WithPin(Output(), found.data, false);
    report.access = MeasureAccess(base, found.data);
    report.input = FindInput(base, low);
    const bool progress = !invocation.json && ::isatty(STDERR_FILENO);
    report.scheduling = TakeRealTime();
    report.run = Pulses(*options, low, report.input, EndSignals::Caught(), progress);
    GiveBack(report.scheduling);
    WriteRegister(base, Register::Data, found.data);
    const uint8_t back = ReadRegister(base, Register::Data);
    const int signal = EndSignals::Caught();

    report.late = SpreadOf(report.run.late);
    report.delay = SpreadOf(report.run.delay);
    report.width = SpreadOf(report.run.widthMiss);
    // The worst first: the port lost, Data not put back, a rise too late.
    report.why = Lost(base, "during the timing");
    if (!report.why.empty()) {
        report.result = "port-lost";
        report.status = 2;
    } else if (back != found.data) {
        report.result = "not-put-back";
        report.why = "Data reads back " + Hex(back, 2) + "h after the put-back, not the " + Hex(found.data, 2)
                     + "h that was there.";
        report.status = 1;
    } else if (options->maxLate && report.late.worst > options->maxLate->count()) {
        report.result = "too-late";
        report.why = "the latest rise came " + DurationText(nanoseconds(report.late.worst))
                     + " after its deadline, more than --max-late " + DurationText(*options->maxLate);
        report.status = 1;
    }
    if (signal) {
        report.result = "interrupted";
        report.status = 128 + signal;
    }
    if (invocation.json)
        PrintJson(report);
    else
        PrintPlain(report);
    if (signal) {
        Complain("interrupted; Data put back to " + Hex(found.data, 2) + "h");
        std::cout.flush();
        EndBySignal(signal);
    }
    return report.status;
}

} // namespace kelvanto::check
