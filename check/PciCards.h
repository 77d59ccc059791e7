// The PCI cards behind the ports, as sysfs shows them: a port's card by its
// vendor and device IDs, named from the PCI ID database (Debian's pci.ids)
// when it is installed, and the parallel-port cards that no driver serves,
// with the line that binds one. Reads files only; touches no port.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanto::check {

constexpr const char *kPciIds = "/usr/share/misc/pci.ids";

struct PciCard
{
    std::string slot; // "0000:05:00.0"
    uint16_t vendor = 0, device = 0;
    uint32_t classCode = 0;             // 0x070103: a parallel port, IEEE 1284
    std::string driver;                 // "parport_pc", "parport_serial"; empty when none is bound
    std::string vendorName, deviceName; // from pci.ids; empty when unknown
    struct Range
    {
        uint32_t first = 0, last = 0;
    };
    std::vector<Range> io; // its I/O ranges

    bool Parallel() const { return classCode >> 8 == 0x0701; }
    bool SerialParallel() const { return classCode >> 8 == 0x0702; } // a multiport serial card
};

// Every PCI device under <root>/sys/bus/pci/devices, named from `ids` (a
// pci.ids file; no names when it cannot be read). root is "" for this
// computer; tests point it at a fixture tree.
std::vector<PciCard> ReadPciCards(const std::string &root, const std::string &ids);

// The card one of whose I/O ranges holds `base`; null for a port on the
// mainboard (its address is no card's range) or none.
const PciCard *CardAt(const std::vector<PciCard> &cards, uint16_t base);

// "PCI 0000:05:00.0, 1415:c118 Oxford Semiconductor Ltd OX16PCI952, driver
// parport_pc".
std::string CardWords(const PciCard &card);

// The cards whose parallel port no driver serves: a parallel-port card that
// no driver has bound, or a multiport serial card that parport_serial has
// not; each with what it is and what to do, in lines.
struct Unserved
{
    const PciCard *card;
    std::vector<std::string> lines;
    std::string bind; // the line that binds it, when one does
};
std::vector<Unserved> UnservedCards(const std::vector<PciCard> &cards);

nlohmann::ordered_json CardJson(const PciCard &card);

} // namespace kelvanto::check
