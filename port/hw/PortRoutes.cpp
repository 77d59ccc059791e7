#include "PortRoutes.h"

#include "ParportMap.h"

#include <linux/ppdev.h>

namespace kelvanto::hw {

namespace {

constexpr uint8_t kDirectionBit = 0x20; // Command bit 5: data lines as input
constexpr uint8_t kUnusedBits = 0xC0;   // Command bits 6-7: no line behind them

constexpr uint16_t kProbePort = 0x80; // any port will do: ioperm only asks, touches nothing

} // namespace

PortRoutes::PortRoutes(std::string root, RawPorts *raw, DeviceOpener &opener, Logger log, Timing timing, Clock clock)
    : m_machine{std::move(root), raw, opener, std::move(log), timing, std::move(clock)}
{
}

// Each base's keeper is stopped here and joined as its base goes.
PortRoutes::~PortRoutes()
{
    ReleaseAll();
}

bool PortRoutes::RawAllowed()
{
    if (!m_machine.raw || !m_machine.raw->Grant(kProbePort, 1))
        return false;
    // Give the probe back unless a raw base in use holds that port.
    const Base *holder = Known(kProbePort);
    if (!holder || holder->route != Route::Raw)
        m_machine.raw->Revoke(kProbePort, 1);
    return true;
}

bool PortRoutes::DriverInstalled()
{
    m_diagnosis.Forget();
    return RawAllowed() || m_diagnosis.SomeDeviceOpens();
}

void PortRoutes::KeepClaims(bool yes)
{
    m_keeper.KeepClaims(yes);
    if (yes || m_released)
        return; // each keeper ends by itself, at its next look
    for (const auto &base : m_bases) {
        if (base->route != Route::Ppdev)
            continue;
        std::lock_guard lock(base->mutex);
        m_keeper.Wake(*base);
    }
}

uint8_t PortRoutes::In(uint16_t port)
{
    if (const auto value = FastIn(port))
        return *value;
    Base &base = BaseFor(port);
    switch (base.route) {
    case Route::Raw:
        if (base.watched && m_watch.RawGone(base))
            break;
        return m_machine.raw->In(port);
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
        if (!base.watched || !m_watch.RawGone(base))
            m_machine.raw->Out(port, value);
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
            m_keeper.Close(*base);
        } else if (base->route == Route::Raw) {
            m_machine.raw->Revoke(uint16_t(base->first), base->span);
        }
        base->route = Route::None;
    }
    m_released = true;
}

void PortRoutes::Tick()
{
    for (const auto &base : m_bases) {
        if (base->route == Route::Raw && base->watched) {
            m_watch.Look(*base, m_watch.ListedAt(base->first, false));
        } else if (base->route == Route::Ppdev) {
            const auto now = m_watch.ListedAt(base->first, true);
            std::unique_lock lock(base->mutex);
            m_keeper.Look(*base, now);
            base->changed.notify_all();
            ClaimKeeper::CloseDead(*base, lock);
        }
    }
}

std::optional<PortRoutes::Route> PortRoutes::RouteOf(uint16_t port) const
{
    if (const Base *base = Known(port))
        return base->route;
    return std::nullopt;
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
        Copy(state.device, m_machine.Shown(base->device));
        state.state = base->presence.gone ? PortStateGone : base->listed ? PortStatePort : PortStateNotListed;
        state.losses = base->presence.losses;
        break;
    case Route::Ppdev: {
        m_keeper.LookInPlace(*base);
        std::lock_guard lock(base->mutex);
        Copy(state.device, m_machine.Shown(base->device));
        state.losses = base->presence.losses;
        const bool waiting = base->claim == Claim::Wanted || base->claim == Claim::Claiming;
        if (base->claim == Claim::Gone) {
            state.state = PortStateGone;
        } else if (base->claim == Claim::Busy || (waiting && base->busySaid)) {
            state.state = PortStateHeld;
            Copy(state.holder, Holder(m_machine.root, base->number));
        } else if (waiting && base->presence.returning) {
            // Back in the kernel's list, but not ours again yet: until the
            // claim is through, a read still gives FFh.
            state.state = PortStateGone;
        } else {
            state.state = PortStatePort;
        }
        break;
    }
    case Route::None:
        Copy(state.device, m_machine.Shown(base->device));
        if (base->guarded) {
            state = RefusedState(base->first, *base->guarded);
        } else if (!base->listed) {
            state.state = PortStateNoPort;
        } else {
            // Its device did not open, or opened but the claim was refused.
            std::string group;
            state.state = PortStateNoAccess;
            state.access = base->claimError ? PortAccessRefused : DeviceAccess(base->device, base->openError, &group);
            state.error =
                state.access == PortAccessRefused ? (base->claimError ? base->claimError : base->openError) : 0;
            Copy(state.group, group);
        }
        break;
    }
    return state;
}

