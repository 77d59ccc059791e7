// The simulated port library: the three functions of shared/io.h over one set of
// simulated ports with loopback plugs (LoopbackPorts.h), and the optional
// exports that tell where those ports are.
#include "io.h"

#include "IoRecords.h"
#include "LoopbackPorts.h"

#include <cstdio>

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
    std::vector<PortInfo> ports;
    for (uint16_t base : kelvanto::sim::LoopbackPorts::Bases()) {
        PortInfo port{};
        port.kind = PortKindParport;
        port.access = PortAccessUsable;
        port.base = base;
        port.irq = -1;
        std::snprintf(port.name, sizeof port.name, "sim%u", unsigned(ports.size()));
        std::snprintf(port.modes, sizeof port.modes, "PCSPP");
        ports.push_back(port);
    }
    return kelvanto::io::PutPortList(ports, list, count, entrySize);
}

uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size)
{
    PortState answer{};
    answer.state = PortStateNoPort;
    for (uint16_t base : kelvanto::sim::LoopbackPorts::Bases())
        if (uint16_t(address - base) <= 2) {
            answer.state = PortStatePort;
            answer.base = base;
        }
    kelvanto::io::PutRecord(answer, state, size);
    return answer.state;
}
}
