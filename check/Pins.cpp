/*
 * Holds the table that ties connector pins to register bits, with a lookup by pin number and the
 * registers' names; FindPin hands out pointers into the table itself, so two lookups of one pin
 * compare equal.
 */
#include "Pins.h"

#include <cstddef>

namespace kelvanto::check {

const std::array<Pin, 17> SignalPins{{
    {1, "nStrobe", Register::Command, 0, true},
    {2, "D0", Register::Data, 0, false},
    {3, "D1", Register::Data, 1, false},
    {4, "D2", Register::Data, 2, false},
    {5, "D3", Register::Data, 3, false},
    {6, "D4", Register::Data, 4, false},
    {7, "D5", Register::Data, 5, false},
    {8, "D6", Register::Data, 6, false},
    {9, "D7", Register::Data, 7, false},
    {10, "nAck", Register::Status, 6, false},
    {11, "Busy", Register::Status, 7, true},
    {12, "PaperOut", Register::Status, 5, false},
    {13, "Select", Register::Status, 4, false},
    {14, "nAutoFeed", Register::Command, 1, true},
    {15, "nError", Register::Status, 3, false},
    {16, "nInit", Register::Command, 2, false},
    {17, "nSelectIn", Register::Command, 3, true},
}};

const Pin *FindPin(int number)
{
    // The entry for pin n sits at index n - 1, pin 17 at 16, so the table must stay in pin order
    // without gaps.
    if (number < 1 || number > int(SignalPins.size()))
        return nullptr;
    return &SignalPins[std::size_t(number - 1)];
}

const char *RegisterName(Register reg)
{
    switch (reg) {
    case Register::Data:
        return "Data";
    case Register::Status:
        return "Status";
    case Register::Command:
        break;
    }
    return "Command";
}

} // namespace kelvanto::check
