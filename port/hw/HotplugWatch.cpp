#include "HotplugWatch.h"

#include "ParportMap.h"
#include "PortAddress.h"
#include "PortWords.h"

#include <unistd.h>

namespace kelvanto::hw {

HotplugWatch::HotplugWatch(const Machine &machine)
    : m_machine(machine)
{
}

std::optional<HotplugWatch::Listed> HotplugWatch::ListedAt(uint32_t first, bool needDevice) const
{
    const std::vector<Parport> parports = ReadParports(m_machine.root);
    const Parport *port = FindByBase(parports, first);
    if (!port || (needDevice && ::access(port->device.c_str(), F_OK) != 0))
        return std::nullopt;
    return Listed{port->number, port->device};
}

// Another parportN at the base is the port gone and back between two looks:
// the old number's file is dead, and the kernel answers every call on it
// with 00h.
HotplugWatch::Change HotplugWatch::Follow(Base &base, bool gone, const std::optional<Listed> &now) const
{
    Change change;
    const bool renumbered = now && !gone && now->number != base.number;
    if (!gone && (!now || renumbered)) {
        WentAway(base);
        change.wentAway = true;
    }
    if (!now || (!gone && !renumbered))
        return change;
    base.device = now->device;
    base.number = now->number;
    base.presence.returning = true;
    change.back = true;
    return change;
}

void HotplugWatch::WentAway(Base &base) const
{
    ++base.presence.losses;
    base.presence.goneFrom = base.device;
    base.presence.returning = false;
    if (base.route == Route::Raw)
        base.presence.gone = true;
}

// The clock costs no system call (the vDSO answers it), so a read pays for a
// look only a few times a second.
bool HotplugWatch::RawGone(Base &base) const
{
    if (m_machine.timing.idleCheck.count() > 0) {
        const auto now = m_machine.Now();
        if (now - base.presence.lastLook >= m_machine.timing.idleCheck) {
            base.presence.lastLook = now;
            Look(base, ListedAt(base.first, false));
        }
    }
    return base.presence.gone;
}

// ioperm stays granted while the port is gone (it is a right to addresses,
// not to a device), but the addresses may be given to another card once a
// hot-plugged one is pulled, so nothing is written there.
void HotplugWatch::Look(Base &base, const std::optional<Listed> &now) const
{
    if (Follow(base, base.presence.gone, now).back)
        base.presence.gone = false;
    Tell(base);
}

void HotplugWatch::Tell(Base &base) const
{
    Presence &presence = base.presence;
    if (!presence.goneFrom.empty()) {
        m_machine.Cause(
            NoticeWords(Notice::Gone, AddressText(uint16_t(base.first)), m_machine.Shown(presence.goneFrom)));
        presence.goneFrom.clear();
    }
    if (presence.returning && (base.route == Route::Raw ? !presence.gone : base.claim == Claim::Held)) {
        m_machine.Cause(NoticeWords(Notice::Back, AddressText(uint16_t(base.first)), std::to_string(base.number),
                                    m_machine.Shown(base.device)));
        presence.returning = false;
    }
}

} // namespace kelvanto::hw
