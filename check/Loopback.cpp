#include "Loopback.h"

#include "PortAddress.h"
#include "PortKnowledge.h"
#include "Reach.h"
#include "io.h"

#include <algorithm>

namespace kelvanto::check {

namespace {

using Levels = std::vector<bool>; // pin levels, in the order of the plug's outputs (or inputs)

constexpr uint8_t kKeptCommandBits = 0xC0; // no line behind them: left as found

// All outputs low, each one high among lows, all high, each one low among
// highs: enough to tell an open wire from a stuck one, and which output a
// crossed or shorted input follows.
std::vector<Levels> Patterns(size_t outputs)
{
    std::vector<Levels> patterns;
    for (bool background : {false, true}) {
        patterns.emplace_back(outputs, background);
        for (size_t k = 0; k < outputs; ++k) {
            patterns.emplace_back(outputs, background);
            patterns.back()[k] = !background;
        }
    }
    return patterns;
}

// Index of the pattern in which output k alone is high (or alone low).
size_t Alone(size_t k, bool high, size_t outputs)
{
    return high ? 1 + k : outputs + 2 + k;
}

size_t IndexOf(const std::vector<const Pin *> &pins, const Pin *pin)
{
    return size_t(std::find(pins.begin(), pins.end(), pin) - pins.begin());
}

// The port as the test drives it: the plug's outputs set, its inputs read.
class Port
{
public:
    Port(uint16_t base, const Plug &plug)
        : m_base(base),
          m_outputs(plug.Outputs()),
          m_inputs(plug.Inputs())
    {
    }

    // The port inverts some lines on their way to the pins (nSelectIn,
    // nAutoFeed, nStrobe) and Busy on its way back; PinHigh and WithPin know
    // which. An output line that the plug does not join is driven low.
    // Command bit 5 stays 0 so that the data lines drive, bit 4 (the
    // interrupt) stays off while nAck toggles.
    void Drive(const Levels &out, uint8_t keptCommand)
    {
        uint8_t data = 0, command = uint8_t(keptCommand & kKeptCommandBits);
        for (const Pin &pin : SignalPins)
            if (pin.reg == Register::Command)
                command = WithPin(pin, command, false);
        for (size_t k = 0; k < m_outputs.size(); ++k) {
            const Pin &pin = *m_outputs[k];
            uint8_t &value = pin.reg == Register::Data ? data : command;
            value = WithPin(pin, value, out[k]);
        }
        PortOut(m_base, data);
        PortOut(uint16_t(m_base + 2), command);
    }

    Levels Read()
    {
        const uint8_t status = Status();
        Levels levels;
        for (const Pin *pin : m_inputs)
            levels.push_back(PinHigh(*pin, status));
        return levels;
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
    std::vector<const Pin *> m_outputs, m_inputs;
    uint32_t m_losses = 0;
};

// What the input of wire `j` did over the patterns `out` (levels of the
// plug's outputs), as read in `in` (levels of its inputs).
WireResult Judge(const Plug &plug, size_t j, const std::vector<Levels> &out, const std::vector<Levels> &in)
{
    const std::vector<const Pin *> outputs = plug.Outputs();
    const size_t n = outputs.size();
    const size_t own = IndexOf(outputs, plug.wires[j].output), i = IndexOf(plug.Inputs(), plug.wires[j].input);
    WireResult result;
    result.read = {in[Alone(own, true, n)][i], in[Alone(own, false, n)][i]};
    const auto follows = [&](auto level) {
        for (size_t p = 0; p < out.size(); ++p)
            if (in[p][i] != level(out[p]))
                return false;
        return true;
    };
    if (follows([own](const Levels &o) { return o[own]; }))
        return result;
    if (follows([](const Levels &) { return true; })) {
        result.verdict = Verdict::Open;
        return result;
    }
    if (follows([](const Levels &) { return false; })) {
        result.verdict = Verdict::StuckLow;
        return result;
    }
    for (size_t k = 0; k < n; ++k)
        if (k != own && follows([k](const Levels &o) { return o[k]; })) {
            result.verdict = Verdict::Crossed;
            result.others = {outputs[k]->number};
            return result;
        }
    if (follows([own](const Levels &o) { return !o[own]; })) {
        result.verdict = Verdict::Inverted;
        return result;
    }
    // Outputs that touch pull each other: the input then reads low when any
    // of them is low (or high when any is high). Which ones, the patterns with
    // one output alone low (or alone high) tell.
    for (bool anyHigh : {false, true}) {
        std::vector<size_t> set;
        for (size_t k = 0; k < n; ++k)
            if (in[Alone(k, anyHigh, n)][i] == anyHigh)
                set.push_back(k);
        const auto combined = [&](const Levels &o) {
            return std::any_of(set.begin(), set.end(), [&](size_t k) { return o[k] == anyHigh; }) == anyHigh;
        };
        if (set.size() >= 2 && follows(combined)) {
            result.verdict = Verdict::Shorted;
            for (size_t k : set)
                result.others.push_back(outputs[k]->number);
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

void Test(Port &port, const Plug &plug, LoopbackResult &result, const volatile std::sig_atomic_t &stop)
{
    const PutBack putBack(port, result.data, result.command);
    const std::vector<Levels> out = Patterns(plug.Outputs().size());
    std::vector<Levels> in;
    for (const Levels &levels : out) {
        if (stop || port.WentAway())
            return;
        port.Drive(levels, result.command);
        in.push_back(port.Read());
    }
    for (size_t j = 0; j < plug.wires.size(); ++j)
        result.wires.push_back(Judge(plug, j, out, in));
    result.latch = WalkLatch(port, stop);
    result.tested = !stop;
}

bool Follows(const WireResult &wire)
{
    return wire.verdict == Verdict::Ok || wire.verdict == Verdict::Crossed || wire.verdict == Verdict::Shorted
           || wire.verdict == Verdict::Inverted;
}

} // namespace

LoopbackResult RunLoopback(uint16_t base, const Plug &plug, const volatile std::sig_atomic_t &stop)
{
    LoopbackResult result;
    result.base = base;
    result.plug = &plug;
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
    Port port(base, plug);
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
    Test(port, plug, result, stop);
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

} // namespace kelvanto::check
