// Preloaded into kelvanto-check: a library that is not the port library but
// exports functions under the names of its optional exports, with answers
// of its own. The program must ask the port library, never this one.
#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) uint32_t PortList(void *records, uint32_t count, uint32_t entrySize)
{
    if (records)
        std::memset(records, 'A', size_t(count) * entrySize);
    return count;
}

__attribute__((visibility("default"))) uint8_t PortStateAt(uint16_t, void *state, uint32_t size)
{
    if (state)
        std::memset(state, 'A', size);
    return 'A';
}

__attribute__((visibility("default"))) uint8_t DriverProblem(char *group, uint32_t size)
{
    if (group && size)
        std::memset(group, 'A', size);
    return 'A';
}
}
