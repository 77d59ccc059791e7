/*
 * Builds a PortInfo record for each parport and then for each USB printer, reading procfs and
 * sysfs anew on each call. A parport's access is settled by the first test that applies: no
 * address, raw I/O, missing device node, then a trial open.
 */
#include "PortList.h"

#include "Diagnosis.h"
#include "ParportMap.h"

#include <cerrno>
#include <unistd.h>

namespace kelvanto::hw {

PortLister::PortLister(const Machine &machine)
    : m_machine(machine)
{
}

std::vector<PortInfo> PortLister::List(bool raw) const
{
    std::vector<PortInfo> list;
    for (const Parport &parport : ReadParports(m_machine.root)) {
        PortInfo info{};
        info.kind = PortKindParport;
        info.base = uint16_t(parport.base);
        // A wider value becomes 0, not its low 16 bits: 10400h would otherwise show as 0400h.
        info.baseHi = parport.baseHi <= 0xFFFF ? uint16_t(parport.baseHi) : 0;
        info.irq = int16_t(parport.irq);
        Copy(info.name, PortName(parport));
        Copy(info.modes, parport.modes);
        Copy(info.holder, Holder(m_machine.root, parport.number));
        const bool node = ::access(parport.device.c_str(), F_OK) == 0;
        if (node)
            Copy(info.device, m_machine.Shown(parport.device));
        if (parport.base == 0) {
            info.access = PortAccessNoRegisters;
        } else if (raw) {
            info.access = PortAccessUsable;
        } else if (!node) {
            // Tested after raw, which works by address and needs no device node.
            info.access = PortAccessNoPpdev;
        } else if (m_machine.opener.Open(parport.device)) {
            // The opened device is a temporary, closed again once the condition is evaluated.
            info.access = PortAccessUsable;
        } else {
            // Saved first, because the calls below may overwrite errno.
            const int error = errno;
            std::string group;
            info.access = DeviceAccess(parport.device, error, &group);
            info.error = info.access == PortAccessRefused ? error : 0;
            Copy(info.group, group);
        }
        list.push_back(info);
    }
    for (const UsbPrinter &printer : ReadUsbPrinters(m_machine.root)) {
        PortInfo info{};
        info.kind = PortKindUsbPrinter;
        info.access = PortAccessNoRegisters;
        // Set explicitly, since the zeroed record would read as irq 0.
        info.irq = -1;
        Copy(info.name, printer.name);
        Copy(info.device, m_machine.Shown(printer.device));
        list.push_back(info);
    }
    return list;
}

} // namespace kelvanto::hw