Base &PortRoutes::BaseFor(uint16_t port)
{
    if (m_last && uint32_t(port) - m_last->first < m_last->span)
        return *m_last;
    Base *base = Known(port);
    if (!base) {
        m_bases.push_back(m_choice.Choose(port, m_released));
        base = m_bases.back().get();
    }
    m_last = base;
    return *m_last;
}

std::optional<int> PortRoutes::Interrupts(uint16_t address, std::chrono::milliseconds wait)
{
    Base *base = m_released ? nullptr : Known(address);
    if (!base || base->first != address || base->route != Route::Ppdev)
        return std::nullopt;
    std::lock_guard lock(base->mutex);
    if (base->claim != Claim::Held)
        return std::nullopt;
    base->gate.CountCall(); // a use: the claim is not let go meanwhile
    int count = 0;
    if (base->file->Ioctl(PPCLRIRQ, &count) != 0)
        return std::nullopt;
    if (count == 0 && wait.count() > 0 && base->file->WaitForInterrupt(wait)
        && base->file->Ioctl(PPCLRIRQ, &count) != 0)
        return std::nullopt;
    return count;
}

// A base already in use that covers the port, nearest first: port itself as
// a Data register, then as Status, then as Command.
Base *PortRoutes::Known(uint32_t port) const
{
    for (uint32_t reg = 0; reg < 3 && reg <= port; ++reg)
        for (const auto &base : m_bases)
            if (base->first == port - reg && reg < base->span)
                return base.get();
    return nullptr;
}

// Whether the base's claim is ours for this call; says what changed since
// the last call.
bool PortRoutes::Ready(Base &base, std::unique_lock<std::mutex> &lock)
{
    const bool ours = base.claim == Claim::Held || m_keeper.Usable(base, lock);
    if (!base.presence.goneFrom.empty() || base.presence.returning)
        m_watch.Tell(base);
    return ours;
}

uint8_t PortRoutes::PpdevIn(Base &base, unsigned reg)
{
    std::unique_lock lock(base.mutex);
    base.gate.CountCall();
    if (!Ready(base, lock))
        return 0xFF;
    base.gate.Open(*base.file);
    unsigned char value = 0xFF;
    switch (reg) {
    case 0:
        return base.file->Ioctl(PPRDATA, &value) == 0 ? value : 0xFF;
    case 1:
        return base.file->Ioctl(PPRSTATUS, &value) == 0 ? value : 0xFF;
    default:
        if (base.file->Ioctl(PPRCONTROL, &value) != 0)
            return 0xFF;
        return CommandRead(value, base.gate.KeptCommand());
    }
}

void PortRoutes::PpdevOut(Base &base, unsigned reg, uint8_t value)
{
    std::unique_lock lock(base.mutex);
    base.gate.CountCall();
    if (!Ready(base, lock))
        return; // held elsewhere, or gone: the write goes nowhere
    base.gate.Open(*base.file);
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
        base.gate.KeepCommand(uint8_t((base.input ? kDirectionBit : 0) | (value & kUnusedBits)));
        break;
    }
    }
}

} // namespace kelvanto::hw
