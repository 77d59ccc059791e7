// The hardware port library: raw port I/O on Linux x86.
#include "io.h"

#include <bitset>
#include <sys/io.h>

namespace {

std::bitset<65536> granted;

// Asks the kernel for this one port, once. Without permission an in/out
// instruction would fault the process, so it is never executed then.
bool Allowed(uint16_t port)
{
    if (granted[port])
        return true;
    if (ioperm(port, 1, 1) != 0)
        return false;
    granted[port] = true;
    return true;
}

} // namespace

extern "C" {

uint8_t IsDriverInstalled(void)
{
    // Probe the permission on a port and give it back at once; no port is touched.
    if (ioperm(0x80, 1, 1) != 0)
        return 0;
    ioperm(0x80, 1, 0);
    return 1;
}

uint8_t PortIn(uint16_t port)
{
    return Allowed(port) ? inb(port) : 0xFF;
}

void PortOut(uint16_t port, uint8_t value)
{
    if (Allowed(port))
        outb(value, port);
}
}
