// The 17 signal pins of the 25-pin connector: which register bit each one
// is, and whether the port inverts it on the way. Pins 18-25 are ground.
#pragma once

#include <array>
#include <cstdint>

namespace kelvanto::check {

enum class Register { Data = 0, Status = 1, Command = 2 }; // offset from the base

struct Pin
{
    int number;
    const char *signal; // nStrobe, D0, nAck, ...
    Register reg;
    int bit;
    // The port inverts the line: the pin is high while the register bit is 0
    // (Busy, nStrobe, nAutoFeed, nSelectIn).
    bool inverted;
};

// In pin order, 1 to 17.
extern const std::array<Pin, 17> SignalPins;

// The pin of that number; nullptr for a ground pin (18-25) or no pin at all.
const Pin *FindPin(int number);

// The register's name as the window writes it: "Data", "Status", "Command".
const char *RegisterName(Register reg);

// The level at the connector while the register holds `value`.
constexpr bool PinHigh(const Pin &pin, uint8_t value)
{
    return bool(value >> pin.bit & 1) != pin.inverted;
}

// `value` with only that pin's bit changed so that the pin is at `high`.
constexpr uint8_t WithPin(const Pin &pin, uint8_t value, bool high)
{
    const uint8_t mask = uint8_t(1u << pin.bit);
    return high != pin.inverted ? uint8_t(value | mask) : uint8_t(value & ~mask);
}

} // namespace kelvanto::check
