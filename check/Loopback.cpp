#include "Loopback.h"

#include "Commands.h"
#include "PortAddress.h"
#include "PortKnowledge.h"
#include "Reach.h"
#include "Signals.h"
#include "io.h"

#include <algorithm>
#include <iostream>

namespace kelvanto::check {

const std::array<Wire, 5> Wires{{
    {17, "nSelectIn (C3)", 11, "Busy (S7)"},
    {16, "nInit (C2)", 10, "nAck (S6)"},
    {14, "nAutoFeed (C1)", 12, "PaperOut (S5)"},
    {1, "nStrobe (C0)", 13, "Select (S4)"},
    {2, "D0", 15, "nError (S3)"},
}};

namespace {

using Levels = std::array<bool, 5>; // pin levels, in the order of Wires

constexpr uint8_t kKeptCommandBits = 0xC0; // no line behind them: left as found

// All outputs low, each one high among lows, all high, each one low among
// highs: enough to tell an open wire from a stuck one, and which output a
// crossed or shorted input follows.
std::vector<Levels> Patterns()
{
    std::vector<Levels> patterns;
    for (bool background : {false, true}) {
        patterns.push_back(Levels{background, background, background, background, background});
        for (size_t k = 0; k < Wires.size(); ++k) {
            Levels levels{background, background, background, background, background};
            levels[k] = !background;
            patterns.push_back(levels);
        }
    }
    return patterns;
}

// Index of the pattern in which output k alone is high (or alone low).
size_t Alone(size_t k, bool high)
{
    return high ? 1 + k : 7 + k;
}

class Port
{
public:
    explicit Port(uint16_t base)
        : m_base(base)
    {
    }

    // The port inverts nSelectIn, nAutoFeed and nStrobe (Command bits 3, 1,
    // 0) on their way to the pins and Busy (Status bit 7) on its way back.
    // Command bit 5 stays 0 so that the data lines drive, bit 4 (the
    // interrupt) stays off while nAck toggles.
    void Drive(const Levels &out, uint8_t keptCommand)
    {
        const uint8_t command = uint8_t((keptCommand & kKeptCommandBits) | (!out[0] << 3) | (out[1] << 2)
                                        | (!out[2] << 1) | uint8_t(!out[3]));
        PortOut(m_base, uint8_t(out[4]));
        PortOut(uint16_t(m_base + 2), command);
    }

    Levels Read()
    {
        const uint8_t status = Status();
        return {!(status & 0x80), bool(status & 0x40), bool(status & 0x20), bool(status & 0x10), bool(status & 0x08)};
    }

    // From now on, WentAway looks for the port going away.
    void Watch()
    {
        const auto state = StateAt(m_base);
        m_losses = state ? state->losses : 0;
    }
    // Whether the port went away since Watch, even if it is back: what was
    // read meanwhile tells nothing of the wires, and a port that came back
    // has what the kernel's probe left in its registers. Known only from a
    // library with PortStateAt.
    bool WentAway()
    {
        const auto state = StateAt(m_base);
        return state && (state->state == PortStateGone || state->losses != m_losses);
    }

    uint8_t Data() { return PortIn(m_base); }
    uint8_t Command() { return PortIn(uint16_t(m_base + 2)); }
    void SetData(uint8_t value) { PortOut(m_base, value); }
    void SetCommand(uint8_t value) { PortOut(uint16_t(m_base + 2), value); }

private:
    // A line takes a moment to settle after a write; on a real port one bus
    // read is usually enough. Read until two reads agree, a few times at most.
    uint8_t Status()
    {
        const uint16_t port = uint16_t(m_base + 1);
        uint8_t value = PortIn(port);
        for (int i = 0; i < 3; ++i) {
            const uint8_t again = PortIn(port);
            if (again == value)
                break;
            value = again;
        }
        return value;
    }

