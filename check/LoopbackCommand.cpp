// The loopback command: the port's address from the command line, the test
// with the CheckIt plug, and its report.
#include "Commands.h"
#include "LoopbackReport.h"
#include "Reach.h"
#include "Signals.h"

#include <iostream>

namespace kelvanto::check {

int RunLoopback(const Invocation &invocation)
{
    std::string complaint;
    const auto arguments = SplitArguments(invocation, {}, complaint);
    if (!arguments)
        return Usage(invocation, complaint);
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
    const LoopbackResult result = RunLoopback(address, CheckItPlug(), EndSignals::Caught());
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
