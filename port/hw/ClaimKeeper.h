// The claim keeper: claims a ppdev base's port, lets an unused claim go, and
// follows the port going away, on a small thread of its own per base.
//
// PPCLAIM waits in the kernel for as long as another program holds the port,
// and ppdev holds one mutex for all its devices during every ioctl, that
// wait included: while any claim waits, every ppdev call in the system waits
// with it, the holder's PPRELEASE too. So a claim here never waits long:
// each ppdev base has a thread that claims only when the kernel shows the
// port free, bounds the claim (ParportDevice::Claim), tries again every
// ClaimTiming::idleCheck while the port is in use and held elsewhere, and
// releases an unused claim by closing the file, which needs no ioctl. The
// caller waits for a claim at most ClaimTiming::claimWait, so that a port
// held by another program never stops it. Every access runs under the
// base's mutex, uncontended but for the keeper's look every
// ClaimTiming::idleCheck, or as one ioctl without it (FastPath.h), so a
// release never falls between two ioctls of one access.
//
// A program that keeps its claims (KeepClaims) has the thread only until the
// claim is held; LookInPlace then looks for the port going away.
#pragma once

#include "Base.h"
#include "HotplugWatch.h"
#include "Machine.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <stop_token>

namespace kelvanto::hw {

class ClaimKeeper
{
public:
    ClaimKeeper(const Machine &machine, const HotplugWatch &watch);

    // Starts the keeper of a base whose device has just opened. When no
    // thread can be had, the claim is taken as failed.
    void Start(Base &base);
    // With the base's mutex held, when its claim is wanted or may be given
    // up: the keeper sees to it, started again if it ended with a kept claim.
    void Wake(Base &base);

    // With true, a claim is kept however long no call uses it, and its
    // keeper ends once the claim is held. Each keeper sees the change at its
    // next look; one that ended is started again by Wake.
    void KeepClaims(bool yes) { m_keepClaims = yes; }

    // With the base's mutex held: whether its claim is ours now, asking for
    // it when it is not. Only the call that asks waits, and not longer than
    // ClaimTiming::claimWait; while the port stays held elsewhere every call
    // returns at once. A refused claim leaves the base an empty bus (Route::None).
    bool Usable(Base &base, std::unique_lock<std::mutex> &lock);

    // The keeper's look every ClaimTiming::idleCheck, with the base's mutex
    // held; `now`: what the kernel lists at the base. Releases a claim no
    // call has used for ClaimTiming::idleRelease (by the clock), tries again
    // for a port held elsewhere while it is still being used, and follows the
    // port going away and coming back.
    void Look(Base &base, const std::optional<HotplugWatch::Listed> &now);
    // A base whose keeper ended with a kept claim: the look above, on the
    // caller's thread, once ClaimTiming::idleCheck has passed since the last.
    void LookInPlace(Base &base);

    // Closes the base's device, which releases its claim, and stops its
    // keeper without waiting for it. With the base's mutex held.
    void Close(Base &base);
    // Closes a gone port's file, which lets the kernel free the old port.
    static void CloseDead(Base &base, std::unique_lock<std::mutex> &lock);

private:
    // What a claim works on, taken from its base under the mutex and given
    // back under it: the keeper's claim touches nothing shared.
    struct Attempt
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

    void Run(std::stop_token stop, Base &base);
    Claim TryClaim(Attempt &attempt) const;
    void Lost(Base &base);
    bool Used(Base &base);
    void Failed(Base &base, std::unique_lock<std::mutex> &lock);

    const Machine &m_machine;
    const HotplugWatch &m_watch;
    std::atomic<bool> m_keepClaims{false};
};

} // namespace kelvanto::hw
