// The port file: the simulated ports' registers in a small file that every
// simulated program of a user maps, so that what one writes the others read
// at once, and what a command set is still there for the next one. It lives
// in the user's runtime folder ($XDG_RUNTIME_DIR/kelvanto-sim-ports), or in
// /tmp/kelvanto-sim-<uid>/ports where that is unset; KELVANTO_SIM_PORT names
// another one (a port of its own, started fresh when the file is new).
//
// Nothing in it is trusted: a file that is missing, not a regular file of
// this user's, open to others, of another size, layout or boot, is made
// again (under a lock on its folder, so that two programs starting together
// end up on the same file). The folder must be this user's and writable by
// no one else, or the file is not used at all.
#pragma once

#include "LoopbackPorts.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kelvanto::sim {

constexpr const char *kPortFileVariable = "KELVANTO_SIM_PORT";

// The files to try, in order: `named` (KELVANTO_SIM_PORT) alone when set,
// else the one in `runtimeDir` (XDG_RUNTIME_DIR) when that is an absolute
// path, then the one in /tmp of user `uid`.
std::vector<std::string> PortFileNames(const char *named, const char *runtimeDir, uid_t uid);

// Maps the port file `path`, made anew when it is not one to trust. Null,
// with why in `why`, when it cannot be used; the mapping lasts for the
// process.
RegisterSet *MapPortFile(const std::string &path, std::string &why);

// The registers of this process's environment's port file (PortFileNames),
// or null, with why, when none of the files can be used.
RegisterSet *MapUsersPortFile(std::string &why);

} // namespace kelvanto::sim
