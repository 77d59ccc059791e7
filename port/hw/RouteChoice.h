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

#include <memory>

namespace kelvanto::hw {

class RouteChoice
{
public:
    RouteChoice(const Machine &machine, ClaimKeeper &keeper, FastPath &fast);

    // The base of the first access to `port`, which no base covers yet: the
    // parport the kernel lists at port, port-1 or port-2; failing that the
    // port itself (the window always reads Data first after Start). A ppdev
    // base has its keeper started and its gate published. After release
    // (`released`) nothing is opened or granted again.
    std::unique_ptr<Base> Choose(uint16_t port, bool released);

private:
    // Raw I/O is asked for here alone: whatever must hold of an address
    // before this process takes it for in/out goes in front of the grant.
    bool Raw(const Base &base);
    std::unique_ptr<ParportDevice> Open(const std::string &path, int &error);

    const Machine &m_machine;
    ClaimKeeper &m_keeper;
    FastPath &m_fast;
};

} // namespace kelvanto::hw
