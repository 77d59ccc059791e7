// Which /dev/parportN serves an I/O base address, as the kernel's parport
// driver tells it in /proc/sys/dev/parport/parportN/base-addr.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanto::hw {

struct Parport
{
    int number = 0;      // the N of parportN
    uint32_t base = 0;   // first register (Data)
    uint32_t baseHi = 0; // ECP registers, 0 when none; never used for mapping
    std::string device;  // <root>/dev/parportN
};

// The base from the text of a base-addr file: two decimal numbers (base and
// base_hi) separated by blanks, as the kernel prints "%lu\t%lu\n". Anything
// else, or a base beyond the 16-bit I/O space, is malformed.
std::optional<uint32_t> ParseBaseAddr(std::string_view text, uint32_t *baseHi = nullptr);

// Every parportN under <root>/proc/sys/dev/parport with a well-formed
// base-addr, in no particular order. root is "" for the real system; tests
// point it at a fixture tree.
std::vector<Parport> ReadParports(const std::string &root);

// Paths of the entries named parportN under <root>/dev: the ppdev devices.
std::vector<std::string> ListDevices(const std::string &root);

// Whether some device holds parportN now: its devices/active file names the
// holder ("none" when free). False when the file cannot be read.
bool PortHeld(const std::string &root, int number);

// The parport whose base is exactly `base`, or none.
const Parport *FindByBase(const std::vector<Parport> &ports, uint32_t base);

} // namespace kelvanto::hw
