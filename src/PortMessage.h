// What the window tells about this computer's ports, from what the port
// library knows (PortKnowledge.h): the box at Start for an address with no
// port that this user reaches, and the tooltip that lists the ports. A
// library without the optional exports knows nothing, and nothing is told.
#pragma once

#include <QString>

#include <cstdint>

// The box for Start at `address`, in Hungarian and then in English; empty
// when there is nothing to tell (a port that this user reaches, or a library
// that cannot say).
QString PortProblemMessage(uint16_t address);

// The ports this computer has, in one language, for the tooltip of the port
// address; empty when the library does not list them.
QString PortListTip(bool english);
