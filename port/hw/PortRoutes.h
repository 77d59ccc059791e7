// The hardware libio.so's ports, reached per base address by the route
// chosen at its first access (Route in Base.h). This class holds the bases
// and sends each call to its route; each of its parts has a file of its own:
//   RouteChoice    choosing raw or ppdev for a new base;
//   IoGuard        keeping raw I/O off another device's registers;
//   Diagnosis      why no port can be reached;
//   PortList       listing this computer's ports;
//   ClaimKeeper    claiming and letting go of a ppdev port, on a thread;
//   HotplugWatch   a port in use going away and coming back;
//   FastPath       a claimed ppdev port's reads and writes without a lock.
// The system calls sit behind small interfaces (Devices.h) so that tests
// drive the whole logic with fakes and fixture trees, never with real ports
// or devices.
// In() and Out() are called from one thread, the window's GUI thread (ioperm
// permissions belong to the thread that asked for them, too); FastIn() and
// FastOut() from any thread at any time.
#pragma once

#include "Base.h"
#include "ClaimKeeper.h"
#include "Devices.h"
#include "Diagnosis.h"
#include "FastPath.h"
#include "HotplugWatch.h"
#include "Machine.h"
#include "PortList.h"
#include "RouteChoice.h"
#include "io.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanto::hw {

class PortRoutes
{
public:
    using Route = hw::Route;
    using Logger = Machine::Logger;
    using Clock = Machine::Clock;
    using Timing = ClaimTiming;

    // root: "" for the real system, a fixture folder in tests. raw: null
    // where the platform has no ioperm. Nothing is read or opened here.
    PortRoutes(std::string root, RawPorts *raw, DeviceOpener &opener, Logger log = {}, Timing timing = Timing(),
               Clock clock = std::chrono::steady_clock::now);
    // Waits for the ports' threads: no claim may still be waiting in the
    // kernel (the real library is never destroyed; tests let go first).
    ~PortRoutes();
    PortRoutes(const PortRoutes &) = delete;
    PortRoutes &operator=(const PortRoutes &) = delete;

    // Raw I/O allowed, or some /dev/parportN opens read-write. Touches no
    // port and claims nothing. When false, says why through the logger and
    // keeps it for LastProblem().
    bool DriverInstalled();
    // What the last DriverInstalled() found in the way; for NotInGroup the
    // name of the group that owns the device.
    Problem LastProblem(std::string *group = nullptr) const { return m_diagnosis.Last(group); }
    // With true, the program says every cause that DriverProblem and
    // PortStateAt tell (no port, no access, held, gone and back) itself: the
    // logger then hears only what they cannot tell. Any thread, any time.
    void CallerSaysCauses(bool yes) { m_machine.callerSaysCauses = yes; }

    // With true, a ppdev claim is kept however long no call uses it, and its
    // keeper thread ends once the claim is held: a program that reads a port
    // without pause until it ends (a recording) then runs alone in its
    // process. Linux makes every system call on a file take a reference to
    // it while another thread shares the process's files, which costs a
    // polling loop more than the library's own work. No thread then looks
    // for the port going away: StateAt() looks, at most every
    // Timing::idleCheck. With false, every claim is kept by its thread again.
    // With the library's lock held, as the other calls.
    void KeepClaims(bool yes);

    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);
    // The same for a ppdev base whose claim is held and has nothing to say,
    // without a lock: nullopt / false when the access needs In() / Out().
    // Safe beside any other call on other threads, so that the library's
    // exports take their lock only for what these leave.
    std::optional<uint8_t> FastIn(uint16_t port) { return m_fast.In(port); }
    bool FastOut(uint16_t port, uint8_t value) { return m_fast.Out(port, value); }

    // Close every device (which releases its claim), give back every
    // ioperm; from then on every address is an empty bus. Waits for nothing.
    void ReleaseAll();

    // What each ppdev port's thread does every Timing::idleCheck
    // (ClaimKeeper::Look), for every ppdev base; the raw route's calls look
    // for themselves once Timing::idleCheck has passed.
    void Tick();

    // The route of the base that `port` belongs to, if it was accessed.
    std::optional<Route> RouteOf(uint16_t port) const;

    // This computer's ports (PortList.h).
    std::vector<PortInfo> List() { return m_lister.List(RawAllowed()); }
    // What the first access to the base of `address` found there, and
    // whether another program holds it now; PortStateUnknown for an address
    // not reached yet, and after ReleaseAll.
    PortState StateAt(uint16_t address);

    // The interrupts of the port at `base` since the last call (PPCLRIRQ),
    // waiting at most `wait` for the first; nullopt unless the base is
    // reached through ppdev and its claim is held now. Claims nothing.
    std::optional<int> Interrupts(uint16_t base, std::chrono::milliseconds wait);

private:
    Base &BaseFor(uint16_t port);
    Base *Known(uint32_t port) const;
    bool RawAllowed();
    bool Ready(Base &base, std::unique_lock<std::mutex> &lock);
    uint8_t PpdevIn(Base &base, unsigned reg);
    void PpdevOut(Base &base, unsigned reg, uint8_t value);

    // The parts, before the bases: a base's keeper thread uses them until
    // the base goes.
    Machine m_machine;
    HotplugWatch m_watch{m_machine};
    ClaimKeeper m_keeper{m_machine, m_watch};
    FastPath m_fast;
    RouteChoice m_choice{m_machine, m_keeper, m_fast, [this] { return RawAllowed(); }};
    Diagnosis m_diagnosis{m_machine};
    PortLister m_lister{m_machine};

    std::vector<std::unique_ptr<Base>> m_bases;
    Base *m_last = nullptr; // the polling loop hits the same base over and over
    bool m_released = false;
};

} // namespace kelvanto::hw
