// The words for what keeps this user from the parallel ports, what stands
// at an address and who holds a port, in Hungarian and in English, each
// cause worded once. The window's boxes, its start-up message,
// kelvanto-check and the hardware library's standard error all format from
// here; the texts are UTF-8.
#pragma once

#include "io.h"

#include <cstdint>
#include <string>

namespace kelvanto {

struct Words
{
    std::string hu;
    std::string en;
};

// Why no port can be reached at all (a DriverProblemCode), as a paragraph;
// `group` names the device's group for DriverProblemNotInGroup. An unknown
// cause, or that one without a group, gets the text that holds on any Linux.
Words DriverProblemWords(uint8_t code, const std::string &group);

// Why this user cannot use a port (a PortAccess) and what to do, as a
// clause: "only root may open it (...)". Empty for a usable port. `kind`
// (a PortKind) tells a USB printer cable from a port without an address;
// `error` is the errno of a refusal, 0 when the library gave none.
Words AccessWords(uint8_t access, uint8_t kind, int32_t error, const std::string &group);
Words AccessWords(const PortInfo &port);

// Who holds a port, from the kernel's name of the holder ("lp0", "ppdev1");
// empty when the kernel does not say.
Words HolderWords(const std::string &holder);

// What stands at `address` (PortStateAt's answer): the sentence that says
// it, and the one that says what the window shows meanwhile. Both empty for
// a port this user reaches and for a state the library cannot tell.
struct StateWords
{
    Words what;
    Words meanwhile;
};
StateWords WordsForState(uint16_t address, const PortState &state);

// Where the longer story is, once installed.
extern const Words MoreWords;

// What the hardware library writes on standard error, where only a person at
// a terminal reads it: English only. The window's boxes and kelvanto-check
// word the same causes from the functions above.
enum class Notice : uint8_t {
    UsbOnly,         // %1: the USB printers and the ports without an address
    NoAddress,       // after a port's name in UsbOnly's list
    NoPort,          // the kernel knows no parallel port
    NoPpdev,         // ports, but no /dev/parportN
    More,            // where the longer story is
    Ports,           // %1: the ports with registers, "378h (parport0)"
    OnePort,         // the same for one port
    NoPortsListed,   // no port with registers at all
    NotListed,       // %1: an address raw I/O reaches; %2: Ports
    Unreachable,     // %1: an address no route reaches; %2: Ports
    InGroupLp,       // after a device refused for its permissions
    PpdevNotLoaded,  // after a device that does not exist: ": " and the ppdev cause
    Held,            // %1: the address, %2: its device
    Unbounded,       // %1: the address, %2: its device
    ClaimRefused,    // %1: the device, %2: the errno's words
    GoneOrExclusive, // after ClaimRefused with ENXIO
    Gone,            // %1: the address, %2: its device
    Back             // %1: the address, %2: the parport's number, %3: its device
};
std::string NoticeWords(Notice notice, const std::string &one = {}, const std::string &two = {},
                        const std::string &three = {});

} // namespace kelvanto
