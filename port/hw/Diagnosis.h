// Why this user reaches no port, as far as the machine shows it: asked when
// the program starts (IsDriverInstalled, DriverProblem), in the order a
// person fixes it. Touches no port and claims nothing.
#pragma once

#include "Machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanto::hw {

// Why no port can be reached. The numbers are those of DriverProblem in
// shared/io.h.
enum class Problem : uint8_t {
    Unknown = 0,       // none found, or none that the checks below name
    NoPort = 1,        // the kernel lists no parallel port (no port, or parport_pc not loaded)
    NoPpdev = 2,       // ports listed, but no /dev/parportN: ppdev is not loaded
    NotInGroup = 3,    // /dev/parportN refused; its group may use it, this user is not in it
    NoGroupAccess = 4, // /dev/parportN refused, and no group but root's may use it
    UsbOnly = 5        // the only parallel connections are USB printer cables or adapters without registers
};

// Why `device` did not open for this user with `error` (a PortAccess of
// shared/io.h), with the group to join when joining one helps.
uint8_t DeviceAccess(const std::string &device, int error, std::string *group);

class Diagnosis
{
public:
    explicit Diagnosis(const Machine &machine);

    // Whether some /dev/parportN of a port with an address opens read-write
    // (ppdev defers everything else to the claim). When none does, says why
    // and keeps it for Last().
    bool SomeDeviceOpens();
    // What the last SomeDeviceOpens() found in the way; for NotInGroup the
    // name of the group that owns the device.
    Problem Last(std::string *group) const;
    void Forget();

private:
    void Diagnose(const std::vector<std::string> &devices, int error, const std::string &refused);

    const Machine &m_machine;
    Problem m_problem = Problem::Unknown;
    std::string m_group;
};

} // namespace kelvanto::hw
