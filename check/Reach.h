// Whether a command can reach the port at an address, and if not, why, in
// the words every command of kelvanto-check uses (exit status 2).
#pragma once

#include <cstdint>
#include <string>

namespace kelvanto::check {

// Why IsDriverInstalled answered 0, in words.
std::string DriverWords();

// What stops a command at the port before it starts (held by another
// program, no port there, no access for this user), in words; empty when
// the library sees nothing in the way (or cannot tell). A library may know
// it only once the port was read.
std::string Obstacle(uint16_t base);

} // namespace kelvanto::check
