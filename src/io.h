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
