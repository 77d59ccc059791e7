#include "ClaimKeeper.h"

#include "ParportMap.h"
#include "PortAddress.h"
#include "PortWords.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <linux/ppdev.h>
#include <pthread.h>
#include <system_error>

namespace kelvanto::hw {

namespace {

constexpr uint8_t kKernelBits = 0x0F; // the Command bits ppdev keeps and reports

} // namespace

ClaimKeeper::ClaimKeeper(const Machine &machine, const HotplugWatch &watch)
    : m_machine(machine),
      m_watch(watch)
{
}

void ClaimKeeper::Start(Base &base)
{
    // The thread takes no signals: the program's handlers stay on its own
    // threads (the bounded claim unblocks the one it needs for itself).
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        base.keeper = std::jthread([this, &base](std::stop_token stop) { Run(stop, base); });
    } catch (const std::system_error &) {
        base.claim = Claim::Failed;
        base.claimError = EAGAIN;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ClaimKeeper::Wake(Base &base)
{
    base.changed.notify_all();
    if (base.keeperEnded) {
        base.keeperEnded = false;
        Start(base); // joins the one that ended
    }
}

void ClaimKeeper::Run(std::stop_token stop, Base &base)
{
    const auto wanted = [&] { return base.claim == Claim::Wanted; };
    std::unique_lock lock(base.mutex);
    while (!stop.stop_requested()) {
        if (base.claim == Claim::Held && m_keepClaims) {
            base.keeperEnded = true; // LookInPlace looks from now on
            base.presence.lastLook = m_machine.Now();
            return;
        }
        if (base.claim == Claim::Wanted) {
            base.claim = Claim::Claiming;
            Attempt attempt{std::move(base.file), base.device,  base.number, base.directionSet,
                            base.input,           base.command, base.first,  base.presence.returning};
            lock.unlock();
            const Claim result = TryClaim(attempt);
            lock.lock();
            base.file = std::move(attempt.file);
            if (stop.stop_requested()) {
                base.file.reset();
                base.claim = Claim::Closed;
                return;
            }
            if (result == Claim::Gone && !attempt.returning) {
                m_watch.WentAway(base);
                Lost(base);
            } else {
                base.claim = result; // back in the list, its device not open to us yet: looked at again
            }
            base.claimError = attempt.error;
            base.callsSeen = base.gate.Calls(); // the calls so far asked for this claim
            base.lastUse = m_machine.Now();
            if (result == Claim::Held)
                base.busySaid = false; // a new episode may come
            base.changed.notify_all();
            CloseDead(base, lock);
            if (result == Claim::Failed)
                return;
        } else if ((base.claim == Claim::Held || base.claim == Claim::Busy || base.claim == Claim::Gone)
                   && m_machine.timing.idleCheck.count() > 0) {
            if (!base.changed.wait_for(lock, stop, m_machine.timing.idleCheck, wanted) && !stop.stop_requested()) {
                // The calls go on meanwhile: the look reads procfs, which
                // may take a while on a loaded machine.
                lock.unlock();
                const auto now = m_watch.ListedAt(base.first, true);
                lock.lock();
                if (!stop.stop_requested())
                    Look(base, now);
                CloseDead(base, lock);
            }
        } else {
            base.changed.wait(lock, stop, wanted);
        }
    }
}

// On the keeper's thread, without the mutex: it works only on what the
// keeper took out of the base for it.
Claim ClaimKeeper::TryClaim(Attempt &attempt) const
{
    attempt.error = 0;
    // The port may have gone while its claim was let go.
    const auto now = m_watch.ListedAt(attempt.first, true);
    if (!now || now->number != attempt.number)
        return Claim::Gone;
    if (PortHeld(m_machine.root, attempt.number))
        return Claim::Busy;
    const bool reopened = !attempt.file;
    if (reopened && !(attempt.file = m_machine.opener.Open(attempt.device))) {
        attempt.error = errno;
        // A port that came back gets its device's group from udev a moment
        // after the kernel lists it.
        return attempt.returning ? Claim::Gone : Claim::Failed;
    }
    if (attempt.file->Claim(m_machine.timing.claimWait) != 0) {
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

// The port went away, with the mutex held: its file is dead. A port that
// comes back is probed afresh: its Data and Command are what the kernel
// leaves, and nothing written here before is put back.
void ClaimKeeper::Lost(Base &base)
{
    base.gate.Shut();
    base.dead = std::move(base.file);
    base.claim = Claim::Gone;
    base.busySaid = false;
    base.directionSet = false;
    base.input = false;
    base.command = 0;
    base.gate.KeepCommand(0);
}

// Whether calls used the base since the last look; with the mutex held.
bool ClaimKeeper::Used(Base &base)
{
    const auto now = m_machine.Now();
    if (const uint32_t calls = base.gate.Calls(); calls != base.callsSeen) {
        base.callsSeen = calls;
        base.lastUse = now;
    }
    return now - base.lastUse < m_machine.timing.idleRelease;
}

void ClaimKeeper::Look(Base &base, const std::optional<HotplugWatch::Listed> &now)
{
    if (base.claim == Claim::Held || base.claim == Claim::Busy || base.claim == Claim::Gone) {
        const HotplugWatch::Change change = m_watch.Follow(base, base.claim == Claim::Gone, now);
        if (change.wentAway)
            Lost(base);
        if (change.back) {
            // Claimed at once while the calls go on, so that they find it
            // back within one look.
            base.claim = Used(base) ? Claim::Wanted : Claim::Released;
            Wake(base);
            return;
        }
    }
    if (base.claim == Claim::Held && !m_keepClaims && !Used(base)) {
        // Closing releases the claim without an ioctl, so it goes through
        // even while another program's claim waits (holding ppdev's mutex).
        base.gate.Shut();
        base.file.reset();
        base.claim = Claim::Released;
    } else if (base.claim == Claim::Busy) {
        base.claim = Used(base) ? Claim::Wanted : Claim::Released;
    }
}

// Reading procfs takes a while, so it is done without the mutex, as the
// keeper does.
void ClaimKeeper::LookInPlace(Base &base)
{
    std::unique_lock lock(base.mutex);
    const auto now = m_machine.Now();
    if (!base.keeperEnded || m_machine.timing.idleCheck.count() <= 0
        || now - base.presence.lastLook < m_machine.timing.idleCheck)
        return;
    base.presence.lastLook = now;
    lock.unlock();
    const auto listed = m_watch.ListedAt(base.first, true);
    lock.lock();
    if (!base.keeperEnded)
        return; // a keeper runs again, and looks for itself
    Look(base, listed);
    CloseDead(base, lock);
}

bool ClaimKeeper::Usable(Base &base, std::unique_lock<std::mutex> &lock)
{
    const bool ask = base.claim == Claim::Released;
    if (ask) {
        base.claim = Claim::Wanted;
        base.lastUse = m_machine.Now();
        Wake(base);
    }
    // The keeper asks by itself for a port that came back: the first call
    // waits for that claim as for its own.
    if (ask || ((base.claim == Claim::Wanted || base.claim == Claim::Claiming) && !base.busySaid))
        base.changed.wait_for(lock, m_machine.timing.claimWait, [&] {
            return base.claim == Claim::Held || base.claim == Claim::Busy || base.claim == Claim::Failed
                   || base.claim == Claim::Gone;
        });
    switch (base.claim) {
    case Claim::Held:
        return true;
    case Claim::Failed:
        Failed(base, lock);
        return false;
    case Claim::Wanted:
    case Claim::Claiming:
    case Claim::Busy:
        if (!base.busySaid) {
            base.busySaid = true;
            // PortStateAt tells only that the port is taken as held, not why.
            const std::string at = AddressText(uint16_t(base.first));
            if (base.claimError == kClaimUnbounded)
                m_machine.Log(NoticeWords(Notice::Unbounded, at, base.device));
            else
                m_machine.Cause(NoticeWords(Notice::Held, at, base.device));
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
void ClaimKeeper::Failed(Base &base, std::unique_lock<std::mutex> &lock)
{
    const int error = base.claimError;
    std::string message = NoticeWords(Notice::ClaimRefused, base.device, std::strerror(error));
    // ppdev answers ENXIO when it cannot attach to the port: the port has
    // gone (its driver was unloaded), or a driver holds it exclusively. The
    // lp printer module does not: it shares the port and waits its turn.
    if (error == ENXIO)
        message += NoticeWords(Notice::GoneOrExclusive);
    m_machine.Cause(message);
    base.claim = Claim::Closed;
    lock.unlock();
    if (base.keeper.joinable())
        base.keeper.join(); // it ended with the failed claim
    base.file.reset();
    base.route = Route::None;
}

void ClaimKeeper::Close(Base &base)
{
    base.gate.Shut();
    base.keeper.request_stop();
    // A claim still under way keeps its file, and the keeper closes it.
    if (base.claim != Claim::Claiming) {
        base.file.reset();
        base.dead.reset();
        base.claim = Claim::Closed;
    }
    base.changed.notify_all();
}

// The kernel logs a warning with a stack trace then (see docs/hardware.md),
// which takes a while on a slow console: the calls go on meanwhile.
void ClaimKeeper::CloseDead(Base &base, std::unique_lock<std::mutex> &lock)
{
    if (!base.dead)
        return;
    auto dead = std::move(base.dead);
    lock.unlock();
    dead.reset();
    lock.lock();
}

} // namespace kelvanto::hw
