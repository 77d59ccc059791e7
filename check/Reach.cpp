#include "Reach.h"

#include "PortKnowledge.h"
#include "PortWords.h"
#include "io.h"

namespace kelvanto::check {

std::string NoDriverReason()
{
    if (IsDriverInstalled())
        return {};
    const auto problem = AskDriverProblem();
    return DriverProblemWords(problem ? problem->code : uint8_t(DriverProblemUnknown),
                              problem ? problem->group : std::string())
        .en;
}

std::string Obstacle(uint16_t base, const char *purpose)
{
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

} // namespace kelvanto::check
