// What the kernel tells of this computer's parallel ports: which
// /dev/parportN serves an I/O base address (from the parport driver's
// /proc/sys/dev/parport/parportN), and the USB printer cables (usblp's
// /sys/class/usbmisc/lpN), which have no registers at all.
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
    uint32_t base = 0;   // first register (Data); 0: registered without an I/O address (a USB adapter)
    uint32_t baseHi = 0; // ECP registers, 0 when none; never used for mapping
    int irq = -1;        // -1: none (the port is polled), or not known
    std::string modes;   // as the kernel lists them: "PCSPP,TRISTATE,EPP"
    std::string device;  // <root>/dev/parportN
};

// A USB printer-class device: print data only, no port registers.
struct UsbPrinter
{
    std::string name;   // "lp0", as in /sys/class/usbmisc
    std::string device; // <root>/dev/usb/lpN; empty when the node is missing
};

// A procfs file, whole, of at most `limit` bytes (a base-addr file is ~12
// bytes, /proc/ioports a few kilobytes); nullopt when it cannot be read
// whole.
std::optional<std::string> ReadProcFile(const std::string &path, size_t limit);

// The base from the text of a base-addr file: two decimal numbers (base and
// base_hi) separated by blanks, as the kernel prints "%lu\t%lu\n". Anything
// else, or a base beyond the 16-bit I/O space, is malformed.
std::optional<uint32_t> ParseBaseAddr(std::string_view text, uint32_t *baseHi = nullptr);

// "parport0": the kernel's name of the port.
inline std::string PortName(const Parport &port)
{
    return "parport" + std::to_string(port.number);
}

// Every parportN under <root>/proc/sys/dev/parport with a well-formed
// base-addr, by N. root is "" for the real system; tests point it at a
// fixture tree.
std::vector<Parport> ReadParports(const std::string &root);

// Every lpN under <root>/sys/class/usbmisc, by N.
std::vector<UsbPrinter> ReadUsbPrinters(const std::string &root);

// Paths of the entries named parportN under <root>/dev: the ppdev devices.
std::vector<std::string> ListDevices(const std::string &root);

// Who holds parportN now, as its devices/active file names it: "lp0" (the
// kernel's printer driver), "ppdev0" (a program through /dev/parport0);
// empty when it is free or the file cannot be read.
std::string Holder(const std::string &root, int number);

// Whether some device holds parportN now. False when the file cannot be read.
bool PortHeld(const std::string &root, int number);

// The parport whose base is exactly `base`, or none. A port registered
// without an I/O address (base 0) is never found: it has no registers there.
const Parport *FindByBase(const std::vector<Parport> &ports, uint32_t base);

} // namespace kelvanto::hw
