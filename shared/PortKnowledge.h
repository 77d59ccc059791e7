// What the port library knows about this computer's ports, through its
// optional exports (io.h), looked up at run time. A library without them
// knows nothing: the lists come back empty and the states unknown. Plain C++,
// so that the window and the command-line check share it.
#pragma once

#include "io.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvanto {

// The ports this computer has, as the library lists them; nullopt when the
// library has no PortList.
std::optional<std::vector<PortInfo>> ListPorts();

// What the library found at `address` when it last reached it; nullopt when
// the library has no PortStateAt.
std::optional<PortState> StateAt(uint16_t address);

// The library's DriverProblem, with the group it names; nullopt without it.
struct DriverProblemAnswer
{
    uint8_t code = DriverProblemUnknown;
    std::string group;
};
std::optional<DriverProblemAnswer> AskDriverProblem();

// Tells the library that this program says every cause itself, so that the
// library leaves them off standard error; false when the library cannot be
// told (it has no CallerSaysCauses).
bool SayCausesHere();

// Asks the library to keep this program's claims without a thread of its
// own (see KeepClaims in io.h); false when it cannot be asked.
bool KeepClaimsHere();

// Whether the library can count a port's interrupts at all (it has
// PortInterrupts).
bool CanCountInterrupts();
// The interrupts of the port at `base` since the last call, waiting at most
// `waitMs` for the first (PortInterrupts in io.h); nullopt when they cannot
// be counted.
std::optional<int> CountInterrupts(uint16_t base, uint32_t waitMs);

} // namespace kelvanto
