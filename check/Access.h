// get, set and pulse: the port's three registers read once, written by
// value or by pin, or pulsed. Only the three functions of libio.so reach
// the port; nothing is written before the port is known to be usable.
#pragma once

#include "Commands.h"
#include "Pins.h"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanto::check {

struct Registers
{
    uint8_t data = 0;
    uint8_t status = 0;
    uint8_t command = 0;
};

// One write asked for on the command line: a whole register (`data=0x5A`,
// `command=5`), or one output pin (`pin=1:high`), which changes only that
// pin's bit and honours the port's inversion.
struct Assignment
{
    std::string text; // as typed
    Register reg = Register::Data;
    const Pin *pin = nullptr; // a pin assignment
    bool toggle = false;      // `pin=N` with no level: the opposite of its level now
    bool high = false;
    uint8_t value = 0; // a register assignment

    // The register's value after this assignment, from `current`.
    uint8_t Apply(uint8_t current) const;
};

// `word` as an assignment; `pinAlone` allows `pin=N` with no level. On
// failure, `complaint` says what is wrong: a status pin is an input, a
// ground pin is ground, and so on.
std::optional<Assignment> ParseAssignment(std::string_view word, bool pinAlone, std::string &complaint);

// A command line of get, set or pulse: the address (the first word when it
// holds no "="; 378h when there is none), then the command's words, and the
// options in `valued` with their values. nullopt once it was found wrong and
// said so; `status` is then 64.
struct CommandLine
{
    uint16_t base = 0x378;
    std::vector<std::string_view> words;
    std::vector<std::pair<std::string_view, std::string_view>> options;
};
std::optional<CommandLine> ReadCommandLine(const Invocation &invocation, int &status,
                                           std::initializer_list<std::string_view> valued = {});

// Reads the three registers of the port at `base`, and returns why it cannot
// be used (`purpose`: "read", "written", ...), or empty when it can. The
// port stays claimed until the program ends. No register but the base is
// read before the library was asked whether the base is a port's.
std::string Reach(uint16_t base, const char *purpose, Registers &found);

// Whether the port at `base` was lost since Reach: gone (even if back), or
// taken by another program. Words to say so, or empty.
std::string Lost(uint16_t base, const char *during);

uint8_t ReadRegister(uint16_t base, Register reg);
void WriteRegister(uint16_t base, Register reg, uint8_t value);
uint8_t &Field(Registers &registers, Register reg);

// "Data 5Ah, Status 7Fh, Command 0Bh", and the same as a JSON object.
std::string RegisterWords(const Registers &registers);
nlohmann::ordered_json RegisterJson(const Registers &registers);

// The document or the message of a port that cannot be used; returns 2.
int Unreachable(std::string_view command, bool json, uint16_t base, const std::string &why);

// Says why `command` did nothing at `base`: on standard error, or with --json
// as a document with `result`, the reason and `status`; returns `status`.
int Refusal(std::string_view command, bool json, uint16_t base, const char *result, const std::string &why, int status);

} // namespace kelvanto::check
