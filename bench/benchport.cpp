// The simulated ports of port/sim behind this library's three functions, which
// count Status reads and, in Changing mode, invert every other Status read.
#include "benchport.h"
#include "io.h"

#include "LoopbackPorts.h"

namespace {

kelvanto::sim::LoopbackPorts ports;
BenchPort::Mode mode = BenchPort::Mode::Steady;
uint64_t statusReads = 0;
bool inverted = false;

} // namespace

namespace BenchPort {

void SetMode(Mode m)
{
    mode = m;
}

uint64_t StatusReads()
{
    return statusReads;
}

} // namespace BenchPort

extern "C" {

uint8_t IsDriverInstalled(void)
{
    return 1;
}

uint8_t PortIn(uint16_t port)
{
    const uint8_t value = ports.In(port);
    if (!ports.IsStatus(port))
        return value;
    ++statusReads;
    if (mode == BenchPort::Mode::Steady)
        return value;
    inverted = !inverted;
    return inverted ? uint8_t(~value) : value;
}

void PortOut(uint16_t port, uint8_t value)
{
    ports.Out(port, value);
}
}
