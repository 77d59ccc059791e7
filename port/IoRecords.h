// Handing the records of shared/io.h to a caller that may have been built
// against an older or newer io.h: the caller says how large its records are,
// and the library fills no more than that, record by record.
#pragma once

#include "io.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kelvanto::io {

// Copies `record` into the caller's `size` bytes at `into` (if any); the
// caller's further bytes, from a newer io.h, are zeroed.
template <class Record>
void PutRecord(const Record &record, void *into, uint32_t size)
{
    if (!into)
        return;
    std::memset(into, 0, size);
    std::memcpy(into, &record, std::min<size_t>(size, sizeof record));
}

// The answer of PortList: fills at most `count` of the caller's records,
// `entrySize` bytes apart, and returns how many ports there are.
inline uint32_t PutPortList(const std::vector<PortInfo> &ports, PortInfo *list, uint32_t count, uint32_t entrySize)
{
    for (size_t i = 0; list && i < ports.size() && i < count; ++i)
        PutRecord(ports[i], reinterpret_cast<char *>(list) + i * entrySize, entrySize);
    return uint32_t(ports.size());
}

} // namespace kelvanto::io
