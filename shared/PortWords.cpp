#include "PortWords.h"

#include "InstallPaths.h"

#include <cstring>

namespace kelvanto {

const char *const MoreWords = "More: " KELVANTO_GUIDE_PATH;

namespace {

std::string NotInGroup(const std::string &group)
{
    return "This user may not use the parallel port: the /dev/parport device opens only for members of group " + group
           + ". Add the user to the group: sudo usermod -aG " + group + " $USER, then log out and log in again.";
}

const char *const NoGroupAccess = "This user may not use the parallel port: only root may open the /dev/parport "
                                  "device. Give it to group lp with a udev rule (mode 0660), and add the user to "
                                  "group lp.";

const char *const NoPpdev = "The kernel knows the parallel port, but the ppdev module is not loaded, so there is no "
                            "/dev/parport device. Load it with sudo modprobe ppdev, then start the program again.";

} // namespace

std::string DriverProblemWords(uint8_t code, const std::string &group)
{
    switch (code) {
    case DriverProblemNoPort:
        return "The program finds no parallel port: the kernel knows none. Either this computer has no port, or its "
               "driver is not loaded: sudo modprobe parport_pc (and check that the port is enabled in the BIOS/UEFI "
               "setup).";
    case DriverProblemNoPpdev:
        return NoPpdev;
    case DriverProblemNotInGroup:
        if (!group.empty())
            return NotInGroup(group);
        break;
    case DriverProblemNoGroupAccess:
        return NoGroupAccess;
    case DriverProblemUsbOnly:
        return "This computer's only parallel connection is a USB printer cable or adapter. Such an adapter passes "
               "print data only and gives no access to the port's registers. A register monitor needs a parallel "
               "port on the mainboard or on a PCI/PCIe card.";
    }
    return "The program cannot reach a parallel port. On Linux it needs the ppdev module (sudo modprobe ppdev) and a "
           "user in group lp (sudo usermod -aG lp $USER, then log in again).";
}

std::string AccessWords(const PortInfo &port)
{
    switch (port.access) {
    case PortAccessUsable:
        return {};
    case PortAccessNoPpdev:
        return NoPpdev;
    case PortAccessNotInGroup:
        return port.group[0] ? NotInGroup(port.group) : DriverProblemWords(DriverProblemUnknown, {});
    case PortAccessNoGroupAccess:
        return NoGroupAccess;
    case PortAccessRefused:
        return std::string(port.device[0] ? port.device : port.name) + " refused: " + std::strerror(port.error) + ".";
    case PortAccessNoRegisters:
        return port.kind == PortKindUsbPrinter ? "no register access (a USB printer cable prints data only)"
                                               : "no register access (the kernel gives this port no I/O address)";
    }
    return "This user cannot use it (cause " + std::to_string(port.access) + " is unknown to this program).";
}

std::string HolderWords(const std::string &holder)
{
    if (holder.empty())
        return "another program";
    if (holder.starts_with("lp"))
        return "the kernel's printer driver (" + holder + "), while it prints";
    if (holder.starts_with("ppdev"))
        return "a program through /dev/parport" + holder.substr(5) + " (" + holder + ")";
    return holder;
}

} // namespace kelvanto
