#include "Groups.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace kelvanto::hw {

namespace {

// No group database entry is this large; a lookup that still asks for more
// is answered with no name rather than with ever more memory.
constexpr size_t kLargestEntry = size_t(1) << 24;

} // namespace

std::string GroupName(gid_t gid, GroupLookup lookup)
{
    const long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX); // -1: no suggestion
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 1024);
    for (;;) {
        group entry{};
        group *found = nullptr;
        const int error = lookup(gid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < kLargestEntry) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !found->gr_name)
            return {};
        return found->gr_name;
    }
}

} // namespace kelvanto::hw
