// The ports command: every port the port library lists, one line each, with
// whether this user can use it and, if not, why and what to do.
#pragma once

#include "PciCards.h"
#include "io.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvanto::check {

struct PortsReport
{
    bool listed = false; // the library has PortList
    std::vector<PortInfo> ports;
    int usable = 0;
    bool driver = false; // IsDriverInstalled
    std::string problem; // why no port is usable, when none is
    // The PCI devices, for the cards behind the ports and the parallel-port
    // cards no driver serves; none for the simulated ports.
    std::vector<PciCard> cards;
    bool names = false; // pci.ids was there to name them
};

PortsReport ListAll();

// 0 when at least one port is usable by this user, 1 when none.
int ExitStatus(const PortsReport &report);
void PrintPlain(const PortsReport &report, std::ostream &out);
// The report's fields, added to a JSON document.
void AddJson(const PortsReport &report, nlohmann::ordered_json &document);

} // namespace kelvanto::check