    uint16_t m_base;
    uint32_t m_losses = 0;
};

WireResult Judge(size_t j, const std::vector<Levels> &out, const std::vector<Levels> &in)
{
    WireResult result;
    result.read = {in[Alone(j, true)][j], in[Alone(j, false)][j]};
    const auto follows = [&](auto level) {
        for (size_t p = 0; p < out.size(); ++p)
            if (in[p][j] != level(out[p]))
                return false;
        return true;
    };
    if (follows([j](const Levels &o) { return o[j]; }))
        return result;
    if (follows([](const Levels &) { return true; })) {
        result.verdict = Verdict::Open;
        return result;
    }
    if (follows([](const Levels &) { return false; })) {
        result.verdict = Verdict::StuckLow;
        return result;
    }
    for (size_t k = 0; k < Wires.size(); ++k)
        if (k != j && follows([k](const Levels &o) { return o[k]; })) {
            result.verdict = Verdict::Crossed;
            result.others = {Wires[k].outPin};
            return result;
        }
    if (follows([j](const Levels &o) { return !o[j]; })) {
        result.verdict = Verdict::Inverted;
        return result;
    }
    // Outputs that touch pull each other: the input then reads low when any
    // of them is low (or high when any is high). Which ones, the patterns with
    // one output alone low (or alone high) tell.
    for (bool anyHigh : {false, true}) {
        std::vector<size_t> set;
        for (size_t k = 0; k < Wires.size(); ++k)
            if (in[Alone(k, anyHigh)][j] == anyHigh)
                set.push_back(k);
        const auto combined = [&](const Levels &o) {
            return std::any_of(set.begin(), set.end(), [&](size_t k) { return o[k] == anyHigh; }) == anyHigh;
        };
        if (set.size() >= 2 && follows(combined)) {
            result.verdict = Verdict::Shorted;
            for (size_t k : set)
                result.others.push_back(Wires[k].outPin);
            return result;
        }
    }
    result.verdict = Verdict::Unsteady;
    return result;
}

// Walking ones and zeros, all zeros, all ones and the two checkerboards.
LatchResult WalkLatch(Port &port, const volatile std::sig_atomic_t &stop)
{
    std::vector<uint8_t> patterns{0x00, 0xFF, 0x55, 0xAA};
    for (int bit = 0; bit < 8; ++bit) {
        patterns.push_back(uint8_t(1 << bit));
        patterns.push_back(uint8_t(~(1 << bit)));
    }
    LatchResult latch;
    uint8_t everHigh = 0, everLow = 0, wrong = 0;
    for (uint8_t written : patterns) {
        if (stop || port.WentAway())
            break;
        port.SetData(written);
        const uint8_t read = port.Data();
        ++latch.patterns;
        everHigh |= read;
        everLow |= uint8_t(~read);
        if (read != written && !wrong) {
            latch.written = written;
            latch.read = read;
        }
        wrong |= uint8_t(read ^ written);
    }
    latch.stuckHigh = uint8_t(wrong & ~everLow);
    latch.stuckLow = uint8_t(wrong & ~everHigh);
    latch.wrong = uint8_t(wrong & ~(latch.stuckHigh | latch.stuckLow));
    return latch;
}

std::string GoneWords(uint16_t base)
{
    return "The port at " + Hex(base)
           + "h went away during the test (its card pulled, or its driver unbound or unloaded): what was read "
             "says nothing about the wires.";
}

// Writes back Data, then Command, as they were found, however the test ends.
class PutBack
{
public:
    PutBack(Port &port, uint8_t data, uint8_t command)
        : m_port(port),
          m_data(data),
          m_command(command)
    {
    }
    ~PutBack()
    {
        if (m_port.WentAway())
            return; // the kernel set it up afresh
        m_port.SetData(m_data);
        m_port.SetCommand(m_command);
    }
    PutBack(const PutBack &) = delete;
    PutBack &operator=(const PutBack &) = delete;

private:
    Port &m_port;
    uint8_t m_data, m_command;
};

void Test(Port &port, LoopbackResult &result, const volatile std::sig_atomic_t &stop)
{
    const PutBack putBack(port, result.data, result.command);
    const std::vector<Levels> out = Patterns();
    std::vector<Levels> in;
    for (const Levels &levels : out) {
        if (stop || port.WentAway())
            return;
        port.Drive(levels, result.command);
        in.push_back(port.Read());
    }
    for (size_t j = 0; j < Wires.size(); ++j)
        result.wires[j] = Judge(j, out, in);
    result.latch = WalkLatch(port, stop);
    result.tested = !stop;
}

bool Follows(const WireResult &wire)
{
    return wire.verdict == Verdict::Ok || wire.verdict == Verdict::Crossed || wire.verdict == Verdict::Shorted
           || wire.verdict == Verdict::Inverted;
}

} // namespace

LoopbackResult RunLoopback(uint16_t base, const volatile std::sig_atomic_t &stop)
{
    LoopbackResult result;
    result.base = base;
    if (std::string noDriver = NoDriverReason(); !noDriver.empty()) {
        result.outcome = Outcome::Unreachable;
        result.why = noDriver;
        return result;
    }
    // Base + 1 and + 2 of an address that is not a port's base are another
    // port's registers, or no port's: not even read.
    if (std::string misplaced = Misplaced(base); !misplaced.empty()) {
        result.outcome = Outcome::Unreachable;
        result.why = misplaced;
        return result;
    }
    // Kept for the whole test: another program cannot take the port between
    // two of its writes, or before the put-back.
    KeepPort();
    Port port(base);
    const uint8_t data = port.Data();
    // A library may know what stands at the address only once it was
    // reached; what a port in the way reads says nothing.
    if (std::string obstacle = Obstacle(base, "tested"); !obstacle.empty()) {
        result.outcome = Outcome::Unreachable;
        result.why = obstacle;
        return result; // nothing was written: nothing to put back
    }
    result.data = data;
    result.command = port.Command();
    result.touched = true;
    port.Watch();
    Test(port, result, stop);
    result.dataBack = port.Data();
    result.commandBack = port.Command();
    if (port.WentAway()) {
        result.outcome = Outcome::Unreachable;
        result.why = GoneWords(base);
        result.tested = false;
        return result;
    }
    if (!result.tested) {
        result.outcome = Outcome::Interrupted;
        result.signal = stop;
        return result;
    }
    const bool anyFollows = std::any_of(result.wires.begin(), result.wires.end(), Follows);
    const bool allOk = std::all_of(result.wires.begin(), result.wires.end(),
                                   [](const WireResult &w) { return w.verdict == Verdict::Ok; });
    const std::string at = AddressText(base);
    if (std::string obstacle = Obstacle(base, "tested"); !obstacle.empty()) {
        result.outcome = Outcome::Unreachable; // taken by another program meanwhile, say
        result.why = obstacle;
    } else if (!anyFollows) {
        result.outcome = Outcome::NoLoop;
        result.why =
            result.latch.Ok()
                ? "The port at " + at
                      + " answers (its Data latch reads back), but no input follows any "
                        "output: no loopback plug in it, or every wire of the plug broken."
                : "No input follows any output, and the Data latch does not read back: no working port at " + at + ".";
    } else {
        result.outcome = allOk && result.latch.Ok() && result.PutBackHeld() ? Outcome::Pass : Outcome::Fault;
    }
    return result;
}

namespace {

// Each outcome's name in JSON and its exit status (an interrupted test ends
// with 128 + its signal instead).
struct OutcomeRow
{
    Outcome outcome;
    const char *name;
    int status;
};

constexpr OutcomeRow kOutcomes[] = {
    {Outcome::Pass, "pass", 0},
    {Outcome::Fault, "fail", 1},
    {Outcome::NoLoop, "no-loopback", 2},
    {Outcome::Unreachable, "cannot-test", 2},
    {Outcome::Interrupted, "interrupted", 128},
};

const OutcomeRow &RowOf(Outcome outcome)
{
    for (const OutcomeRow &row : kOutcomes)
        if (row.outcome == outcome)
            return row;
    return kOutcomes[std::size(kOutcomes) - 1];
}

// Each verdict's name in JSON and its words; %s stands for the pins.
struct VerdictRow
{
    Verdict verdict;
    const char *name;
    const char *words;
};

constexpr VerdictRow kVerdicts[] = {
    {Verdict::Ok, "ok", "ok"},
    {Verdict::Open, "open", "open: reads high whatever is driven (a broken wire, or the input stuck high)"},
    {Verdict::StuckLow, "stuck-low", "stuck low: reads low whatever is driven (shorted to ground)"},
    {Verdict::Crossed, "crossed", "crossed: follows pin %s instead of pin %o"},
    {Verdict::Shorted, "shorted", "shorted: follows pins %s together"},
    {Verdict::Inverted, "inverted", "inverted: reads the opposite of what is driven"},
    {Verdict::Unsteady, "unsteady", "unsteady: follows no output"},
};

const VerdictRow &RowOf(Verdict verdict)
{
    for (const VerdictRow &row : kVerdicts)
        if (row.verdict == verdict)
            return row;
    return kVerdicts[std::size(kVerdicts) - 1];
}

} // namespace

int ExitStatus(const LoopbackResult &result)
{
    const int status = RowOf(result.outcome).status;
    return result.outcome == Outcome::Interrupted ? status + result.signal : status;
}

namespace {

const char *Level(bool high)
{
    return high ? "high" : "low";
}

std::string Pins(const std::vector<int> &pins)
{
    std::string text;
    for (size_t i = 0; i < pins.size(); ++i)
        text += (i == 0 ? "" : i + 1 == pins.size() ? " and " : ", ") + std::to_string(pins[i]);
    return text;
}

const char *VerdictName(Verdict verdict)
{
    return RowOf(verdict).name;
}

// The verdict's words, with the pins it follows (%s) and its own output pin
// (%o) filled in.
std::string VerdictWords(const Wire &wire, const WireResult &result)
{
    const std::string_view words = RowOf(result.verdict).words;
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == '%' && i + 1 < words.size()) {
            text += words[++i] == 's' ? Pins(result.others) : std::to_string(wire.outPin);
            continue;
        }
        text += words[i];
    }
    return text;
}

