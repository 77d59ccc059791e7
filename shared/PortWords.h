// The English words for what keeps this user from the parallel ports, and
// what to do about it. The window's start-up message and kelvanto-check say
// the same causes in the same words, so they live here, once, Qt-free.
#pragma once

#include "io.h"

#include <cstdint>
#include <string>

namespace kelvanto {

// Why no port can be reached at all (a DriverProblemCode), as a paragraph;
// `group` names the device's group for DriverProblemNotInGroup. An unknown
// cause, or that one without a group, gets the text that holds on any Linux.
std::string DriverProblemWords(uint8_t code, const std::string &group);

// Why this user cannot use the port, and what to do: empty for a usable one.
std::string AccessWords(const PortInfo &port);

// Who holds a port now, from the kernel's name of the holder ("lp0",
// "ppdev1", or "" when the kernel does not say).
std::string HolderWords(const std::string &holder);

// Where the longer story is, once installed.
extern const char *const MoreWords;

} // namespace kelvanto
