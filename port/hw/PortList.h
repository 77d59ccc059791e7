// This computer's ports, as the kernel lists them (parports by N, then USB
// printer cables), each with whether this user reaches it: the list behind
// PortList of shared/io.h. Opens the devices to see, claims nothing, touches
// no port.
#pragma once

#include "Machine.h"
#include "io.h"

#include <vector>

namespace kelvanto::hw {

class PortLister
{
public:
    explicit PortLister(const Machine &machine);

    // `raw`: this process has raw I/O, which reaches every port with an
    // address.
    std::vector<PortInfo> List(bool raw) const;

private:
    const Machine &m_machine;
};

} // namespace kelvanto::hw
