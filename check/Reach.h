// Whether a command can use the port at an address, and if not, why in
// words: no way to reach any port, no port there, a port this user may not
// use, or one that another program holds. Every command that touches a port
// asks here, so they all give the same reasons (and exit status 2).
#pragma once

#include <cstdint>
#include <string>

namespace kelvanto::check {

// Why this process reaches no port at all; empty when it can reach ports.
// Touches no port.
std::string NoDriverReason();

// What stops `purpose` ("tested", "used") of the port at `base`, in words;
// empty when the library sees nothing in the way, or cannot tell. A library
// may know what stands at an address only once it was reached: ask after the
// first read, and before the first write.
std::string Obstacle(uint16_t base, const char *purpose);

} // namespace kelvanto::check