std::string WireName(const Wire &wire)
{
    return std::to_string(wire.outPin) + "-" + std::to_string(wire.inPin);
}

std::string Bits(uint8_t bits)
{
    std::string text;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1 << bit))
            text += (text.empty() ? "" : ", ") + std::to_string(bit) + " (pin " + std::to_string(bit + 2) + ")";
    return text;
}

std::string LatchWords(const LatchResult &latch)
{
    if (latch.Ok())
        return std::to_string(latch.patterns) + " patterns written, each read back: ok";
    std::string text;
    const auto add = [&text](uint8_t bits, const char *what) {
        if (bits)
            text += std::string(text.empty() ? "" : "; ") + "bit" + (bits & (bits - 1) ? "s " : " ") + Bits(bits) + " "
                    + what;
    };
    add(latch.stuckHigh, "stuck high");
    add(latch.stuckLow, "stuck low");
    add(latch.wrong, "read wrong now and then");
    return text + "; wrote " + Hex(latch.written, 2) + "h, read " + Hex(latch.read, 2) + "h";
}

std::string Summary(const LoopbackResult &result)
{
    switch (result.outcome) {
    case Outcome::Pass:
        return "PASS: all 5 wires and the Data latch of the port at " + AddressText(result.base) + " work.";
    case Outcome::Fault: {
        std::string faults;
        int count = 0;
        for (size_t j = 0; j < Wires.size(); ++j)
            if (result.wires[j].verdict != Verdict::Ok) {
                faults += (count++ ? ", " : "") + WireName(Wires[j]) + " " + VerdictName(result.wires[j].verdict);
            }
        std::string text = "FAIL:";
        if (count)
            text += " " + std::to_string(count) + " of 5 wires faulty (" + faults + ")";
        if (!result.latch.Ok())
            text += std::string(count ? ";" : "") + " the Data latch is faulty";
        if (!result.PutBackHeld())
            text += std::string(count || !result.latch.Ok() ? ";" : "") + " Data and Command read back "
                    + Hex(result.dataBack, 2) + "h and " + Hex(result.commandBack, 2) + "h after the put-back";
        return text + ".";
    }
    case Outcome::NoLoop:
        return "NO LOOPBACK: " + result.why;
    case Outcome::Unreachable:
        return "CANNOT TEST: " + result.why;
    case Outcome::Interrupted:
        break;
    }
    return "INTERRUPTED: the test was stopped.";
}

} // namespace

