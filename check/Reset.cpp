// reset, in kelvanto-check-sim alone: every simulated port back as a machine
// starts it (Data 00h, Command 0Ch), for the programs that share them.
#include "Access.h"
#include "Commands.h"
#include "PortAddress.h"
#include "PortKnowledge.h"

#include <iostream>

namespace kelvanto::check {

int RunReset(const Invocation &invocation)
{
    std::string complaint;
    const auto arguments = SplitArguments(invocation, {}, complaint);
    if (!arguments)
        return Usage(invocation, complaint);
    // A stray word or option ends the command here, before the first write, so a mistyped call
    // changes no port.
    if (!arguments->words.empty() || !arguments->options.empty())
        return Usage(invocation, "reset takes no address: it puts back every simulated port");
    // Filled for JSON output only: plain text goes out port by port, JSON as one document after
    // the loop.
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const PortInfo &port : ListPorts().value_or(std::vector<PortInfo>{})) {
        WriteRegister(port.base, Register::Data, 0x00);
        WriteRegister(port.base, Register::Command, 0x0C);
        // Read again after both writes, so that the report shows what the registers return rather
        // than the values written; Status is only read, as reset writes Data and Command alone.
        Registers back;
        for (Register reg : {Register::Data, Register::Status, Register::Command})
            Field(back, reg) = ReadRegister(port.base, reg);
        if (invocation.json)
            ports.push_back({{"address", Hex(port.base)}, {"registers", RegisterJson(back)}});
        else
            std::cout << "Port " << Hex(port.base) << "h: " << RegisterWords(back) << "\n";
    }
    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("reset");
        document["result"] = "ok";
        document["ports"] = ports;
        document["exit_status"] = 0;
        PrintJson(document);
    }
    return 0;
}

} // namespace kelvanto::check
