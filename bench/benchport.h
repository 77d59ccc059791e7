// The benchmark's port library (lib/kelvanto/bench/libio.so, never installed):
// the simulated port of port/sim, with a Status register that can be made to
// change on every read, and a count of Status reads.
#pragma once

#include <cstdint>

namespace BenchPort {

enum class Mode {
    Steady,  // Status as the simulated port has it (unchanged while nothing is written)
    Changing // every Status read gives all eight bits inverted from the read before
};

void SetMode(Mode mode);
// Reads of a Status register (base + 1 of a simulated port) since the start.
uint64_t StatusReads();

} // namespace BenchPort
