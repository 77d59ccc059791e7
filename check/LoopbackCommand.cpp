// The loopback command: the port's address and the plug from the command
// line (the CheckIt plug unless --map or --plug), the test, and its report.
#include "Commands.h"
#include "LoopbackReport.h"
#include "Reach.h"
#include "Signals.h"

#include <iostream>

namespace kelvanto::check {

int RunLoopback(const Invocation &invocation)
{
    std::string complaint;
    const auto arguments = SplitArguments(invocation, {"--plug"}, complaint, {"--map"});
    if (!arguments)
        return Usage(invocation, complaint);
    PlugChoice choice = PlugChoice::Usual;
    Plug given;
    for (const auto &[name, value] : arguments->options) {
        if (choice != PlugChoice::Usual)
            return Usage(invocation, "give one of --map and --plug, once");
        if (name == "--map") {
            choice = PlugChoice::Found;
            continue;
        }
        auto plug = ParsePlug(value);
        if (!plug)
            return Usage(invocation, "--plug: " + plug.complaint);
        given = std::move(*plug.value);
        if (const Plug *known = KnownPlugWith(given.wires))
            given.name = known->name;
        choice = PlugChoice::Given;
    }
    const std::vector<std::string_view> &words = arguments->words;
    if (words.size() > 1)
        return Usage(invocation, "loopback takes one address");
    uint16_t address = 0x378;
    if (words.size() == 1) {
        const auto parsed = ParsePortAddress(words[0]);
        if (!parsed)
            return Usage(invocation, parsed.complaint);
        address = *parsed;
    }

    // Caught rather than fatal, so that the test puts Data and Command back.
    const EndSignals signals;
    const LoopbackResult result = RunLoopback(address, choice, given, EndSignals::Caught());
    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("loopback");
        AddJson(result, document);
        PrintJson(document);
    } else {
        PrintPlain(result, std::cout);
    }
    if (result.outcome == Outcome::Interrupted) {
        Complain("interrupted; Data and Command put back");
        std::cout.flush();
        EndBySignal(result.signal);
    }
    return ExitStatus(result);
}

} // namespace kelvanto::check
