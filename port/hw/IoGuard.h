// Keeping raw I/O off another device's registers. Raw I/O reaches every
// address from 1 to FFFFh, also those the kernel has given to other drivers:
// the keyboard controller (a write of FEh to 64h resets the machine), the
// real-time clock's CMOS, PCI configuration space, a disk controller. Before
// the first raw access at a base, RouteChoice asks here whether any of its
// registers lies in a range that the kernel lists in <root>/proc/ioports as
// claimed by a driver other than a parallel port's; if so, the base is never
// granted: reads give FFh and writes are dropped.
//
// Only a leaf of the kernel's tree is a driver's claim. A parent (a bus
// window such as "PCI Bus 0000:00", or a PCI device "0000:05:00.0" whose
// driver claimed its ranges below it) claims nothing by itself, and a leaf
// that is a bus window or a bare PCI address is a card without a driver:
// those stay reachable, as does a range no entry covers (an ISA card that
// no driver knows).
//
// The kernel shows the addresses of /proc/ioports only to a process with
// CAP_SYS_ADMIN; to others every range reads 0000-0000. Where the list
// cannot be read or hides its addresses, nothing tells a free address from
// another device's, and only a base at which the kernel lists a parallel
// port is reached.
//
// There is no switch that lifts the guard. A range that should be reachable
// is made so the kernel's way: unbind or unload its driver, and its claim
// leaves the list.
#pragma once

#include "io.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanto::hw {

// One entry of /proc/ioports: "  0060-0060 : keyboard".
struct IoRange
{
    uint32_t first = 0;
    uint32_t last = 0;
    std::string name;
    bool leaf = true; // no entry below it
};

// The entries in the kernel's order; nullopt when the text holds no entry,
// or a line that is none.
std::optional<std::vector<IoRange>> ParseIoports(std::string_view text);

// Whether a leaf named `name` is a claim of another device: not a parallel
// port's ("parport0", "parport_pc"), not a bus window, not a PCI device's
// address with no driver below it.
bool OtherDriver(std::string_view name);

// What stops raw I/O at a base.
struct Refusal
{
    std::string driver; // "keyboard"; empty: the list cannot tell (unreadable, or addresses hidden)
    uint16_t first = 0; // the claimed range, when `driver` names it
    uint16_t last = 0;
};

// Whether raw I/O may reach `span` registers from `first`, as
// <root>/proc/ioports tells; `parport`: the kernel lists a parallel port at
// that base. nullopt: it may.
std::optional<Refusal> GuardRefusal(const std::string &root, uint32_t first, unsigned span, bool parport);

// PortStateAt's answer for a refused base.
PortState RefusedState(uint32_t base, const Refusal &refusal);

} // namespace kelvanto::hw
