/*
 * Builds, compares, parses and words loopback plugs as lists of wires between entries of the
 * SignalPins table. PlugOf makes the built-in plugs from pin numbers, while ParsePlug makes one
 * from a user's text and answers bad input with a complaint. KnownPlugWith sets a list of wires
 * against the built-in ones. The wires point into that shared table, so comparing pins by pointer
 * is enough.
 */
#include "Plug.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace kelvanto::check {

namespace {

template <typename Member>
std::vector<const Pin *> Distinct(const std::vector<Wire> &wires, Member member)
{
    std::vector<const Pin *> pins;
    for (const Wire &wire : wires)
        if (std::find(pins.begin(), pins.end(), wire.*member) == pins.end())
            pins.push_back(wire.*member);
    return pins;
}

} // namespace

std::vector<const Pin *> Plug::Outputs() const
{
    return Distinct(wires, &Wire::output);
}

std::vector<const Pin *> Plug::Inputs() const
{
    return Distinct(wires, &Wire::input);
}

Plug PlugOf(std::string name, const std::vector<std::pair<int, int>> &wires)
{
    Plug plug;
    plug.name = std::move(name);
    for (const auto &[output, input] : wires) {
        const Wire wire{FindPin(output), FindPin(input)};
        // With NDEBUG defined these checks vanish, so callers must pass valid pairs themselves;
        // user text goes through ParsePlug instead.
        assert(wire.output && wire.output->reg != Register::Status);
        assert(wire.input && wire.input->reg == Register::Status);
        plug.wires.push_back(wire);
    }
    return plug;
}

const Plug &CheckItPlug()
{
    static const Plug plug = PlugOf("CheckIt", {{17, 11}, {16, 10}, {14, 12}, {1, 13}, {2, 15}});
    return plug;
}

const std::vector<const Plug *> &KnownPlugs()
{
    // Built at the first call and kept until the program ends, so the pointers handed out stay
    // valid.
    static const Plug norton = PlugOf("Norton/PassMark", {{2, 15}, {3, 13}, {4, 12}, {5, 10}, {6, 11}});
    static const std::vector<const Plug *> plugs{&CheckItPlug(), &norton};
    return plugs;
}

namespace {

bool SameWire(const Wire &a, const Wire &b)
{
    return a.output == b.output && a.input == b.input;
}

bool Has(const std::vector<Wire> &wires, const Wire &wire)
{
    return std::any_of(wires.begin(), wires.end(), [&](const Wire &w) { return SameWire(w, wire); });
}

} // namespace

int WiresInCommon(const Plug &plug, const std::vector<Wire> &wires)
{
    return int(std::count_if(wires.begin(), wires.end(), [&](const Wire &w) { return Has(plug.wires, w); }));
}

const Plug *KnownPlugWith(const std::vector<Wire> &wires)
{
    // Equal sizes plus every wire found mean the same set, provided that wires holds no
    // duplicates; ParsePlug's rule of one wire per input sees to that for its plugs.
    for (const Plug *plug : KnownPlugs())
        if (plug->wires.size() == wires.size() && WiresInCommon(*plug, wires) == int(wires.size()))
            return plug;
    return nullptr;
}

Parsed<Plug> ParsePlug(std::string_view text)
{
    Parsed<Plug> parsed;
    const auto refuse = [&parsed, text](const std::string &why) {
        parsed.complaint = "not a plug's wires: " + std::string(text) + ": " + why;
        return parsed;
    };
    Plug plug;
    size_t start = 0;
    // The <= gives one more pass after a final comma, so "2-15," is refused for its empty last
    // item, as is empty text.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        start = comma + 1;
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            return refuse("give each wire as two pins, output first: 2-15");
        const auto a = ParsePinNumber(item.substr(0, dash)), b = ParsePinNumber(item.substr(dash + 1));
        // If a is good, b must be the bad one; the ground-pin message below picks its number the
        // same way.
        if (!a || !b)
            return refuse((a ? b : a).complaint);
        const Pin *first = FindPin(*a), *second = FindPin(*b);
        if (!first || !second)
            return refuse("pin " + std::to_string(first ? *b : *a) + " is a ground pin");
        if ((first->reg == Register::Status) == (second->reg == Register::Status))
            return refuse(std::string(item) + " joins two " + (first->reg == Register::Status ? "inputs" : "outputs")
                          + "; a wire joins an output (1-9, 14, 16, 17) to an input (10-13, 15)");
        // "15-2" is turned round to 2-15, so later code can rely on the output coming first.
        const Wire wire = first->reg == Register::Status ? Wire{second, first} : Wire{first, second};
        // "2-15,3-15" is refused here, while "2-15,2-13" passes: the check looks at inputs alone.
        for (const Wire &other : plug.wires)
            if (other.input == wire.input)
                return refuse("pin " + std::to_string(wire.input->number) + " is joined twice");
        plug.wires.push_back(wire);
    }
    parsed.value = std::move(plug);
    return parsed;
}

std::string WireLabel(const Wire &wire)
{
    return std::to_string(wire.output->number) + "-" + std::to_string(wire.input->number);
}

std::string WiresText(const std::vector<Wire> &wires)
{
    std::string text;
    for (const Wire &wire : wires)
        text += (text.empty() ? "" : ",") + WireLabel(wire);
    return text;
}

std::string SignalText(const Pin &pin)
{
    if (pin.reg == Register::Data)
        return pin.signal;
    return std::string(pin.signal) + " (" + (pin.reg == Register::Status ? "S" : "C") + std::to_string(pin.bit) + ")";
}

} // namespace kelvanto::check
