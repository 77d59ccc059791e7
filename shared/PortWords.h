// The words for what keeps this user from the parallel ports, what stands
// at an address and who holds a port, in Hungarian and in English, each
// cause worded once. The window's boxes, its start-up message and
// kelvanto-check all format from here; the texts are UTF-8.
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

} // namespace kelvanto
