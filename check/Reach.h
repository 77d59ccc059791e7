// Whether a command can use the port at an address, and if not, why in
// words: no way to reach any port, no port there, a port this user may not
// use, one that another program holds, or an address inside a port that is
// not its base. Every command that touches a port asks here, so they all
// give the same reasons (and exit status 2).
#pragma once

#include "Values.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanto::check {

// A port address as the user types it: hex as ParseAddressNumber takes it,
// or a name that the ports command lists for a port (parport0,
// /dev/parport0). Touches no port.
Parsed<uint16_t> ParsePortAddress(std::string_view text);

// Why this process reaches no port at all; empty when it can reach ports.
// Touches no port.
std::string NoDriverReason();

// Why `address` is not the base of a port although it lies in one: "37Ah
// is the Command register of the port at 378h ..."; empty when the library
// knows no port around it. Touches no port, but a library may know it only
// once the address was reached (Obstacle asks again).
std::string Misplaced(uint16_t address);

// What stops `purpose` ("tested", "used") of the port at `base`, in words;
// empty when the library sees nothing in the way, or cannot tell. A library
// may know what stands at an address only once it was reached: ask after the
// first read, and before the first write.
std::string Obstacle(uint16_t base, const char *purpose);

// Asks the port library to keep the port claimed for the whole run, however
// long no call uses it (a pulse's hold, the time between two writes), so
// that another program cannot take it meanwhile. Call it before the first
// port call.
void KeepPort();

} // namespace kelvanto::check
