// The hardware port library: the functions of shared/io.h, the three required
// and the optional ones that tell where the ports are, over PortRoutes on the
// real system.
#include "io.h"

#include "IoRecords.h"
#include "LinuxPorts.h"
#include "PortRoutes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using kelvanto::hw::PortRoutes;

// Under the name of the program the library serves ("kelvanto",
// "kelvanto-check"), as every line a program writes to standard error begins.
void LogToStderr(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
}

// PortRoutes keeps its bases, the last one used and the last problem without
// a lock of its own: the exports take one at a time, so that a caller with
// two threads (a list asked while another thread polls) cannot see a base
// half added. A read or write of a claimed ppdev port takes none: it goes
// the port's fast way (PortRoutes::FastIn, FastOut), which is safe beside
// every other call, and costs a polling loop nothing but the ioctl.
std::mutex Calls;

inline PortRoutes &Routes();

// Built at the first call and never destroyed, so that a late call from some
// other static destructor still finds it; atexit releases the ports instead.
// The procfs and /dev paths are fixed: nothing from the environment chooses
// which device a GUI program opens.
PortRoutes *MakeRoutes()
{
    auto *opener = new kelvanto::hw::PpdevOpener;
    auto *routes = new PortRoutes("", kelvanto::hw::MakeRawPorts().release(), *opener, LogToStderr);
    std::atexit([] {
        const std::lock_guard lock(Calls);
        Routes().ReleaseAll();
    });
    return routes;
}

// Small enough to be inlined into every export: once built, a look at one
// flag and one pointer.
[[gnu::always_inline]] inline PortRoutes &Routes()
{
    static PortRoutes *const routes = MakeRoutes();
    return *routes;
}

// PortIn and PortOut when the fast way does not serve.
[[gnu::noinline]] uint8_t LockedIn(uint16_t port)
{
    const std::lock_guard lock(Calls);
    return Routes().In(port);
}

[[gnu::noinline]] void LockedOut(uint16_t port, uint8_t value)
{
    const std::lock_guard lock(Calls);
    Routes().Out(port, value);
}

} // namespace

extern "C" {

uint8_t IsDriverInstalled(void)
{
    const std::lock_guard lock(Calls);
    return Routes().DriverInstalled() ? 1 : 0;
}

uint8_t PortIn(uint16_t port)
{
    if (const auto value = Routes().FastIn(port))
        return *value;
    return LockedIn(port);
}

void PortOut(uint16_t port, uint8_t value)
{
    if (!Routes().FastOut(port, value))
        LockedOut(port, value);
}

static_assert(uint8_t(kelvanto::hw::Problem::NotInGroup) == DriverProblemNotInGroup
              && uint8_t(kelvanto::hw::Problem::NoGroupAccess) == DriverProblemNoGroupAccess
              && uint8_t(kelvanto::hw::Problem::NoPpdev) == DriverProblemNoPpdev
              && uint8_t(kelvanto::hw::Problem::NoPort) == DriverProblemNoPort
              && uint8_t(kelvanto::hw::Problem::UsbOnly) == DriverProblemUsbOnly);

// The optional export of shared/io.h: what IsDriverInstalled found in the way.
uint8_t DriverProblem(char *group, uint32_t size)
{
    const std::lock_guard lock(Calls);
    std::string name;
    const auto problem = Routes().LastProblem(&name);
    if (group && size > 0)
        std::snprintf(group, size, "%s", name.c_str());
    return uint8_t(problem);
}

// The optional exports of shared/io.h that tell where this computer's ports
// are; they read the kernel's lists and claim nothing.
uint32_t PortList(PortInfo *ports, uint32_t count, uint32_t entrySize)
{
    const std::lock_guard lock(Calls);
    return kelvanto::io::PutPortList(Routes().List(), ports, count, entrySize);
}

uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size)
{
    const std::lock_guard lock(Calls);
    const PortState answer = Routes().StateAt(address);
    kelvanto::io::PutRecord(answer, state, size);
    return answer.state;
}

// The optional export through which a program that words the causes itself
// keeps them off standard error; the flag is atomic, so no lock is taken.
void CallerSaysCauses(uint8_t yes)
{
    Routes().CallerSaysCauses(yes != 0);
}

// The optional export that counts a ppdev port's interrupts.
int32_t PortInterrupts(uint16_t base, uint32_t waitMs)
{
    const std::lock_guard lock(Calls);
    const auto count = Routes().Interrupts(base, std::chrono::milliseconds(std::min<uint32_t>(waitMs, 60000)));
    return count ? int32_t(*count) : -1;
}

// The optional export through which a program that reads without pause
// keeps its claims, and runs without the library's threads.
void KeepClaims(uint8_t yes)
{
    const std::lock_guard lock(Calls);
    Routes().KeepClaims(yes != 0);
}
}
