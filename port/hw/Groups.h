// Names of the groups that own devices, for the message that tells a user
// which group to join.
#pragma once

#include <grp.h>
#include <string>
#include <sys/types.h>

namespace kelvanto::hw {

// getgrgid_r's signature, so that tests can stand in for the system's
// group database.
using GroupLookup = int (*)(gid_t, group *, char *, size_t, group **);

// The name of a group, empty when it has none. A group with many members
// needs a large buffer (every member's name is in the entry): the buffer
// starts at the size the system suggests and grows until the entry fits.
std::string GroupName(gid_t gid, GroupLookup lookup = ::getgrgid_r);

} // namespace kelvanto::hw
