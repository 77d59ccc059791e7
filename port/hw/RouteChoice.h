// Choosing how a base address is reached, once, at its first access: raw
// I/O where this process may have it, else the ppdev device of the port the
// kernel lists at that base, else none (see Route in Base.h). A port that
// goes away later keeps its route (HotplugWatch.h).
#pragma once

#include "Base.h"
#include "ClaimKeeper.h"
#include "FastPath.h"
#include "Machine.h"
#include "ParportMap.h"

#include <functional>
#include <memory>

namespace kelvanto::hw {

class RouteChoice
{
public:
    // `rawAllowed`: whether this process has raw I/O at all; asked only
    // for a base the guard refuses (IoGuard.h), which is never granted.
    RouteChoice(const Machine &machine, ClaimKeeper &keeper, FastPath &fast, std::function<bool()> rawAllowed);

    // The base of the first access to `port`, which no base covers yet: the
    // parport the kernel lists at port, port-1 or port-2; failing that the
    // port itself (the window always reads Data first after Start). A ppdev
    // base has its keeper started and its gate published. After release
    // (`released`) nothing is opened or granted again.
    std::unique_ptr<Base> Choose(uint16_t port, bool released);

private:
    // Raw I/O is asked for here alone: whatever must hold of an address
    // before this process takes it for in/out goes in front of the grant.
    // A base whose registers are another device's is refused here, before
    // any grant (`guarded`); `parport`: the kernel lists a port at it.
    bool Raw(Base &base, bool parport);
    std::unique_ptr<ParportDevice> Open(const std::string &path, int &error);

    const Machine &m_machine;
    ClaimKeeper &m_keeper;
    FastPath &m_fast;
    std::function<bool()> m_rawAllowed;
};

} // namespace kelvanto::hw
