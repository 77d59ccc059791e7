#include "Reach.h"

#include "PortKnowledge.h"
#include "PortWords.h"
#include "Text.h"
#include "io.h"

#include <algorithm>
#include <iterator>

namespace kelvanto::check {

std::string DriverWords()
{
    const auto problem = AskDriverProblem();
    return DriverProblemWords(problem ? problem->code : uint8_t(DriverProblemUnknown),
                              problem ? problem->group : std::string());
}

std::string Obstacle(uint16_t base)
{
    const auto state = StateAt(base);
    if (!state)
        return {};
    const std::string at = Hex(base) + "h";
    switch (state->state) {
    case PortStateNoPort:
        return "There is no port at " + at + ": the kernel lists none there, and this user has no raw port access.";
    case PortStateHeld:
        return "The port at " + at + " is held by " + HolderWords(state->holder)
               + ": it cannot be used until that lets go of it.";
    case PortStateNoAccess: {
        PortInfo port{};
        port.access = state->access;
        port.error = state->error;
        std::copy(std::begin(state->device), std::end(state->device), port.device);
        std::copy(std::begin(state->group), std::end(state->group), port.group);
        return "The port at " + at + " cannot be used by this user. " + AccessWords(port);
    }
    }
    return {};
}

} // namespace kelvanto::check
