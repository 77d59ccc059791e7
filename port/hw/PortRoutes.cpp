#include "PortRoutes.h"

#include "Groups.h"
#include "ParportMap.h"
#include "PortAddress.h"
#include "PortWords.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/ppdev.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>

namespace kelvanto::hw {

namespace {

constexpr uint8_t kDirectionBit = 0x20; // Command bit 5: data lines as input
constexpr uint8_t kKernelBits = 0x0F;   // the Command bits ppdev keeps and reports
constexpr uint8_t kUnusedBits = 0xC0;   // Command bits 6-7: no line behind them

constexpr uint16_t kProbePort = 0x80; // any port will do: ioperm only asks, touches nothing

// An address as the window shows it: "378h".
std::string Hex(uint32_t value)
{
    return AddressText(uint16_t(value));
}

// A text field of the records in io.h, cut to fit.
template <size_t N>
void Copy(char (&field)[N], const std::string &text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

std::string PortName(const Parport &port)
{
    return "parport" + std::to_string(port.number);
}

// "this computer's ports are 278h (parport0), 378h (parport1)": the ports
// with registers, where the address field finds them.
std::string PortsText(const std::vector<Parport> &parports)
{
    std::string list;
    int count = 0;
    for (const Parport &port : parports) {
        if (port.base == 0)
            continue;
        list += (count++ ? ", " : "") + Hex(port.base) + " (" + PortName(port) + ")";
    }
    if (count == 0)
        return NoticeWords(Notice::NoPortsListed);
    return NoticeWords(count == 1 ? Notice::OnePort : Notice::Ports, list);
}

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

PortRoutes::PortRoutes(std::string root, RawPorts *raw, DeviceOpener &opener, Logger log, Timing timing, Clock clock)
    : m_root(std::move(root)),
      m_raw(raw),
      m_opener(opener),
      m_log(std::move(log)),
      m_timing(timing),
      m_clock(std::move(clock))
{
}

// Each base's keeper is stopped here and joined as its base goes.
PortRoutes::~PortRoutes()
{
    ReleaseAll();
}

bool PortRoutes::RawAllowed()
{
    if (!m_raw || !m_raw->Grant(kProbePort, 1))
        return false;
    // Give the probe back unless a raw base in use holds that port.
    const Base *holder = Known(kProbePort);
    if (!holder || holder->route != Route::Raw)
        m_raw->Revoke(kProbePort, 1);
    return true;
}

bool PortRoutes::DriverInstalled()
{
    m_problem = Problem::Unknown;
    m_problemGroup.clear();
    if (RawAllowed())
        return true;
    // Opening only registers nothing: ppdev defers everything to PPCLAIM.
    // A port without an I/O address opens too, but no address reaches it.
    const std::vector<Parport> parports = ReadParports(m_root);
    std::vector<std::string> devices = ListDevices(m_root);
    std::erase_if(devices, [&](const std::string &path) {
        return std::any_of(parports.begin(), parports.end(),
                           [&](const Parport &port) { return port.base == 0 && port.device == path; });
    });
    std::string refused;
    int error = 0;
    for (const std::string &path : devices) {
        if (m_opener.Open(path))
            return true;
        if (refused.empty()) {
            error = errno;
            refused = path;
        }
    }
    Diagnose(devices, error, refused);
    return false;
}

Problem PortRoutes::LastProblem(std::string *group) const
{
    if (group)
        *group = m_problemGroup;
    return m_problem;
}

// Why `device` did not open for this user, with the group to join when
// joining one helps.
uint8_t PortRoutes::AccessOf(const std::string &device, int error, std::string *group) const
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

// Says, in the order a person fixes them, the first thing that keeps this
// user from every port: no port known to the kernel (or only USB printer
// cables, which have no registers), no ppdev, the device's permissions. The
// window shows the same in its start-up message.
void PortRoutes::Diagnose(const std::vector<std::string> &devices, int error, const std::string &refused)
{
    const std::vector<Parport> parports = ReadParports(m_root);
    const std::vector<UsbPrinter> printers = ReadUsbPrinters(m_root);
    const bool registers =
        std::any_of(parports.begin(), parports.end(), [](const Parport &port) { return port.base != 0; });
    if (!registers && (!parports.empty() || !printers.empty())) {
        m_problem = Problem::UsbOnly;
        Cause(NoticeWords(Notice::UsbOnly, UsbText(parports, printers)));
    } else if (!registers) {
        m_problem = Problem::NoPort;
        Cause(NoticeWords(Notice::NoPort));
    } else if (devices.empty()) {
        m_problem = Problem::NoPpdev;
        Cause(NoticeWords(Notice::NoPpdev));
    } else if (error == EACCES || error == EPERM) {
        std::string group;
        const uint8_t access = AccessOf(refused, error, &group);
        if (access == PortAccessNotInGroup) {
            m_problem = Problem::NotInGroup;
            m_problemGroup = group;
        } else {
            m_problem = Problem::NoGroupAccess;
        }
        // In the words the window's box and kelvanto-check use for the port.
        Cause(refused + ": " + std::strerror(error) + ": " + AccessWords(access, PortKindParport, 0, group).en);
    } else if (!refused.empty()) {
        // DriverProblem has no code for this refusal: its errno is said here
        // alone.
        Log(refused + ": " + std::strerror(error));
        Log(NoticeWords(Notice::More));
        return;
    }
    Cause(NoticeWords(Notice::More));
}

uint8_t PortRoutes::In(uint16_t port)
{
    if (const auto value = FastIn(port))
        return *value;
    Base &base = BaseFor(port);
    switch (base.route) {
    case Route::Raw:
        if (base.watched && RawGone(base))
            break;
        return m_raw->In(port);
    case Route::Ppdev:
        return PpdevIn(base, port - base.first);
    case Route::None:
        break;
    }
    return 0xFF; // nothing drives the bus
}

void PortRoutes::Out(uint16_t port, uint8_t value)
{
    if (FastOut(port, value))
        return;
    Base &base = BaseFor(port);
    switch (base.route) {
    case Route::Raw:
        if (!base.watched || !RawGone(base))
            m_raw->Out(port, value);
        break;
    case Route::Ppdev:
        PpdevOut(base, port - base.first, value);
        break;
    case Route::None:
        break;
    }
}

void PortRoutes::ReleaseAll()
{
    for (const auto &base : m_bases) {
        if (base->route == Route::Ppdev) {
            std::lock_guard lock(base->mutex);
            ShutFast(*base);
            base->keeper.request_stop();
            // Closing releases the claim (see TickBase); a claim still
            // under way keeps its file, and the keeper closes it.
            if (base->claim != Claim::Claiming) {
                base->file.reset();
                base->dead.reset();
                base->claim = Claim::Closed;
            }
            base->changed.notify_all();
        } else if (base->route == Route::Raw) {
            m_raw->Revoke(uint16_t(base->first), base->span);
        }
        base->route = Route::None;
    }
    m_released = true;
}

void PortRoutes::Tick()
{
    for (const auto &base : m_bases) {
        if (base->route == Route::Raw && base->watched) {
            Look(*base, ListedAt(base->first, false));
        } else if (base->route == Route::Ppdev) {
            const auto now = ListedAt(base->first, true);
            std::unique_lock lock(base->mutex);
            TickBase(*base, now);
            base->changed.notify_all();
            CloseDead(*base, lock);
        }
    }
}

std::optional<PortRoutes::Route> PortRoutes::RouteOf(uint16_t port) const
{
    if (const Base *base = Known(port))
        return base->route;
    return std::nullopt;
}

std::vector<PortInfo> PortRoutes::List()
{
    std::vector<PortInfo> list;
    const bool raw = RawAllowed();
    for (const Parport &parport : ReadParports(m_root)) {
        PortInfo info{};
        info.kind = PortKindParport;
        info.base = uint16_t(parport.base);
        info.baseHi = parport.baseHi <= 0xFFFF ? uint16_t(parport.baseHi) : 0;
        info.irq = int16_t(parport.irq);
        Copy(info.name, PortName(parport));
        Copy(info.modes, parport.modes);
        Copy(info.holder, Holder(m_root, parport.number));
        const bool node = ::access(parport.device.c_str(), F_OK) == 0;
        if (node)
            Copy(info.device, Shown(parport.device));
        if (parport.base == 0) {
            info.access = PortAccessNoRegisters;
        } else if (raw) {
            info.access = PortAccessUsable;
        } else if (!node) {
            info.access = PortAccessNoPpdev;
        } else if (m_opener.Open(parport.device)) {
            info.access = PortAccessUsable;
        } else {
            const int error = errno;
            std::string group;
            info.access = AccessOf(parport.device, error, &group);
            info.error = info.access == PortAccessRefused ? error : 0;
            Copy(info.group, group);
        }
        list.push_back(info);
    }
    for (const UsbPrinter &printer : ReadUsbPrinters(m_root)) {
        PortInfo info{};
        info.kind = PortKindUsbPrinter;
        info.access = PortAccessNoRegisters;
        info.irq = -1;
        Copy(info.name, printer.name);
        Copy(info.device, Shown(printer.device));
        list.push_back(info);
    }
    return list;
}

PortState PortRoutes::StateAt(uint16_t address)
{
    PortState state{};
    Base *base = m_released ? nullptr : Known(address);
    if (!base)
        return state;
    state.base = uint16_t(base->first);
    switch (base->route) {
    case Route::Raw:
        Copy(state.device, Shown(base->device));
        state.state = base->gone ? PortStateGone : base->listed ? PortStatePort : PortStateNotListed;
        state.losses = base->losses;
        break;
    case Route::Ppdev: {
        LookKept(*base);
        std::lock_guard lock(base->mutex);
        Copy(state.device, Shown(base->device));
        state.losses = base->losses;
        const bool waiting = base->claim == Claim::Wanted || base->claim == Claim::Claiming;
        if (base->claim == Claim::Gone) {
            state.state = PortStateGone;
        } else if (base->claim == Claim::Busy || (waiting && base->busySaid)) {
            state.state = PortStateHeld;
            Copy(state.holder, Holder(m_root, base->number));
        } else if (waiting && base->returning) {
            // Back in the kernel's list, but not ours again yet: until the
            // claim is through, a read still gives FFh.
            state.state = PortStateGone;
        } else {
            state.state = PortStatePort;
        }
        break;
    }
    case Route::None:
        Copy(state.device, Shown(base->device));
        if (!base->listed) {
            state.state = PortStateNoPort;
        } else {
            // Its device did not open, or opened but the claim was refused.
            std::string group;
            state.state = PortStateNoAccess;
            state.access = base->claimError ? PortAccessRefused : AccessOf(base->device, base->openError, &group);
            state.error =
                state.access == PortAccessRefused ? (base->claimError ? base->claimError : base->openError) : 0;
            Copy(state.group, group);
        }
        break;
    }
    return state;
}

// A path as this computer names it: tests put the tree under a root.
std::string PortRoutes::Shown(const std::string &path) const
{
    return path.rfind(m_root, 0) == 0 ? path.substr(m_root.size()) : path;
}

PortRoutes::Base &PortRoutes::BaseFor(uint16_t port)
{
    if (m_last && uint32_t(port) - m_last->first < m_last->span)
        return *m_last;
    Base *base = Known(port);
    m_last = base ? base : &Add(port);
    return *m_last;
}

// A base already in use that covers the port, nearest first: port itself as
// a Data register, then as Status, then as Command.
PortRoutes::Base *PortRoutes::Known(uint32_t port) const
{
    for (uint32_t reg = 0; reg < 3 && reg <= port; ++reg)
        for (const auto &base : m_bases)
            if (base->first == port - reg && reg < base->span)
                return base.get();
    return nullptr;
}

// The first access to an address no base covers yet. Its base is the parport
// the kernel lists at port, port-1 or port-2; failing that the port itself
// (the window always reads Data first after Start).
PortRoutes::Base &PortRoutes::Add(uint16_t port)
{
    auto base = std::make_unique<Base>();
    const std::vector<Parport> parports = m_released ? std::vector<Parport>() : ReadParports(m_root);
    const Parport *parport = nullptr;
    base->first = port;
    for (uint32_t reg = 0; reg < 3 && reg <= port && !parport; ++reg)
        if ((parport = FindByBase(parports, port - reg)))
            base->first = port - reg;
    base->span = std::min(3u, 0x10000u - base->first);

    if (parport) {
        base->listed = true;
        base->watched = true;
        base->device = parport->device;
        base->number = parport->number;
    }
    if (m_released) {
        // After release nothing is opened or granted again.
    } else if (m_raw && m_raw->Grant(uint16_t(base->first), base->span)) {
        base->route = Route::Raw;
        base->lastLook = m_clock();
        // Raw I/O cannot tell an empty address from a port no driver lists:
        // say only what the kernel says.
        if (!parport)
            Log(NoticeWords(Notice::NotListed, Hex(base->first), PortsText(parports)));
    } else if (parport && (base->file = Open(parport->device, base->openError))) {
        base->route = Route::Ppdev;
        StartKeeper(*base);
        Publish(*base);
    } else if (!parport) {
        Cause(NoticeWords(Notice::Unreachable, Hex(base->first), PortsText(parports)));
    }
    m_bases.push_back(std::move(base));
    return *m_bases.back();
}

std::unique_ptr<ParportDevice> PortRoutes::Open(const std::string &path, int &error)
{
    std::unique_ptr<ParportDevice> device = m_opener.Open(path);
    if (!device) {
        error = errno;
        const std::string hint = error == EACCES || error == EPERM ? NoticeWords(Notice::InGroupLp)
                                 : error == ENOENT                 ? NoticeWords(Notice::PpdevLoaded)
                                                                   : std::string();
        Cause(path + ": " + std::strerror(error) + hint);
    }
    return device;
}

// PPCLAIM waits in the kernel for as long as another program holds the port,
// and ppdev holds one mutex for all its devices during every ioctl, that
// wait included: while any claim waits, every ppdev call in the system waits
// with it, the holder's PPRELEASE too. So a claim here never waits long:
// each ppdev base has a thread of its own that claims only when the kernel
// shows the port free, bounds the claim (ParportDevice::Claim), tries again
// every Timing::idleCheck while the port is in use and held elsewhere, and
// releases an unused claim by closing the file, which needs no ioctl. The
// caller waits for a claim at most Timing::claimWait. Every access runs
// under the base's mutex, uncontended but for the keeper's look every
// Timing::idleCheck, or as one ioctl without it (see Fast), so a release
// never falls between two ioctls of one access.
void PortRoutes::StartKeeper(Base &base)
{
    // The thread takes no signals: the program's handlers stay on its own
    // threads (the bounded claim unblocks the one it needs for itself).
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        base.keeper = std::jthread([this, &base](std::stop_token stop) { Keeper(stop, base); });
    } catch (const std::system_error &) {
        base.claim = Claim::Failed;
        base.claimError = EAGAIN;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void PortRoutes::Keeper(std::stop_token stop, Base &base)
{
    const auto wanted = [&] { return base.claim == Claim::Wanted; };
    std::unique_lock lock(base.mutex);
    while (!stop.stop_requested()) {
        if (base.claim == Claim::Held && m_keepClaims) {
            base.keeperEnded = true; // StateAt looks from now on
            base.lastLook = m_clock();
            return;
        }
        if (base.claim == Claim::Wanted) {
            base.claim = Claim::Claiming;
            ClaimAttempt attempt{std::move(base.file), base.device,  base.number, base.directionSet,
                                 base.input,           base.command, base.first,  base.returning};
            lock.unlock();
            const Claim result = TryClaim(attempt);
            lock.lock();
            base.file = std::move(attempt.file);
            if (stop.stop_requested()) {
                base.file.reset();
                base.claim = Claim::Closed;
                return;
            }
            if (result == Claim::Gone && !attempt.returning)
                GoneAway(base);
            else
                base.claim = result; // back in the list, its device not open to us yet: looked at again
            base.claimError = attempt.error;
            base.callsSeen = Calls(base); // the calls so far asked for this claim
            base.lastUse = m_clock();
            if (result == Claim::Held)
                base.busySaid = false; // a new episode may come
            base.changed.notify_all();
            CloseDead(base, lock);
            if (result == Claim::Failed)
                return;
        } else if ((base.claim == Claim::Held || base.claim == Claim::Busy || base.claim == Claim::Gone)
                   && m_timing.idleCheck.count() > 0) {
            if (!base.changed.wait_for(lock, stop, m_timing.idleCheck, wanted) && !stop.stop_requested()) {
                // The calls go on meanwhile: the look reads procfs, which
                // may take a while on a loaded machine.
                lock.unlock();
                const auto now = ListedAt(base.first, true);
                lock.lock();
                if (!stop.stop_requested())
                    TickBase(base, now);
                CloseDead(base, lock);
            }
        } else {
            base.changed.wait(lock, stop, wanted);
        }
    }
}

// On the keeper's thread, without the mutex: it works only on what the
// keeper took out of the base for it.
PortRoutes::Claim PortRoutes::TryClaim(ClaimAttempt &attempt)
{
    attempt.error = 0;
    // The port may have gone while its claim was let go.
    const auto now = ListedAt(attempt.first, true);
    if (!now || now->number != attempt.number)
        return Claim::Gone;
    if (PortHeld(m_root, attempt.number))
        return Claim::Busy;
    const bool reopened = !attempt.file;
    if (reopened && !(attempt.file = m_opener.Open(attempt.device))) {
        attempt.error = errno;
        // A port that came back gets its device's group from udev a moment
        // after the kernel lists it.
        return attempt.returning ? Claim::Gone : Claim::Failed;
    }
    if (attempt.file->Claim(m_timing.claimWait) != 0) {
        const int error = errno;
        if (error == EINTR) {     // taken by another program meanwhile
            attempt.file.reset(); // the kernel forgets the queued claim at close
            return Claim::Busy;
        }
        if (error == kClaimUnbounded) { // never asked: nothing queued, the file stays
            attempt.error = error;
            return Claim::Busy;
        }
        attempt.error = error;
        return Claim::Failed;
    }
    // A claim of a newly opened file sets Command to 0Ch (plus the interrupt
    // bit, when the port has an IRQ) and the data lines to output; one of a
    // file released before would put back what it left. Files are closed at
    // release, so put back what the window last set.
    if (reopened && attempt.directionSet) {
        unsigned char control = attempt.command & kKernelBits;
        attempt.file->Ioctl(PPWCONTROL, &control);
        int mode = attempt.input ? 1 : 0;
        attempt.file->Ioctl(PPDATADIR, &mode);
    }
    return Claim::Held;
}

// Whether calls used the base since the last look; with the mutex held.
bool PortRoutes::Used(Base &base)
{
    const auto now = m_clock();
    if (const uint32_t calls = Calls(base); calls != base.callsSeen) {
        base.callsSeen = calls;
        base.lastUse = now;
    }
    return now - base.lastUse < m_timing.idleRelease;
}

// The port the kernel lists at `first` now; with needDevice, only while its
// device is there too.
std::optional<PortRoutes::Listed> PortRoutes::ListedAt(uint32_t first, bool needDevice) const
{
    const std::vector<Parport> parports = ReadParports(m_root);
    const Parport *port = FindByBase(parports, first);
    if (!port || (needDevice && ::access(port->device.c_str(), F_OK) != 0))
        return std::nullopt;
    return Listed{port->number, port->device};
}

// Follows what the kernel lists at a watched base in use, given whether it
// was gone: true when a port stands there again. Another parportN at the
// base is the port gone and back between two looks: the old number's file
// is dead, and the kernel answers every call on it with 00h.
bool PortRoutes::Follow(Base &base, bool gone, const std::optional<Listed> &now)
{
    const bool renumbered = now && !gone && now->number != base.number;
    if (!gone && (!now || renumbered))
        GoneAway(base);
    if (!now || (!gone && !renumbered))
        return false;
    base.device = now->device;
    base.number = now->number;
    base.returning = true;
    return true;
}

// The base's port went away; with a ppdev base's mutex held.
void PortRoutes::GoneAway(Base &base)
{
    ++base.losses;
    base.goneFrom = base.device;
    base.returning = false;
    if (base.route == Route::Raw) {
        base.gone = true;
        return;
    }
    ShutFast(base);
    base.dead = std::move(base.file);
    base.claim = Claim::Gone;
    base.busySaid = false;
    // A port that comes back is probed afresh: its Data and Command are what
    // the kernel leaves, and nothing written here before is put back.
    base.directionSet = false;
    base.input = false;
    base.command = 0;
    base.commandKept.store(0, std::memory_order_relaxed);
}

// Closes a gone port's file, which lets the kernel free the old port. The
// kernel logs a warning with a stack trace then (see docs/hardware.md),
// which takes a while on a slow console: the calls go on meanwhile.
void PortRoutes::CloseDead(Base &base, std::unique_lock<std::mutex> &lock)
{
    if (!base.dead)
        return;
    auto dead = std::move(base.dead);
    lock.unlock();
    dead.reset();
    lock.lock();
}

// Whether a watched raw base's port is gone, looking at the kernel's list
// once Timing::idleCheck has passed. The clock costs no system call (the
// vDSO answers it), so a read pays for a look only a few times a second.
bool PortRoutes::RawGone(Base &base)
{
    if (m_timing.idleCheck.count() > 0) {
        const auto now = m_clock();
        if (now - base.lastLook >= m_timing.idleCheck) {
            base.lastLook = now;
            Look(base, ListedAt(base.first, false));
        }
    }
    return base.gone;
}

// With the base's mutex held, when its claim is wanted or may be given up:
// the keeper sees to it, started again if it ended with a kept claim.
void PortRoutes::Wake(Base &base)
{
    base.changed.notify_all();
    if (base.keeperEnded) {
        base.keeperEnded = false;
        StartKeeper(base); // joins the one that ended
    }
}

void PortRoutes::KeepClaims(bool yes)
{
    m_keepClaims = yes;
    if (yes || m_released)
        return; // each keeper ends by itself, at its next look
    for (const auto &base : m_bases) {
        if (base->route != Route::Ppdev)
            continue;
        std::lock_guard lock(base->mutex);
        Wake(*base);
    }
}

// The keeper of a kept claim has ended: this looks at the kernel's list for
// the port in its place, once Timing::idleCheck has passed since the last
// look, on the thread that asks StateAt(). Reading procfs takes a while, so
// it is done without the mutex, as the keeper does.
void PortRoutes::LookKept(Base &base)
{
    std::unique_lock lock(base.mutex);
    const auto now = m_clock();
    if (!base.keeperEnded || m_timing.idleCheck.count() <= 0 || now - base.lastLook < m_timing.idleCheck)
        return;
    base.lastLook = now;
    lock.unlock();
    const auto listed = ListedAt(base.first, true);
    lock.lock();
    if (!base.keeperEnded)
        return; // a keeper runs again, and looks for itself
    TickBase(base, listed);
    CloseDead(base, lock);
}

// A raw base: ioperm stays granted while the port is gone (it is a right to
// addresses, not to a device), but the addresses may be given to another
// card once a hot-plugged one is pulled, so nothing is written there.
void PortRoutes::Look(Base &base, const std::optional<Listed> &now)
{
    if (Follow(base, base.gone, now))
        base.gone = false;
    Tell(base);
}

// Says, once each, that a base's port went away and that it is back (for
// ppdev: once it is claimed again). On the caller's thread, with a ppdev
// base's mutex held.
void PortRoutes::Tell(Base &base)
{
    if (!base.goneFrom.empty()) {
        Cause(NoticeWords(Notice::Gone, Hex(base.first), Shown(base.goneFrom)));
        base.goneFrom.clear();
    }
    if (base.returning && (base.route == Route::Raw ? !base.gone : base.claim == Claim::Held)) {
        Cause(NoticeWords(Notice::Back, Hex(base.first), std::to_string(base.number), Shown(base.device)));
        base.returning = false;
    }
}

// With the base's mutex held; `now`: what the kernel lists at the base.
void PortRoutes::TickBase(Base &base, const std::optional<Listed> &now)
{
    const bool inUse = base.claim == Claim::Held || base.claim == Claim::Busy || base.claim == Claim::Gone;
    if (inUse && Follow(base, base.claim == Claim::Gone, now)) {
        // Claimed at once while the calls go on, so that they find it back
        // within one look.
        base.claim = Used(base) ? Claim::Wanted : Claim::Released;
        Wake(base);
        return;
    }
    if (base.claim == Claim::Held && !m_keepClaims && !Used(base)) {
        // Closing releases the claim without an ioctl, so it goes through
        // even while another program's claim waits (holding ppdev's mutex).
        ShutFast(base);
        base.file.reset();
        base.claim = Claim::Released;
    } else if (base.claim == Claim::Busy) {
        base.claim = Used(base) ? Claim::Wanted : Claim::Released;
    }
}

// Whether the base's claim is ours now, asking for it when it is not. Only
// the call that asks waits, and not longer than Timing::claimWait; while the
// port stays held elsewhere every call returns at once.
bool PortRoutes::Usable(Base &base, std::unique_lock<std::mutex> &lock)
{
    const bool ask = base.claim == Claim::Released;
    if (ask) {
        base.claim = Claim::Wanted;
        base.lastUse = m_clock();
        Wake(base);
    }
    // The keeper asks by itself for a port that came back: the first call
    // waits for that claim as for its own.
    if (ask || ((base.claim == Claim::Wanted || base.claim == Claim::Claiming) && !base.busySaid))
        base.changed.wait_for(lock, m_timing.claimWait, [&] {
            return base.claim == Claim::Held || base.claim == Claim::Busy || base.claim == Claim::Failed
                   || base.claim == Claim::Gone;
        });
    switch (base.claim) {
    case Claim::Held:
        return true;
    case Claim::Failed:
        ClaimFailed(base, lock);
        return false;
    case Claim::Wanted:
    case Claim::Claiming:
    case Claim::Busy:
        if (!base.busySaid) {
            base.busySaid = true;
            // PortStateAt tells only that the port is taken as held, not why.
            if (base.claimError == kClaimUnbounded)
                Log(NoticeWords(Notice::Unbounded, Hex(base.first), base.device));
            else
                Cause(NoticeWords(Notice::Held, Hex(base.first), base.device));
        }
        return false;
    case Claim::Released:
    case Claim::Closed:
    case Claim::Gone:
        break;
    }
    return false;
}

// The claim was refused: say why, close the device, and leave the base an
// empty bus for the rest of the run.
void PortRoutes::ClaimFailed(Base &base, std::unique_lock<std::mutex> &lock)
{
    const int error = base.claimError;
    std::string message = NoticeWords(Notice::ClaimRefused, base.device, std::strerror(error));
    // ppdev answers ENXIO when it cannot attach to the port: the port has
    // gone (its driver was unloaded), or a driver holds it exclusively. The
    // lp printer module does not: it shares the port and waits its turn.
    if (error == ENXIO)
        message += NoticeWords(Notice::GoneOrExclusive);
    Cause(message);
    base.claim = Claim::Closed;
    lock.unlock();
    if (base.keeper.joinable())
        base.keeper.join(); // it ended with the failed claim
    base.file.reset();
    base.route = Route::None;
}

// Whether the base's claim is ours for this call; says what changed since
// the last call.
bool PortRoutes::Ready(Base &base, std::unique_lock<std::mutex> &lock)
{
    const bool ours = base.claim == Claim::Held || Usable(base, lock);
    if (!base.goneFrom.empty() || base.returning)
        Tell(base);
    return ours;
}

uint8_t PortRoutes::PpdevIn(Base &base, unsigned reg)
{
    std::unique_lock lock(base.mutex);
    base.use.fetch_add(kCall, std::memory_order_relaxed);
    if (!Ready(base, lock))
        return 0xFF;
    OpenFast(base);
    unsigned char value = 0xFF;
    switch (reg) {
    case 0:
        return base.file->Ioctl(PPRDATA, &value) == 0 ? value : 0xFF;
    case 1:
        return base.file->Ioctl(PPRSTATUS, &value) == 0 ? value : 0xFF;
    default:
        if (base.file->Ioctl(PPRCONTROL, &value) != 0)
            return 0xFF;
        return CommandRead(value, base.commandKept.load(std::memory_order_relaxed));
    }
}

void PortRoutes::PpdevOut(Base &base, unsigned reg, uint8_t value)
{
    std::unique_lock lock(base.mutex);
    base.use.fetch_add(kCall, std::memory_order_relaxed);
    if (!Ready(base, lock))
        return; // held elsewhere, or gone: the write goes nowhere
    OpenFast(base);
    switch (reg) {
    case 0: {
        unsigned char data = value;
        base.file->Ioctl(PPWDATA, &data);
        break;
    }
    case 1:
        break; // Status is read-only; ppdev has no way to write it
    default: {
        // Bit 5 never goes through PPWCONTROL: the kernel would switch the
        // data lines to input on it, and clearing it later would not switch
        // them back. PPDATADIR does both ways. The kernel drops bit 4.
        unsigned char control = value & uint8_t(~kDirectionBit);
        base.file->Ioctl(PPWCONTROL, &control);
        const bool input = (value & kDirectionBit) != 0;
        if (!base.directionSet || input != base.input) {
            int mode = input ? 1 : 0;
            if (base.file->Ioctl(PPDATADIR, &mode) == 0) {
                base.directionSet = true;
                base.input = input;
            }
        }
        base.command = value;
        // PPRCONTROL gives the kernel's copy of bits 0-3, not the hardware.
        // Bit 5 is the direction we set through PPDATADIR, bits 6-7 what was
        // last written. Bit 4 reads 0: ppdev cannot write it, so what the
        // claim left there is unknown to us.
        base.commandKept.store(uint8_t((base.input ? kDirectionBit : 0) | (value & kUnusedBits)),
                               std::memory_order_relaxed);
        break;
    }
    }
}

// With the mutex held, the claim ours and all said.
void PortRoutes::OpenFast(Base &base)
{
    if (!(base.use.load(std::memory_order_relaxed) & kOpen)) {
        base.fastFd = base.file->Descriptor();
        base.use.fetch_or(kOpen, std::memory_order_release);
    }
}

// With the mutex held, before the claim ends or the file changes. An access
// under way is one ioctl, which ends by itself.
void PortRoutes::ShutFast(Base &base)
{
    base.use.fetch_and(~kOpen, std::memory_order_acq_rel);
    while (base.use.load(std::memory_order_acquire) & kUnderWayMask)
        std::this_thread::yield();
}

// The calls that used the base either way, counted round.
uint32_t PortRoutes::Calls(const Base &base) const
{
    return uint32_t(base.use.load(std::memory_order_relaxed) >> 32);
}

// Called once per ppdev base, as it is added.
void PortRoutes::Publish(Base &base)
{
    const unsigned count = m_fastCount.load(std::memory_order_relaxed);
    if (count == m_fast.size())
        return;
    m_fast[count].store(&base, std::memory_order_relaxed);
    m_fastCount.store(count + 1, std::memory_order_release);
}

void PortRoutes::Log(const std::string &message) const
{
    if (m_log)
        m_log(message);
}

// A line that says what DriverProblem or PortStateAt tell as well.
void PortRoutes::Cause(const std::string &message) const
{
    if (!m_callerSaysCauses)
        Log(message);
}

} // namespace kelvanto::hw
