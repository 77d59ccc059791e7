// The simulated port library: the three functions of src/io.h over one set of
// simulated ports with loopback plugs (LoopbackPorts.h), and the optional
// exports that tell where those ports are.
#include "io.h"

#include "LoopbackPorts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

uint32_t PortList(PortInfo *list, uint32_t count, uint32_t entrySize)
{
    const auto &bases = kelvanto::sim::LoopbackPorts::Bases();
    for (uint32_t i = 0; i < bases.size() && i < count && list; ++i) {
        PortInfo port{};
        port.kind = PortKindParport;
        port.access = PortAccessUsable;
        port.base = bases[i];
        port.irq = -1;
        std::snprintf(port.name, sizeof port.name, "sim%u", unsigned(i));
        std::snprintf(port.modes, sizeof port.modes, "PCSPP");
        std::memcpy(reinterpret_cast<char *>(list) + size_t(i) * entrySize, &port,
                    std::min<size_t>(entrySize, sizeof port));
    }
    return uint32_t(bases.size());
}

uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size)
{
    PortState answer{};
    const auto &bases = kelvanto::sim::LoopbackPorts::Bases();
    answer.state = PortStateNoPort;
    for (uint16_t base : bases)
        if (uint16_t(address - base) <= 2) {
            answer.state = PortStatePort;
            answer.base = base;
        }
    if (state)
        std::memcpy(state, &answer, std::min<size_t>(size, sizeof answer));
    return answer.state;
}
}
