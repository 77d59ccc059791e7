// The simulated port, wrapped: its three operations are compiled here under
// other names, and the ones this library exports call them, counting Status
// reads and, in Changing mode, inverting every other Status read.
#define IsDriverInstalled SimIsDriverInstalled
#define PortIn SimPortIn
#define PortOut SimPortOut
#include "sim/io_sim.cpp"
#undef IsDriverInstalled
#undef PortIn
#undef PortOut

#include "benchport.h"

namespace {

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
    return SimIsDriverInstalled();
}

uint8_t PortIn(uint16_t port)
{
    const uint8_t value = SimPortIn(port);
    int offset = 0;
    if (!Find(port, offset) || offset != 1)
        return value;
    ++statusReads;
    if (mode == BenchPort::Mode::Steady)
        return value;
    inverted = !inverted;
    return inverted ? uint8_t(~value) : value;
}

void PortOut(uint16_t port, uint8_t value)
{
    SimPortOut(port, value);
}
}
