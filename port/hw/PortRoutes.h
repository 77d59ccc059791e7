// The two ways the hardware libio.so reaches a parallel port, chosen per base
// address at its first access:
//   raw    ioperm for the base's three ports, then in/out at exactly the
//          address asked for (root or CAP_SYS_RAWIO, no lockdown);
//   ppdev  the kernel's /dev/parportN of the port at that base (group lp);
//   none   neither reaches it: reads give FFh and writes go nowhere, as on
//          an empty bus.
// A port in use may go away (its card pulled, its driver unbound or
// unloaded) and come back under another parportN: while the kernel lists no
// port at its base, reads give FFh and writes go nowhere; once it lists one
// again, the base uses it again (see Look in the .cpp).
// The system calls sit behind small interfaces so that tests drive the whole
// logic with fakes and fixture trees, never with real ports or devices.
// In() and Out() are called from one thread, the window's GUI thread (ioperm
// permissions belong to the thread that asked for them, too); FastIn() and
// FastOut() from any thread at any time (see Fast below). A ppdev port
// is claimed and released by a small thread of its own (see Keeper in the
// .cpp), so that a port held by another program never stops the caller; a
// program that keeps its claims (KeepClaims) has the thread only until the
// claim is held.
#pragma once

#include "io.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

#include <linux/ppdev.h>

namespace kelvanto::hw {

// ioperm and the in/out instructions.
class RawPorts
{
public:
    virtual ~RawPorts() = default;
    // ioperm(first, count, 1): false when this process may not.
    virtual bool Grant(uint16_t first, unsigned count) = 0;
    virtual void Revoke(uint16_t first, unsigned count) = 0;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
};

// One open /dev/parportN; the destructor closes it, which also releases a
// claim.
class ParportDevice
{
public:
    virtual ~ParportDevice() = default;
    // ioctl(fd, request, arg): 0, or -1 with errno set.
    virtual int Ioctl(unsigned long request, void *arg) = 0;
    // The open file's descriptor, when Ioctl() is nothing but ioctl() on it:
    // the fast way (see Fast below) then makes the system call itself. -1:
    // every call goes through Ioctl().
    virtual int Descriptor() const { return -1; }
    // PPCLAIM, which waits while another program holds the port, given up
    // after about `bound`: then -1 with errno EINTR, and the file must be
    // closed (the kernel keeps it queued for the port). When the bound
    // cannot be set up, -1 with errno kClaimUnbounded: nothing was asked of
    // the kernel, and the file stays as it was.
    virtual int Claim(std::chrono::milliseconds bound) = 0;
};

// The errno of a claim not attempted because its time limit could not be set
// up (its signal is taken, or no timer can be had).
inline constexpr int kClaimUnbounded = ETIME;

class DeviceOpener
{
public:
    virtual ~DeviceOpener() = default;
    // Opens the device read-write; null with errno set when it cannot.
    virtual std::unique_ptr<ParportDevice> Open(const std::string &path) = 0;
};

// Why no port can be reached, as far as the machine shows it. The numbers
// are those of DriverProblem in shared/io.h.
enum class Problem : uint8_t {
    Unknown = 0,       // none found, or none that the checks below name
    NoPort = 1,        // the kernel lists no parallel port (no port, or parport_pc not loaded)
    NoPpdev = 2,       // ports listed, but no /dev/parportN: ppdev is not loaded
    NotInGroup = 3,    // /dev/parportN refused; its group may use it, this user is not in it
    NoGroupAccess = 4, // /dev/parportN refused, and no group but root's may use it
    UsbOnly = 5        // the only parallel connections are USB printer cables or adapters without registers
};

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

class PortRoutes
{
public:
    enum class Route { Raw, Ppdev, None };
    using Logger = std::function<void(const std::string &)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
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
    Problem LastProblem(std::string *group = nullptr) const;
    // With true, the program says every cause that DriverProblem and
    // PortStateAt tell (no port, no access, held, gone and back) itself: the
    // logger then hears only what they cannot tell. Any thread, any time.
    void CallerSaysCauses(bool yes) { m_callerSaysCauses = yes; }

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
    std::optional<uint8_t> FastIn(uint16_t port);
    bool FastOut(uint16_t port, uint8_t value);

    // Close every device (which releases its claim), give back every
    // ioperm; from then on every address is an empty bus. Waits for nothing.
    void ReleaseAll();

    // What each ppdev port's thread does every Timing::idleCheck: releases a
    // claim no call has used for Timing::idleRelease (by the clock), tries
    // again for a port held elsewhere while it is still being used, and
    // looks whether a port in use went away or came back. The raw route's
    // calls look for themselves once Timing::idleCheck has passed.
    void Tick();

    // The route of the base that `port` belongs to, if it was accessed.
    std::optional<Route> RouteOf(uint16_t port) const;