void PrintPlain(const LoopbackResult &result, std::ostream &out)
{
    out << "Loopback test of the port at " << AddressText(result.base)
        << ", with a loopback plug joining pins 17-11, 16-10, 14-12, 1-13 and 2-15 (output-input).\n";
    if (result.touched)
        out << "Found Data " << Hex(result.data, 2) << "h and Command " << Hex(result.command, 2) << "h.\n";
    if (result.tested) {
        out << "wire   output          input          drove      read       verdict\n";
        for (size_t j = 0; j < Wires.size(); ++j) {
            const Wire &wire = Wires[j];
            const WireResult &w = result.wires[j];
            char line[160];
            std::snprintf(line, sizeof line, "%-6s %-15s %-14s %-10s %-10s ", WireName(wire).c_str(), wire.outSignal,
                          wire.inSignal, "high,low", (std::string(Level(w.read[0])) + "," + Level(w.read[1])).c_str());
            out << line << VerdictWords(wire, w) << "\n";
        }
        out << "Data latch (pins 2-9): " << LatchWords(result.latch) << "\n";
    }
    if (result.touched && result.outcome != Outcome::Unreachable)
        out << "Put back Data " << Hex(result.data, 2) << "h and Command " << Hex(result.command, 2)
            << "h; read back Data " << Hex(result.dataBack, 2) << "h and Command " << Hex(result.commandBack, 2)
            << "h.\n";
    out << Summary(result) << "\n";
}

