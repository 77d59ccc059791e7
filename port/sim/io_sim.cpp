// The simulated port library: the three functions of shared/io.h over one set of
// simulated ports with loopback plugs (LoopbackPorts.h), whose registers are
// in the user's port file (PortFile.h), shared by every simulated program;
// and the optional exports that tell where those ports are.
#include "io.h"

#include "IoRecords.h"
#include "LoopbackPorts.h"
#include "PortFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Mapped once, as the library is loaded, so that a read costs what it would
// in the process's own memory. Without a port file the program still has
// ports, its own as before, and says so.
kelvanto::sim::RegisterSet *UsersRegisters()
{
    std::string why;
    kelvanto::sim::RegisterSet *registers = kelvanto::sim::MapUsersPortFile(why);
    if (!registers)
        std::fprintf(stderr, "The simulated ports are this program's own, shared with no other program: %s\n",
                     why.c_str());
    return registers;
}

kelvanto::sim::LoopbackPorts ports{UsersRegisters()};

// KELVANTO_SIM_PLUG=none takes the plug out of every port, for this process
// alone: each input then reads as the port's pull-up holds it, high.
// "norton" puts the Norton/PassMark plug in instead; "checkit", or nothing,
// leaves the CheckIt plug in.
[[maybe_unused]] const bool plugChosen = [] {
    const char *chosen = std::getenv("KELVANTO_SIM_PLUG");
    const std::string name = chosen ? chosen : "";
    kelvanto::sim::Plug plug;
    if (name == "none") {
        plug.wires.fill(kelvanto::sim::Plug::Open);
    } else if (name == "norton") {
        plug.wires = kelvanto::sim::Plug::Norton;
    } else {
        if (!name.empty() && name != "checkit")
            std::fprintf(stderr,
                         "KELVANTO_SIM_PLUG=%s is no plug of the simulated ports (checkit, norton, none): "
                         "the CheckIt plug stays in.\n",
                         name.c_str());
        return true;
    }
    for (uint16_t base : kelvanto::sim::LoopbackPorts::Bases())
        ports.SetPlug(base, plug);
    return true;
}();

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
