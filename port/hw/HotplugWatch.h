// Watching for a port in use that goes away (its card pulled, its driver
// unbound or unloaded) and comes back, maybe under another parportN. While
// the kernel lists no port at its base, reads give FFh and writes go nowhere;
// once it lists one again, the base uses it again. This class only follows
// the kernel's list and says what changed: a raw base needs nothing more,
// and for a ppdev base the claim keeper closes and claims (ClaimKeeper).
#pragma once

#include "Base.h"
#include "Machine.h"

#include <optional>
#include <string>

namespace kelvanto::hw {

class HotplugWatch
{
public:
    explicit HotplugWatch(const Machine &machine);

    // The port the kernel lists at a base.
    struct Listed
    {
        int number = 0;
        std::string device;
    };
    // The port the kernel lists at `first` now; with needDevice, only while
    // its device is there too. Reads procfs: called without a base's mutex.
    std::optional<Listed> ListedAt(uint32_t first, bool needDevice) const;

    // What a look at a watched base in use found. Both at once: the port
    // went away and came back between two looks.
    struct Change
    {
        bool wentAway = false;
        bool back = false;
    };
    // Follows what the kernel lists at the base (`now`), given whether its
    // port was gone; for ppdev with the base's mutex held.
    Change Follow(Base &base, bool gone, const std::optional<Listed> &now) const;
    // The base's port went away: counted, and said at the next Tell.
    void WentAway(Base &base) const;

    // A raw base, looking at the kernel's list once ClaimTiming::idleCheck
    // has passed: whether its port is gone now.
    bool RawGone(Base &base) const;
    // A raw base, given what the kernel lists at it now.
    void Look(Base &base, const std::optional<Listed> &now) const;

    // Says, once each, that a base's port went away and that it is back
    // (for ppdev: once it is claimed again). On the caller's thread, with a
    // ppdev base's mutex held.
    void Tell(Base &base) const;

private:
    const Machine &m_machine;
};

} // namespace kelvanto::hw
