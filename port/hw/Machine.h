// What every part of the hardware library works on: the machine's file tree
// (procfs, sysfs and /dev, under a root that tests point at a fixture), its
// system calls (Devices.h), the clock, how long claims wait, and where the
// library says what it finds.
#pragma once

#include "Devices.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace kelvanto::hw {

// How a ppdev port is claimed and let go.
struct ClaimTiming
{
    // The longest a call waits for a claim before it takes the port as held
    // by another program.
    std::chrono::milliseconds claimWait{100};
    // A claim no call has used for this long is released.
    std::chrono::milliseconds idleRelease{1000};
    // How often a claimed port is checked for use, and a port in use for
    // whether the kernel still lists it at its base; zero: only when Tick()
    // is called (tests, with their own clock).
    std::chrono::milliseconds idleCheck{250};
};

struct Machine
{
    using Logger = std::function<void(const std::string &)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    std::string root; // "" for the real system
    RawPorts *raw;    // null where the platform has no ioperm
    DeviceOpener &opener;
    Logger log;
    ClaimTiming timing;
    Clock clock;
    // The program says every cause that DriverProblem and PortStateAt tell.
    std::atomic<bool> callerSaysCauses{false};

    std::chrono::steady_clock::time_point Now() const { return clock(); }

    void Log(const std::string &message) const
    {
        if (log)
            log(message);
    }
    // A line that says what DriverProblem or PortStateAt tell as well.
    void Cause(const std::string &message) const
    {
        if (!callerSaysCauses)
            Log(message);
    }
    // A path as this computer names it: tests put the tree under a root.
    std::string Shown(const std::string &path) const
    {
        return path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
    }
};

// A text field of the records in io.h, cut to fit.
template <size_t N>
void Copy(char (&field)[N], const std::string &text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

} // namespace kelvanto::hw
