// The port-I/O library: three operations with C linkage, built as libio.so.
// Kelvanto ships two flavours (real hardware, simulated port); anyone may bring
// their own library with the same three symbols (see the README).
#pragma once

#include <cstdint>

extern "C" {
// Nonzero when this process can reach I/O ports at all. Touches no port.
uint8_t IsDriverInstalled(void);
// The byte readable at the port at the moment of the call.
uint8_t PortIn(uint16_t port);
// Writes the byte to the port.
void PortOut(uint16_t port, uint8_t value);
}

// Optional: a library may also export DriverProblem, which says why
// IsDriverInstalled answered 0. The program looks it up at run time
// (dlsym), so a library with only the three functions above still works.
// For DriverProblemNotInGroup it writes the name of the group that owns the
// device into `group` (NUL-terminated, at most `size` bytes).
//   uint8_t DriverProblem(char *group, uint32_t size);
using DriverProblemFunction = uint8_t (*)(char *group, uint32_t size);
inline constexpr const char *DriverProblemSymbol = "DriverProblem";
enum DriverProblemCode : uint8_t {
    DriverProblemUnknown = 0,      // nothing more to say
    DriverProblemNoPort = 1,       // the kernel knows no parallel port
    DriverProblemNoPpdev = 2,      // ports, but no /dev/parportN: ppdev not loaded
    DriverProblemNotInGroup = 3,   // /dev/parportN refused; this user is not in its group
    DriverProblemNoGroupAccess = 4 // /dev/parportN refused, and no group may use it
};
