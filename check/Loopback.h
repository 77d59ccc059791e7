// The loopback test: with a plug in the port, every output that the plug
// loops back is driven high and low, each input is checked against what
// reaches it, and ones and zeros are walked through the Data latch. Only the
// three functions of libio.so touch the port; Data and Command are read first
// and put back at the end. What the plug joins is its table (Plug.h); the
// words and the JSON of the result are the report's (LoopbackReport.h).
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

enum class Outcome {
    Pass,
    Fault,       // a wire or the Data latch is faulty
    NoLoop,      // no input follows any output
    Unreachable, // the port cannot be tested: no driver, no port, no access, held elsewhere
    Interrupted  // SIGINT or SIGTERM
};

struct LoopbackResult
{
    uint16_t base = 0;
    const Plug *plug = nullptr; // the plug tested with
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

// Runs the test on the port at `base` with `plug` in it (kept by the result);
// returns early once `stop` is set (to the number of the signal that stops
// it), always putting Data and Command back as they were found.
LoopbackResult RunLoopback(uint16_t base, const Plug &plug, const volatile std::sig_atomic_t &stop);

} // namespace kelvanto::check
