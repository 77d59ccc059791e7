/*
 * Turns a port's name or number into an address, and what the port library knows of that address
 * into a sentence for the user. In the three functions that return reasons, an empty string means
 * nothing was found in the way. Obstacle asks Misplaced first, so an address inside another port
 * is answered with that port's base before its own state counts.
 */
#include "Reach.h"

#include "PortAddress.h"
#include "PortKnowledge.h"
#include "PortWords.h"
#include "io.h"

namespace kelvanto::check {

namespace {

// Misplaced lets through offsets 1 and 2 only, so whatever is not 1 is Command.
const char *RegisterAt(unsigned offset)
{
    return offset == 1 ? "Status" : "Command";
}

std::string MisplacedWords(uint16_t address, uint16_t base)
{
    return AddressText(address) + " is the " + RegisterAt(unsigned(address - base)) + " register of the port at "
           + AddressText(base) + ": give the port's base, " + Hex(base) + ".";
}

} // namespace

Parsed<uint16_t> ParsePortAddress(std::string_view text)
{
    if (const auto ports = ListPorts()) {
        for (const PortInfo &port : *ports) {
            // An empty device name is skipped, or an empty word would match it.
            if (text != port.name && (port.device[0] == '\0' || text != port.device))
                continue;
            if (port.base == 0)
                return {std::nullopt,
                        std::string(text) + " has no registers to reach (a USB printer cable prints data only)"};
            return {port.base, {}};
        }
    }
    // Also reached when the ports cannot be listed; a mistyped name gets this parser's complaint.
    return ParseAddressNumber(text);
}

std::string NoDriverReason()
{
    if (IsDriverInstalled())
        return {};
    const auto problem = AskDriverProblem();
    return DriverProblemWords(problem ? problem->code : uint8_t(DriverProblemUnknown),
                              problem ? problem->group : std::string())
        .en;
}

std::string Misplaced(uint16_t address)
{
    // With a base of 378h, 37Ah gives 2 and matches, 37Bh gives 3 and does not. The greater-than
    // test must stay: a lower address gives a negative difference, which would pass as at most 2.
    if (const auto ports = ListPorts())
        for (const PortInfo &port : *ports)
            if (port.kind == PortKindParport && port.base != 0 && address > port.base && address - port.base <= 2)
                return MisplacedWords(address, port.base);
    if (const auto state = StateAt(address);
        state && state->base != 0 && state->base != address && address > state->base && address - state->base <= 2)
        return MisplacedWords(address, state->base);
    return {};
}

std::string Obstacle(uint16_t base, const char *purpose)
{
    if (std::string misplaced = Misplaced(base); !misplaced.empty())
        return misplaced;
    const auto state = StateAt(base);
    // An address the kernel does not list, but raw I/O reaches, is used:
    // something may answer there.
    if (!state || state->state == PortStateNotListed)
        return {};
    std::string words = WordsForState(base, *state).what.en;
    if (state->state == PortStateHeld)
        words += std::string(" It cannot be ") + purpose + " until that program lets go of it.";
    if (state->state == PortStateGone)
        words += std::string(" It cannot be ") + purpose + " until the kernel lists a port there again.";
    return words;
}

void KeepPort()
{
    KeepClaimsHere();
}

} // namespace kelvanto::check
