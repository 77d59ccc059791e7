// The loopback test: with a plug joining pins 11-17, 10-16, 12-14, 13-1 and
// 2-15, every output that the plug loops back is driven high and low, each
// Status input is checked against what reaches it, and ones and zeros are
// walked through the Data latch. Only the three functions of libio.so touch
// the port; Data and Command are read first and put back at the end.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kelvanto::check {

// One wire of the plug: an output pin joined to an input pin.
struct Wire
{
    int outPin;
    const char *outSignal; // and the register bit that drives it
    int inPin;
    const char *inSignal; // and the Status bit that reads it
};
extern const std::array<Wire, 5> Wires;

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
    // Its output driven high with the other four low, then low with them high.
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
    Outcome outcome = Outcome::Pass;
    std::string why; // NoLoop, Unreachable: what was found there
    bool tested = false;
    std::array<WireResult, 5> wires{};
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

// Runs the test on the port at `base`; returns early once `stop` is set (to
// the number of the signal that stops it), always putting Data and Command
// back as they were found.
LoopbackResult RunLoopback(uint16_t base, const volatile std::sig_atomic_t &stop);

// 0 pass, 1 fault, 2 nothing to test; 128 + the signal when interrupted.
int ExitStatus(const LoopbackResult &result);
void PrintPlain(const LoopbackResult &result, std::ostream &out);
// The result's fields, added to a JSON document.
void AddJson(const LoopbackResult &result, nlohmann::ordered_json &document);

} // namespace kelvanto::check