    // This computer's ports, as the kernel lists them (parports by N, then
    // USB printer cables), each with whether this user reaches it. Opens
    // the devices to see, claims nothing, touches no port.
    std::vector<PortInfo> List();
    // What the first access to the base of `address` found there, and
    // whether another program holds it now; PortStateUnknown for an address
    // not reached yet, and after ReleaseAll.
    PortState StateAt(uint16_t address);

private:
    // Where a ppdev base's claim stands. The caller's thread moves Released
    // to Wanted; the keeper thread does the rest. Busy: held by another
    // program, tried again every Timing::idleCheck while in use.
    // Gone: the kernel lists no port at the base (or its device is gone);
    // its file is closed, and the keeper looks every Timing::idleCheck for
    // one to come back.
    enum class Claim { Released, Wanted, Claiming, Held, Busy, Failed, Closed, Gone };

    struct Base
    {
        uint32_t first = 0; // the Data register
        unsigned span = 3;  // Data, Status, Command (fewer at the top of the I/O space)
        Route route = Route::None;
        // A ppdev base's device and number change only under its mutex (the
        // port came back as another parportN).
        std::string device;   // /dev/parportN
        int number = 0;       // its N
        bool listed = false;  // the kernel lists a port at this base
        int openError = 0;    // why its device did not open, when it did not
        bool watched = false; // listed at the first access: its going away is looked for

        // Going away and coming back; for ppdev under the mutex below.
        bool gone = false;      // raw only: ppdev has Claim::Gone
        uint32_t losses = 0;    // times it went away
        std::string goneFrom;   // the device it had then, until that is said
        bool returning = false; // back, not said yet (ppdev: not claimed yet)
        std::chrono::steady_clock::time_point lastLook{};

        // ppdev only; the mutex guards everything below it but the keeper,
        // which is stopped through its stop token.
        std::mutex mutex;
        std::condition_variable_any changed;
        std::unique_ptr<ParportDevice> file; // null between a release and the next claim, and while claiming
        std::unique_ptr<ParportDevice> dead; // a gone port's file, until the keeper closes it
        Claim claim = Claim::Released;
        int claimError = 0;     // Failed: why; Busy: kClaimUnbounded when no bound could be had
        bool busySaid = false;  // "in use by another program" said for this episode
        uint32_t callsSeen = 0; // the calls (see `use`) as the last idle check saw them
        std::chrono::steady_clock::time_point lastUse{};

        bool directionSet = false; // PPDATADIR issued at least once
        bool input = false;        // data lines switched to input (Command bit 5)
        uint8_t command = 0;       // last Command value written; the claim leaves 0Ch

        // How the calls use the claim without the mutex (see Fast below):
        // kOpen while `file` may be used so, the accesses under way that
        // way, and the count of calls either way in the top 32 bits.
        std::atomic<uint64_t> use{0};
        // While `use` has kOpen: file->Descriptor(), taken when it was set.
        int fastFd = -1;
        // The Command bits a read gives beside the kernel's: the direction
        // (bit 5) and bits 6-7 of `command`.
        std::atomic<uint8_t> commandKept{0};

        // The keeper ended with the claim held (KeepClaims): none runs.
        bool keeperEnded = false;
        // Last, so that it is stopped and joined before the rest goes.
        std::jthread keeper;
    };

    // The port the kernel lists at a base now.
    struct Listed
    {
        int number = 0;
        std::string device;
    };

    // What a claim works on, taken from its base under the mutex and given
    // back under it: the keeper's claim touches nothing shared.
    struct ClaimAttempt
    {
        std::unique_ptr<ParportDevice> file; // null: open the device first
        std::string device;
        int number = 0;
        bool directionSet = false;
        bool input = false;
        uint8_t command = 0;
        uint32_t first = 0;
        bool returning = false;
        int error = 0; // out: see Base::claimError
    };

    Base &BaseFor(uint16_t port);
    Base *Known(uint32_t port) const;
    Base &Add(uint16_t port);
    std::unique_ptr<ParportDevice> Open(const std::string &path, int &error);
    void StartKeeper(Base &base);
    void Wake(Base &base);
    void LookKept(Base &base);
    void Keeper(std::stop_token stop, Base &base);
    Claim TryClaim(ClaimAttempt &attempt);
    bool Used(Base &base);
    uint32_t Calls(const Base &base) const;
    Base *Fast(uint16_t port, unsigned registers, unsigned &reg);
    static int FastIoctl(const Base &base, unsigned long request, unsigned char *value);
    static uint8_t CommandRead(unsigned char kernel, uint8_t kept);
    void OpenFast(Base &base);
    void ShutFast(Base &base);
    void Publish(Base &base);
    std::optional<Listed> ListedAt(uint32_t first, bool needDevice) const;
    bool Follow(Base &base, bool gone, const std::optional<Listed> &now);
    void GoneAway(Base &base);
    void CloseDead(Base &base, std::unique_lock<std::mutex> &lock);
    bool RawGone(Base &base);
    void Look(Base &base, const std::optional<Listed> &now);
    void TickBase(Base &base, const std::optional<Listed> &now);
    void Tell(Base &base);
    bool Ready(Base &base, std::unique_lock<std::mutex> &lock);
    bool Usable(Base &base, std::unique_lock<std::mutex> &lock);
    void ClaimFailed(Base &base, std::unique_lock<std::mutex> &lock);
    uint8_t PpdevIn(Base &base, unsigned reg);
    void PpdevOut(Base &base, unsigned reg, uint8_t value);
    bool RawAllowed();
    uint8_t AccessOf(const std::string &device, int error, std::string *group) const;
    void Diagnose(const std::vector<std::string> &devices, int error, const std::string &refused);
    void Log(const std::string &message) const;
    void Cause(const std::string &message) const;
    std::string Shown(const std::string &path) const;

