#include "Diagnosis.h"

#include "Groups.h"
#include "ParportMap.h"
#include "PortWords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kelvanto::hw {

namespace {

// "lp0 (/dev/usb/lp0), parport2 (no I/O address)": what a computer without a
// port with registers has instead.
std::string UsbText(const std::vector<Parport> &parports, const std::vector<UsbPrinter> &printers)
{
    std::string list;
    for (const UsbPrinter &printer : printers)
        list += (list.empty() ? "" : ", ") + printer.name + (printer.device.empty() ? "" : " (" + printer.device + ")");
    for (const Parport &port : parports)
        list += (list.empty() ? "" : ", ") + PortName(port) + NoticeWords(Notice::NoAddress);
    return list;
}

} // namespace

uint8_t DeviceAccess(const std::string &device, int error, std::string *group)
{
    if (error == ENOENT)
        return PortAccessNoPpdev;
    if (error != EACCES && error != EPERM)
        return PortAccessRefused;
    struct stat info = {};
    const bool known = ::stat(device.c_str(), &info) == 0;
    const std::string name = known ? GroupName(info.st_gid) : std::string();
    // Joining the group helps only when the group may read and write it
    // (and joining root's group is no remedy).
    if (known && info.st_gid != 0 && (info.st_mode & 060) == 060 && !name.empty()) {
        if (group)
            *group = name;
        return PortAccessNotInGroup;
    }
    return PortAccessNoGroupAccess;
}

Diagnosis::Diagnosis(const Machine &machine)
    : m_machine(machine)
{
}

bool Diagnosis::SomeDeviceOpens()
{
    // A port without an I/O address opens too, but no address reaches it.
    const std::vector<Parport> parports = ReadParports(m_machine.root);
    std::vector<std::string> devices = ListDevices(m_machine.root);
    std::erase_if(devices, [&](const std::string &path) {
        return std::any_of(parports.begin(), parports.end(),
                           [&](const Parport &port) { return port.base == 0 && port.device == path; });
    });
    std::string refused;
    int error = 0;
    for (const std::string &path : devices) {
        if (m_machine.opener.Open(path))
            return true;
        if (refused.empty()) {
            error = errno;
            refused = path;
        }
    }
    Diagnose(devices, error, refused);
    return false;
}

Problem Diagnosis::Last(std::string *group) const
{
    if (group)
        *group = m_group;
    return m_problem;
}

void Diagnosis::Forget()
{
    m_problem = Problem::Unknown;
    m_group.clear();
}

// Says the first thing that keeps this user from every port: no port known
// to the kernel (or only USB printer cables, which have no registers), no
// ppdev, the device's permissions. The window shows the same in its start-up
// message.
void Diagnosis::Diagnose(const std::vector<std::string> &devices, int error, const std::string &refused)
{
    const std::vector<Parport> parports = ReadParports(m_machine.root);
    const std::vector<UsbPrinter> printers = ReadUsbPrinters(m_machine.root);
    const bool registers =
        std::any_of(parports.begin(), parports.end(), [](const Parport &port) { return port.base != 0; });
    if (!registers && (!parports.empty() || !printers.empty())) {
        m_problem = Problem::UsbOnly;
        m_machine.Cause(NoticeWords(Notice::UsbOnly, UsbText(parports, printers)));
    } else if (!registers) {
        m_problem = Problem::NoPort;
        m_machine.Cause(NoticeWords(Notice::NoPort));
    } else if (devices.empty()) {
        m_problem = Problem::NoPpdev;
        m_machine.Cause(NoticeWords(Notice::NoPpdev));
    } else if (error == EACCES || error == EPERM) {
        std::string group;
        const uint8_t access = DeviceAccess(refused, error, &group);
        if (access == PortAccessNotInGroup) {
            m_problem = Problem::NotInGroup;
            m_group = group;
        } else {
            m_problem = Problem::NoGroupAccess;
        }
        // In the words the window's box and kelvanto-check use for the port.
        m_machine.Cause(refused + ": " + std::strerror(error) + ": "
                        + AccessWords(access, PortKindParport, 0, group).en);
    } else if (!refused.empty()) {
        // DriverProblem has no code for this refusal: its errno is said here
        // alone.
        m_machine.Log(refused + ": " + std::strerror(error));
        m_machine.Log(NoticeWords(Notice::More));
        return;
    }
    m_machine.Cause(NoticeWords(Notice::More));
}

} // namespace kelvanto::hw
