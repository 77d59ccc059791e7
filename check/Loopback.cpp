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

// The port as the test drives it: some outputs set, some inputs read.
class Port
{
public:
    explicit Port(uint16_t base)
        : m_base(base)
    {
    }

    // The port inverts some lines on their way to the pins (nSelectIn,
    // nAutoFeed, nStrobe) and Busy on its way back; PinHigh and WithPin know
    // which. An output line not among `outputs` is driven low. Command bit 5
    // stays 0 so that the data lines drive, bit 4 (the interrupt) stays off
    // while nAck toggles.
    void Drive(const std::vector<const Pin *> &outputs, const Levels &out, uint8_t keptCommand)
    {
        uint8_t data = 0, command = uint8_t(keptCommand & kKeptCommandBits);
        for (const Pin &pin : SignalPins)
            if (pin.reg == Register::Command)
                command = WithPin(pin, command, false);
        for (size_t k = 0; k < outputs.size(); ++k) {
            const Pin &pin = *outputs[k];
            uint8_t &value = pin.reg == Register::Data ? data : command;
            value = WithPin(pin, value, out[k]);
        }
        PortOut(m_base, data);
        PortOut(uint16_t(m_base + 2), command);
    }

    Levels Read(const std::vector<const Pin *> &inputs)
    {
        const uint8_t status = Status();
        Levels levels;
        for (const Pin *pin : inputs)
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

// Drives `outputs` through the patterns `out` and reads `inputs` after each
// into `in`; false when stopped or the port went away first.
bool Sweep(Port &port, const std::vector<const Pin *> &outputs, const std::vector<const Pin *> &inputs,
           const std::vector<Levels> &out, std::vector<Levels> &in, uint8_t keptCommand,
           const volatile std::sig_atomic_t &stop)
{
    for (const Levels &levels : out) {
        if (stop || port.WentAway())
            return false;
        port.Drive(outputs, levels, keptCommand);
        in.push_back(port.Read(inputs));
    }
    return true;
}

void Test(Port &port, const Plug &plug, LoopbackResult &result, const volatile std::sig_atomic_t &stop)
{
    result.wires.clear();
    const std::vector<Levels> out = Patterns(plug.Outputs().size());
    std::vector<Levels> in;
    if (!Sweep(port, plug.Outputs(), plug.Inputs(), out, in, result.command, stop))
        return;
    for (size_t j = 0; j < plug.wires.size(); ++j)
        result.wires.push_back(Judge(plug, j, out, in));
    result.latch = WalkLatch(port, stop);
    result.tested = !stop;
}

// Finds the wiring: each of the twelve outputs driven alone high among lows
// and alone low among highs, and which one each input follows. False when
// stopped or the port went away first.
bool Map(Port &port, LoopbackResult &result, const volatile std::sig_atomic_t &stop)
{
    std::vector<const Pin *> outputs, inputs;
    for (const Pin &pin : SignalPins)
        (pin.reg == Register::Status ? inputs : outputs).push_back(&pin);
    const std::vector<Levels> out = Patterns(outputs.size());
    std::vector<Levels> in;
    if (!Sweep(port, outputs, inputs, out, in, result.command, stop))
        return false;
    result.mapped = true;
    result.map.inputs.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
        InputFound found{inputs[i]};
        const auto always = [&](bool level) {
            return std::all_of(in.begin(), in.end(), [&](const Levels &levels) { return levels[i] == level; });
        };
        for (size_t k = 0; k < outputs.size() && !found.output; ++k) {
            size_t p = 0;
            while (p < out.size() && in[p][i] == out[p][k])
                ++p;
            if (p == out.size())
                found.output = outputs[k];
        }
        found.alwaysHigh = !found.output && always(true);
        found.alwaysLow = !found.output && always(false);
        result.map.inputs.push_back(found);
    }
    return true;
}

bool AllOk(const std::vector<WireResult> &wires)
{
    return std::all_of(wires.begin(), wires.end(), [](const WireResult &w) { return w.verdict == Verdict::Ok; });
}

// Tests with the plug that the choice names. The usual test takes the
// CheckIt plug; when a wire of it fails, the wiring is looked for, and when
// another known plug has more of the wires found, that plug is tested
// instead: a good plug of another kind is not a broken CheckIt plug.
void Explore(Port &port, LoopbackResult &result, const volatile std::sig_atomic_t &stop)
{
    if (result.choice == PlugChoice::Found) {
        if (!Map(port, result, stop))
            return;
        const std::vector<Wire> found = result.map.Wires();
        const Plug *known = KnownPlugWith(found);
        result.plug = known ? *known : Plug{std::string(), found};
        if (found.empty()) { // nothing to test but the Data latch: whether a port answers
            result.latch = WalkLatch(port, stop);
            result.tested = !stop;
            return;
        }
        Test(port, result.plug, result, stop);
        return;
    }
    Test(port, result.plug, result, stop);
    if (result.choice != PlugChoice::Usual || !result.tested || AllOk(result.wires))
        return;
    result.tested = false;
    if (!Map(port, result, stop))
        return;
    const std::vector<Wire> found = result.map.Wires();
    const Plug *best = &CheckItPlug();
    for (const Plug *plug : KnownPlugs())
        if (WiresInCommon(*plug, found) > WiresInCommon(*best, found))
            best = plug;
    if (best == &CheckItPlug()) {
        result.tested = !stop; // what the CheckIt plug's test found stands
        return;
    }
    result.plug = *best;
    Test(port, result.plug, result, stop);
}

constexpr int kInterruptPulses = 20;
constexpr uint32_t kInterruptWaitMs = 100; // for each pulse's interrupt: far longer than any delivery
constexpr uint32_t kIdleWaitMs = 50;       // for one while nothing is driven

// Pulses the output that reaches nAck and counts the interrupts; nothing
// when the library cannot count them or does not list the port.
InterruptResult TryInterrupt(Port &port, const LoopbackResult &test, const volatile std::sig_atomic_t &stop)
{
    const uint16_t base = test.base;
    const uint8_t keptCommand = test.command;
    InterruptResult result;
    if (!CanCountInterrupts())
        return result;
    const auto ports = ListPorts();
    if (!ports)
        return result;
    const auto listed = std::find_if(ports->begin(), ports->end(), [base](const PortInfo &info) {
        return info.kind == PortKindParport && info.base == base;
    });
    if (listed == ports->end())
        return result;
    result.tried = true;
    result.irq = listed->irq;
    if (result.irq < 0)
        return result;
    for (size_t j = 0; j < test.wires.size() && !result.pulsed; ++j)
        if (test.plug.wires[j].input->number == 10 && test.wires[j].verdict == Verdict::Ok)
            result.pulsed = test.plug.wires[j].output;
    // Without a working wire to nAck: a strobe, as a printer takes a byte. Between
    // strobes the lines rest as a printer expects them: nInit high (no
    // reset), nSelectIn low (selected).
    const bool strobe = !result.pulsed;
    if (strobe)
        result.pulsed = FindPin(1);
    const std::vector<const Pin *> pulsed{result.pulsed};
    const uint8_t rest = uint8_t((keptCommand & kKeptCommandBits) | 0x0C);
    // A pulse: nStrobe low (Command bit 0 set), or the output high.
    const auto drive = [&](bool pulse) {
        if (strobe)
            port.SetCommand(pulse ? uint8_t(rest | 0x01) : rest);
        else
            port.Drive(pulsed, Levels{pulse}, keptCommand);
        port.Read({}); // an emulated port ends its handshake on a Status read
    };
    drive(false);
    if (!CountInterrupts(base, 0)) // the count starts here
        return result;
    result.counted = true;
    result.idle = CountInterrupts(base, kIdleWaitMs).value_or(0);
    for (int i = 0; i < kInterruptPulses && !stop && !port.WentAway(); ++i) {
        drive(true);
        drive(false);
        const auto count = CountInterrupts(base, kInterruptWaitMs);
        if (!count) { // the claim was lost meanwhile
            result.counted = false;
            break;
        }
        ++result.pulses;
        result.interrupts += *count;
        result.answered += *count > 0;
    }
    return result;
}

bool Follows(const WireResult &wire)
{
    return wire.verdict == Verdict::Ok || wire.verdict == Verdict::Crossed || wire.verdict == Verdict::Shorted
           || wire.verdict == Verdict::Inverted;
}

} // namespace