    std::string m_root;
    RawPorts *m_raw;
    DeviceOpener &m_opener;
    Logger m_log;
    Timing m_timing;
    Clock m_clock;
    std::vector<std::unique_ptr<Base>> m_bases;
    Base *m_last = nullptr; // the polling loop hits the same base over and over
    // Base::use
    static constexpr uint64_t kOpen = 1;                   // the file may be used without the mutex
    static constexpr uint64_t kUnderWay = 2;               // one access under way so
    static constexpr uint64_t kUnderWayMask = 0xFFFFFFFEu; // ... all of them
    static constexpr uint64_t kCall = uint64_t(1) << 32;   // one call, either way

    // The ppdev bases, for FastIn() and FastOut(): added once, never taken
    // away; a base beyond the last slot takes In() and Out() only.
    std::array<std::atomic<Base *>, 8> m_fast{};
    std::atomic<unsigned> m_fastCount{0};
    bool m_released = false;
    Problem m_problem = Problem::Unknown;
    std::string m_problemGroup;
    std::atomic<bool> m_callerSaysCauses{false};
    std::atomic<bool> m_keepClaims{false};
};

// The fast way: a ppdev base's claim is held, the file stays, and nothing is
// waiting to be said, so an access is one ioctl that needs none of the
// base's other state. Then its `use` has kOpen, and a call takes the file
// without the mutex (or the library's lock): it counts itself under way in
// `use`, and only then looks at kOpen (one atomic step on one word), so that
// whatever ends the claim or changes the file first clears kOpen and then
// waits for the accesses still under way (ShutFast). The slow way, under the
// mutex, sets kOpen again once the claim is held and all is said.
// Defined here, so that the library's exports take it without a call of
// their own: a polling loop pays for the ioctl and little else.
inline PortRoutes::Base *PortRoutes::Fast(uint16_t port, unsigned registers, unsigned &reg)
{
    const unsigned count = m_fastCount.load(std::memory_order_acquire);
    for (unsigned i = 0; i < count; ++i) {
        Base *base = m_fast[i].load(std::memory_order_relaxed);
        reg = uint32_t(port) - base->first;
        if (reg >= base->span)
            continue;
        if (reg >= registers)
            return nullptr;
        if (base->use.fetch_add(kCall + kUnderWay, std::memory_order_acquire) & kOpen)
            return base;
        base->use.fetch_sub(kUnderWay, std::memory_order_release);
        return nullptr;
    }
    return nullptr;
}

// The fast way's ioctl: 0, or -1 on failure. On x86-64 the library makes the
// system call itself, which spares every read the C library's wrapper and
// the jumps to it and back (a few per cent of a PPRSTATUS under an
// emulator); elsewhere it goes through the wrapper.
inline int PortRoutes::FastIoctl(const Base &base, unsigned long request, unsigned char *value)
{
    if (base.fastFd < 0)
        return base.file->Ioctl(request, value);
#if defined(__x86_64__)
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "0"(long(SYS_ioctl)), "D"(long(base.fastFd)), "S"(request), "d"(value)
                 : "rcx", "r11", "memory");
    return result == 0 ? 0 : -1;
#else
    return ::ioctl(base.fastFd, request, value);
#endif
}

// Command as a ppdev read gives it: the kernel's copy of bits 0-3, with the
// bits it does not keep as the base keeps them (Base::commandKept).
inline uint8_t PortRoutes::CommandRead(unsigned char kernel, uint8_t kept)
{
    return uint8_t((kernel & 0x0F) | kept);
}

inline std::optional<uint8_t> PortRoutes::FastIn(uint16_t port)
{
    unsigned reg = 0;
    Base *base = Fast(port, 3, reg);
    if (!base)
        return std::nullopt;
    static constexpr unsigned long kRead[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
    unsigned char value = 0xFF;
    const bool read = FastIoctl(*base, kRead[reg], &value) == 0;
    const uint8_t kept = base->commandKept.load(std::memory_order_relaxed);
    base->use.fetch_sub(kUnderWay, std::memory_order_release);
    if (!read)
        return 0xFF;
    return reg == 2 ? CommandRead(value, kept) : value;
}

// Data, and Status (read-only: the write goes nowhere, as in PpdevOut); a
// write of Command changes the base's own state and takes the mutex.
inline bool PortRoutes::FastOut(uint16_t port, uint8_t value)
{
    unsigned reg = 0;
    Base *base = Fast(port, 2, reg);
    if (!base)
        return false;
    if (reg == 0) {
        unsigned char data = value;
        FastIoctl(*base, PPWDATA, &data);
    }
    base->use.fetch_sub(kUnderWay, std::memory_order_release);
    return true;
}

} // namespace kelvanto::hw
