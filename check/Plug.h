// Loopback plugs as data: which output pin each wire of a plug joins to
// which input pin. The loopback test drives and reads through any such
// table, and words its report from it; the CheckIt plug is the one it
// tests with.
#pragma once

#include "Pins.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvanto::check {

// One wire of a plug: an output pin (a Data or Command line) joined to an
// input pin (a Status line).
struct Wire
{
    const Pin *output;
    const Pin *input;
};

struct Plug
{
    std::vector<Wire> wires;

    // The pins that the wires join, each once, in the order of the wires:
    // the test drives the outputs and reads the inputs.
    std::vector<const Pin *> Outputs() const;
    std::vector<const Pin *> Inputs() const;
};

// A plug from its wires as pin numbers, output first: {{17, 11}, ...}. Each
// pair must be an output pin and a Status pin.
Plug PlugOf(const std::vector<std::pair<int, int>> &wires);

// The CheckIt plug: pins 17-11, 16-10, 14-12, 1-13 and 2-15 (output-input).
const Plug &CheckItPlug();

// The wire's pins, output first: "17-11".
std::string WireLabel(const Wire &wire);

// The pin's signal and the register bit behind it: "nSelectIn (C3)", "Busy
// (S7)"; a data line's name is its bit: "D0".
std::string SignalText(const Pin &pin);

} // namespace kelvanto::check
