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

Plug PlugOf(const std::vector<std::pair<int, int>> &wires)
{
    Plug plug;
    for (const auto &[output, input] : wires) {
        const Wire wire{FindPin(output), FindPin(input)};
        assert(wire.output && wire.output->reg != Register::Status);
        assert(wire.input && wire.input->reg == Register::Status);
        plug.wires.push_back(wire);
    }
    return plug;
}

const Plug &CheckItPlug()
{
    static const Plug plug = PlugOf({{17, 11}, {16, 10}, {14, 12}, {1, 13}, {2, 15}});
    return plug;
}

std::string WireLabel(const Wire &wire)
{
    return std::to_string(wire.output->number) + "-" + std::to_string(wire.input->number);
}

std::string SignalText(const Pin &pin)
{
    if (pin.reg == Register::Data)
        return pin.signal;
    return std::string(pin.signal) + " (" + (pin.reg == Register::Status ? "S" : "C") + std::to_string(pin.bit) + ")";
}

} // namespace kelvanto::check
