// Loopback plugs as data: which output pin each wire of a plug joins to
// which input pin. The loopback test drives and reads through any such
// table, and words its report from it. Two plugs are known by name: the
// CheckIt plug, the one tested with unless another is found or given, and
// the Norton/PassMark plug, which returns five Data lines.
#pragma once

#include "Pins.h"
#include "Values.h"

#include <string>
#include <string_view>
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
    std::string name; // a known plug's ("CheckIt"); empty for any other
    std::vector<Wire> wires;

    // The pins that the wires join, each once, in the order of the wires:
    // the test drives the outputs and reads the inputs.
    std::vector<const Pin *> Outputs() const;
    std::vector<const Pin *> Inputs() const;
};

// A plug from its wires as pin numbers, output first: {{17, 11}, ...}. Each
// pair must be an output pin and a Status pin.
Plug PlugOf(std::string name, const std::vector<std::pair<int, int>> &wires);

// The CheckIt plug: pins 17-11, 16-10, 14-12, 1-13 and 2-15 (output-input).
const Plug &CheckItPlug();

// The known plugs, CheckIt's first; the other is the Norton/PassMark plug:
// pins 2-15, 3-13, 4-12, 5-10 and 6-11, Data bits 0-4 to the Status inputs.
const std::vector<const Plug *> &KnownPlugs();

// How many of `wires` the plug has.
int WiresInCommon(const Plug &plug, const std::vector<Wire> &wires);

// The known plug with exactly these wires, in any order; null for none.
const Plug *KnownPlugWith(const std::vector<Wire> &wires);

// A plug that the user describes as its wires: "2-15,3-13,4-12". A wire
// joins an output pin (1-9, 14, 16, 17) to an input pin (10-13, 15), in
// either order; an output may feed several inputs, but an input is joined
// to one output at most.
Parsed<Plug> ParsePlug(std::string_view text);

// The wire's pins, output first: "17-11".
std::string WireLabel(const Wire &wire);

// The wires' labels joined by commas, as ParsePlug takes them: "7-11,8-10".
std::string WiresText(const std::vector<Wire> &wires);

// The pin's signal and the register bit behind it: "nSelectIn (C3)", "Busy
// (S7)"; a data line's name is its bit: "D0".
std::string SignalText(const Pin &pin);

} // namespace kelvanto::check
