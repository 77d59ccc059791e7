// One base address in use: the port at a Data, Status and Command register
// triple, the route chosen for it at its first access, and the state of each
// part that works on it. Each part keeps to its own fields:
//   RouteChoice    the route and what the kernel listed at the first access;
//   HotplugWatch   `presence`: the port going away and coming back;
//   ClaimKeeper    a ppdev base's claim, under `mutex`, and its thread;
//   FastPath       `gate`: the accesses without the mutex;
//   PortRoutes     what the slow ppdev accesses last wrote.
#pragma once

#include "Devices.h"
#include "FastPath.h"
#include "IoGuard.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace kelvanto::hw {

// How a base's registers are reached:
//   Raw    ioperm for the base's three ports, then in/out at exactly the
//          address asked for (root or CAP_SYS_RAWIO, no lockdown);
//   Ppdev  the kernel's /dev/parportN of the port at that base (group lp);
//   None   neither reaches it: reads give FFh and writes go nowhere, as on
//          an empty bus.
enum class Route { Raw, Ppdev, None };

// Where a ppdev base's claim stands. The caller's thread moves Released to
// Wanted; the keeper thread does the rest. Busy: held by another program,
// tried again every ClaimTiming::idleCheck while in use. Gone: the kernel
// lists no port at the base (or its device is gone); its file is closed, and
// the keeper looks every ClaimTiming::idleCheck for one to come back.
enum class Claim { Released, Wanted, Claiming, Held, Busy, Failed, Closed, Gone };

// A port in use going away and coming back; for ppdev under the base's mutex.
struct Presence
{
    bool gone = false;                                // raw only: ppdev has Claim::Gone
    uint32_t losses = 0;                              // times it went away
    std::string goneFrom;                             // the device it had then, until that is said
    bool returning = false;                           // back, not said yet (ppdev: not claimed yet)
    std::chrono::steady_clock::time_point lastLook{}; // of the kernel's list
};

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
    // Raw I/O would have reached it, but one of its registers is another
    // device's, or the kernel's list cannot tell (IoGuard.h): route None.
    std::optional<Refusal> guarded;

    Presence presence;

    // ppdev only; the mutex guards everything below it but the gate, which
    // is atomic, and the keeper, which is stopped through its stop token.
    std::mutex mutex;
    std::condition_variable_any changed;
    std::unique_ptr<ParportDevice> file; // null between a release and the next claim, and while claiming
    std::unique_ptr<ParportDevice> dead; // a gone port's file, until the keeper closes it
    Claim claim = Claim::Released;
    int claimError = 0;     // Failed: why; Busy: kClaimUnbounded when no bound could be had
    bool busySaid = false;  // "in use by another program" said for this episode
    uint32_t callsSeen = 0; // the calls (FastGate::Calls) as the last idle check saw them
    std::chrono::steady_clock::time_point lastUse{};

    bool directionSet = false; // PPDATADIR issued at least once
    bool input = false;        // data lines switched to input (Command bit 5)
    uint8_t command = 0;       // last Command value written; the claim leaves 0Ch

    FastGate gate;

    // The keeper ended with the claim held (KeepClaims): none runs.
    bool keeperEnded = false;
    // Last, so that it is stopped and joined before the rest goes.
    std::jthread keeper;
};

} // namespace kelvanto::hw