std::vector<Wire> PlugMap::Wires() const
{
    std::vector<Wire> wires;
    for (const InputFound &input : inputs)
        if (input.output)
            wires.push_back({input.output, input.input});
    return wires;
}

LoopbackResult RunLoopback(uint16_t base, PlugChoice choice, const Plug &given, const volatile std::sig_atomic_t &stop)
{
    LoopbackResult result;
    result.base = base;
    result.choice = choice;
    result.plug = choice == PlugChoice::Given ? given : CheckItPlug();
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
    {
        const PutBack putBack(port, result.data, result.command);
        Explore(port, result, stop);
        if (result.tested && !stop)
            result.irq = TryInterrupt(port, result, stop);
        if (stop)
            result.tested = false; // a signal in the last step stops the test all the same
    }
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
    const std::vector<Wire> found = result.mapped ? result.map.Wires() : std::vector<Wire>();
    const std::string at = AddressText(base);
    if (std::string obstacle = Obstacle(base, "tested"); !obstacle.empty()) {
        result.outcome = Outcome::Unreachable; // taken by another program meanwhile, say
        result.why = obstacle;
    } else if (result.choice == PlugChoice::Usual && !found.empty() && WiresInCommon(result.plug, found) == 0) {
        result.outcome = Outcome::UnknownPlug;
        result.wires.clear(); // a CheckIt plug's verdicts say nothing of another plug's wires
        result.why = "The plug in the port at " + at + " joins pins " + WiresText(found)
                     + " (output-input), as no plug that this program knows does. Test it as it is with --map, "
                       "or name its wires with --plug "
                     + WiresText(found) + ".";
    } else if (!anyFollows) {
        result.outcome = Outcome::NoLoop;
        result.why =
            result.latch.Ok()
                ? "The port at " + at
                      + " answers (its Data latch reads back), but no input follows any "
                        "output: no loopback plug in it, or every wire of the plug broken."
                : "No input follows any output, and the Data latch does not read back: no working port at " + at + ".";
    } else {
        result.outcome =
            AllOk(result.wires) && result.latch.Ok() && result.PutBackHeld() ? Outcome::Pass : Outcome::Fault;
    }
    return result;
}

} // namespace kelvanto::check
