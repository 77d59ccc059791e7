// The simulated port library: the three functions of src/io.h over one set of
// simulated ports with loopback plugs (LoopbackPorts.h).
#include "io.h"

#include "LoopbackPorts.h"

namespace {

kelvanto::sim::LoopbackPorts ports;

} // namespace

extern "C" {

uint8_t IsDriverInstalled(void)
{
    return 1;
}

uint8_t PortIn(uint16_t port)
{
    return ports.In(port);
}

void PortOut(uint16_t port, uint8_t value)
{
    ports.Out(port, value);
}
}
