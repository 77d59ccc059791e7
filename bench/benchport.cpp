// The simulated ports of port/sim, over a port file as the simulated libio.so
// has them, behind this library's three functions, which count Status reads
// and, in Changing mode, invert every other Status read.
#include "benchport.h"
#include "io.h"

#include "LoopbackPorts.h"
#include "PortFile.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The registers in a port file of the run's own, mapped as the simulated
// libio.so maps the user's, so that the figures are those of the shared
// ports; the file is gone once it is mapped.
kelvanto::sim::RegisterSet *RunsOwnPortFile()
{
    char folder[] = "/tmp/kelvanto-bench-XXXXXX";
    if (!mkdtemp(folder))
        return nullptr;
    const std::string path = std::string(folder) + "/ports";
    std::string why;
    kelvanto::sim::RegisterSet *registers = kelvanto::sim::MapPortFile(path, why);
    unlink(path.c_str());
    rmdir(folder);
    return registers;
}

kelvanto::sim::LoopbackPorts ports{RunsOwnPortFile()};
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
