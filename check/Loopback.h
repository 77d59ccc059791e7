// The loopback test: with a plug in the port, every output that the plug
// loops back is driven high and low, each input is checked against what
// reaches it, and ones and zeros are walked through the Data latch. Only the
// three functions of libio.so touch the port; Data and Command are read first
// and put back at the end. What the plug joins is its table (Plug.h): the
// CheckIt plug's, a table the user gives, or the wiring that the test finds
// by driving each of the twelve outputs alone. The words and the JSON of the
// result are the report's (LoopbackReport.h).
#pragma once

#include "Plug.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvanto::check {

enum class Verdict {
    Ok,       // the input follows its own output
    Open,     // reads high whatever is driven: a broken wire (or the input stuck high)
    StuckLow, // reads low whatever is driven: shorted to ground
    Crossed,  // follows another output instead of its own
    Shorted,  // follows several outputs at once: wires touching
    Inverted, // reads the opposite of its output
    Unsteady  // follows no output in any way
};

struct WireResult
{
    // Its output driven high with the other outputs low, then low with them high.
    std::array<bool, 2> read{};
    Verdict verdict = Verdict::Ok;
    std::vector<int> others; // Crossed, Shorted: the output pins it follows
};

struct LatchResult
{
    int patterns = 0;
    uint8_t stuckHigh = 0; // bits that read 1 whatever was written
    uint8_t stuckLow = 0;  // bits that read 0 whatever was written
    uint8_t wrong = 0;     // bits that read wrong now and then
    uint8_t written = 0;   // the first pattern that read back wrong, and what it read
    uint8_t read = 0;
    bool Ok() const { return !(stuckHigh | stuckLow | wrong); }
};

// What reaches one input while each output is driven alone: the wiring
// found.
struct InputFound
{
    const Pin *input = nullptr;
    const Pin *output = nullptr; // the one output it follows; null: none alone
    bool alwaysHigh = false;     // without an output: reads high (open) or low whatever is driven
    bool alwaysLow = false;
};

struct PlugMap
{
    std::vector<InputFound> inputs;  // pins 11, 10, 12, 13, 15
    std::vector<Wire> Wires() const; // one for each input that follows an output
};

// The port's interrupt line, tried while the test holds the port: the
// output wired to nAck (pin 10) is pulsed, or, with no wire to pin 10,
// nStrobe, which a printer (and an emulated port) answers with an nAck
// pulse; the interrupts that came are counted.
struct InterruptResult
{
    bool tried = false;          // the library counts interrupts, and lists the port
    int irq = -1;                // as the port list gives it; -1: none, the kernel polls the port
    bool counted = false;        // the library counted them: reached through ppdev, claim held
    const Pin *pulsed = nullptr; // the output pulsed
    int pulses = 0;
    int answered = 0;   // pulses that an interrupt followed
    int interrupts = 0; // in all, during the pulses
    int idle = 0;       // while nothing was driven, before the pulses
};

// Which plug to test with.
enum class PlugChoice {
    Usual, // CheckIt's; when it fails, the wiring is looked for, and another known plug found is tested instead
    Found, // the wiring found, whatever it is
    Given  // the plug given
};

enum class Outcome {
    Pass,
    Fault,       // a wire or the Data latch is faulty
    NoLoop,      // no input follows any output
    UnknownPlug, // the inputs follow outputs, but not as any known plug joins them
    Unreachable, // the port cannot be tested: no driver, no port, no access, held elsewhere
    Interrupted  // SIGINT or SIGTERM
};

struct LoopbackResult
{
    uint16_t base = 0;
    Plug plug; // the plug tested with
    PlugChoice choice = PlugChoice::Usual;
    bool mapped = false; // the wiring was looked for: `map` holds it
    PlugMap map;
    InterruptResult irq;
    Outcome outcome = Outcome::Pass;
    std::string why; // NoLoop, Unreachable: what was found there
    bool tested = false;
    std::vector<WireResult> wires; // tested: one for each wire of the plug, in its order
    LatchResult latch;
    bool touched = false; // Data and Command were read (and later put back)
    uint8_t data = 0;     // as found, and as put back
    uint8_t command = 0;
    int signal = 0; // Interrupted: by which signal
    // Read after the put-back: a register that does not read back as found
    // fails the test.
    uint8_t dataBack = 0, commandBack = 0;
    bool PutBackHeld() const { return dataBack == data && commandBack == command; }
};

// Runs the test on the port at `base` with the plug `choice` names (`given`
// for PlugChoice::Given); returns early once `stop` is set (to the number of
// the signal that stops it), always putting Data and Command back as they
// were found.
LoopbackResult RunLoopback(uint16_t base, PlugChoice choice, const Plug &given, const volatile std::sig_atomic_t &stop);

} // namespace kelvanto::check
