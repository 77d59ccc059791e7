// What kelvanto-check says of itself: the usage lines, the help of the whole
// program and of each command, and its name.
#pragma once

#include <string>
#include <string_view>

namespace kelvanto::check {

// Set once by main(): the name the program prints, and whether it works on
// the simulated ports (kelvanto-check-sim, which has a reset command more).
void SetProgramName(const char *name, bool simulated);

// Whether `command` is one that has a help of its own.
bool IsCommand(std::string_view command);

// The help of one command, or of the whole program when `command` is empty.
std::string HelpText(std::string_view command = {});

} // namespace kelvanto::check
