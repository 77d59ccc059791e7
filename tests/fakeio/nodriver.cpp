// A port library that reaches no port, for running the real program into its
// start-up message: only the three functions of io.h, as a third-party
// library would have them, or (KELVANTO_NODRIVER_GROUP) also DriverProblem,
// saying that this user is not in group lp.
#include "io.h"

#include <cstdio>

extern "C" {

uint8_t IsDriverInstalled(void)
{
    return 0;
}

uint8_t PortIn(uint16_t)
{
    return 0xFF;
}

void PortOut(uint16_t, uint8_t) {}

#ifdef KELVANTO_NODRIVER_GROUP
uint8_t DriverProblem(char *group, uint32_t size)
{
    std::snprintf(group, size, "lp");
    return DriverProblemNotInGroup;
}
#endif
}