void AddJson(const LoopbackResult &result, nlohmann::ordered_json &document)
{
    using Json = nlohmann::ordered_json;
    document["address"] = Hex(result.base);
    document["result"] = RowOf(result.outcome).name;
    document["exit_status"] = ExitStatus(result);
    document["reason"] = result.why.empty() ? nullptr : Json(result.why);
    document["found"] =
        result.touched ? Json{{"data", Hex(result.data, 2)}, {"command", Hex(result.command, 2)}} : Json(nullptr);
    const bool putBack = result.touched && result.outcome != Outcome::Unreachable;
    document["put_back"] = putBack;
    document["read_back"] =
        putBack ? Json{{"data", Hex(result.dataBack, 2)}, {"command", Hex(result.commandBack, 2)}} : Json(nullptr);
    Json wires = Json::array();
    Json latch = nullptr;
    if (result.tested) {
        for (size_t j = 0; j < Wires.size(); ++j) {
            const Wire &wire = Wires[j];
            const WireResult &w = result.wires[j];
            wires.push_back({{"wire", WireName(wire)},
                             {"output_pin", wire.outPin},
                             {"output", wire.outSignal},
                             {"input_pin", wire.inPin},
                             {"input", wire.inSignal},
                             {"drove", {"high", "low"}},
                             {"read", {Level(w.read[0]), Level(w.read[1])}},
                             {"verdict", VerdictName(w.verdict)},
                             {"follows_pins", w.others},
                             {"text", VerdictWords(wire, w)}});
        }
        const auto bits = [](uint8_t mask) {
            Json list = Json::array();
            for (int bit = 0; bit < 8; ++bit)
                if (mask & (1 << bit))
                    list.push_back(bit);
            return list;
        };
        const LatchResult &l = result.latch;
        latch = {{"verdict", l.Ok() ? "ok" : "faulty"},  {"patterns", l.patterns},
                 {"stuck_high_bits", bits(l.stuckHigh)}, {"stuck_low_bits", bits(l.stuckLow)},
                 {"wrong_bits", bits(l.wrong)},          {"text", LatchWords(l)}};
    }
    document["wires"] = wires;
    document["data_latch"] = latch;
    document["summary"] = Summary(result);
}

int RunLoopback(const Invocation &invocation)
{
    std::string complaint;
    const auto arguments = SplitArguments(invocation, {}, complaint);
    if (!arguments)
        return Usage(invocation, complaint);
    const std::vector<std::string_view> &words = arguments->words;
    if (words.size() > 1)
        return Usage(invocation, "loopback takes one address");
    uint16_t address = 0x378;
    if (words.size() == 1) {
        const auto parsed = ParsePortAddress(words[0]);
        if (!parsed)
            return Usage(invocation, parsed.complaint);
        address = *parsed;
    }

    // Caught rather than fatal, so that the test puts Data and Command back.
    const EndSignals signals;
    const LoopbackResult result = RunLoopback(address, EndSignals::Caught());
    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("loopback");
        AddJson(result, document);
        PrintJson(document);
    } else {
        PrintPlain(result, std::cout);
    }
    if (result.outcome == Outcome::Interrupted) {
        Complain("interrupted; Data and Command put back");
        std::cout.flush();
        EndBySignal(result.signal);
    }
    return ExitStatus(result);
}

} // namespace kelvanto::check
