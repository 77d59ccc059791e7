/*
 * Turns the words of a command line into register assignments and carries out the port access
 * behind them. ReadCommandLine splits off the base address, and ParseAssignment turns a word such
 * as data=VALUE or pin=N:high into an Assignment, whose Apply gives the byte to write. Reach must
 * come before Lost: it stores the port's loss count in a variable shared by the whole process, and
 * Lost compares the present count with it. Both answer with a reason in words, where an empty
 * string means nothing is in the way, and Refusal reports such a reason as text or JSON.
 */
#include "Access.h"

#include "Commands.h"
#include "PortAddress.h"
#include "PortKnowledge.h"
#include "PortWords.h"
#include "Reach.h"
#include "Values.h"
#include "io.h"

#include <cstdio>
#include <iostream>

namespace kelvanto::check {

uint8_t Assignment::Apply(uint8_t current) const
{
    // Without a pin the whole byte is replaced and current plays no part.
    if (!pin)
        return value;
    // A toggle takes its level from current, so the caller has to pass the register's present
    // value, or the pin may keep its level.
    return WithPin(*pin, current, toggle ? !PinHigh(*pin, current) : high);
}

namespace {

std::optional<Assignment> ParsePin(std::string_view pinAndLevel, bool pinAlone, std::string &complaint)
{
    // A null pin after the lookup is treated as ground; the complaint is filled in on each path
    // that returns nothing.
    Assignment assignment;
    const size_t colon = pinAndLevel.find(':');
    const auto number = ParsePinNumber(pinAndLevel.substr(0, colon));
    if (!number) {
        complaint = number.complaint;
        return std::nullopt;
    }
    const int n = *number;
    assignment.pin = FindPin(n);
    if (!assignment.pin) {
        complaint = "pin " + std::to_string(n) + " is ground: it cannot be set";
        return std::nullopt;
    }
    const Pin &pin = *assignment.pin;
    if (pin.reg == Register::Status) {
        complaint = "pin " + std::to_string(n) + " is " + pin.signal + ", an input (Status bit "
                    + std::to_string(pin.bit) + "): it cannot be set";
        return std::nullopt;
    }
    assignment.reg = pin.reg;
    // With pinAlone, pin=2 means toggle. The colon decides it: pin=2: still goes on to the level
    // check.
    if (colon == std::string_view::npos && pinAlone) {
        assignment.toggle = true;
        return assignment;
    }
    // A missing colon hands ParseLevel an empty text, just as pin=2: does.
    const auto level = ParseLevel(colon == std::string_view::npos ? std::string_view() : pinAndLevel.substr(colon + 1));
    if (!level) {
        complaint = "pin " + std::to_string(n) + " needs a level: pin=" + std::to_string(n)
                    + ":high or pin=" + std::to_string(n) + ":low";
        return std::nullopt;
    }
    assignment.high = *level;
    return assignment;
}

} // namespace

std::optional<Assignment> ParseAssignment(std::string_view word, bool pinAlone, std::string &complaint)
{
    const size_t equals = word.find('=');
    // The first equals sign divides the word: pin=2:high gives pin and 2:high. Without one, npos +
    // 1 wraps to 0, so substr stays in range and value is the whole word, which the first branch
    // below leaves unused.
    const std::string_view name = word.substr(0, equals), value = word.substr(equals + 1);
    std::optional<Assignment> assignment;
    if (equals == std::string_view::npos) {
        complaint = "not an assignment: " + std::string(word) + " (data=VALUE, command=VALUE or pin=N:high|low)";
    } else if (EqualNoCase(name, "pin")) {
        assignment = ParsePin(value, pinAlone, complaint);
    } else if (EqualNoCase(name, "data") || EqualNoCase(name, "command")) {
        if (const auto byte = ParseByte(value)) {
            assignment.emplace();
            assignment->reg = EqualNoCase(name, "data") ? Register::Data : Register::Command;
            assignment->value = *byte;
        } else {
            complaint = byte.complaint;
        }
    } else if (EqualNoCase(name, "status")) {
        complaint = "the Status register is the port's inputs: it cannot be set";
    } else {
        complaint = "no register " + std::string(name) + " (data, command or pin)";
    }
    if (assignment)
        assignment->text = word;
    return assignment;
}

// On failure the usage message's exit status is left in status and nothing is returned; on success
// status is untouched.
std::optional<CommandLine> ReadCommandLine(const Invocation &invocation, int &status,
                                           std::initializer_list<std::string_view> valued)
{
    std::string complaint;
    auto arguments = SplitArguments(invocation, valued, complaint);
    if (!arguments) {
        status = Usage(invocation, complaint);
        return std::nullopt;
    }
    CommandLine line;
    line.words = std::move(arguments->words);
    line.options = std::move(arguments->options);
    // Only a first word without an equals sign is taken as the address. With data=VALUE in first
    // place, line.base keeps its default and all words remain.
    if (!line.words.empty() && line.words.front().find('=') == std::string_view::npos) {
        const auto base = ParsePortAddress(line.words.front());
        if (!base) {
            status = Usage(invocation, base.complaint);
            return std::nullopt;
        }
        line.base = *base;
        line.words.erase(line.words.begin());
    }
    return line;
}

uint8_t ReadRegister(uint16_t base, Register reg)
{
    // The enumerator's value is the register's offset: 378h with offset 1 gives port 379h.
    // Reordering Register would redirect every access.
    return PortIn(uint16_t(base + int(reg)));
}

void WriteRegister(uint16_t base, Register reg, uint8_t value)
{
    PortOut(uint16_t(base + int(reg)), value);
}

uint8_t &Field(Registers &registers, Register reg)
{
    switch (reg) {
    case Register::Data:
        return registers.data;
    case Register::Status:
        return registers.status;
    case Register::Command:
        // Command leaves the switch for the return below, so that each path yields a reference.
        break;
    }
    return registers.command;
}

namespace {

// How often the library had seen the port go away when Reach found it.
uint32_t lossesAtReach = 0;

} // namespace

std::string Reach(uint16_t base, const char *purpose, Registers &found)
{
    if (std::string why = NoDriverReason(); !why.empty())
        return why;
    // Base + 1 and + 2 of an address that is not a port's base are another
    // port's registers, or no port's: not even read.
    if (std::string why = Misplaced(base); !why.empty())
        return why;
    // Comes after both refusals above, which return with found untouched.
    KeepPort();
    found.data = ReadRegister(base, Register::Data);
    if (std::string why = Obstacle(base, purpose); !why.empty())
        return why;
    found.status = ReadRegister(base, Register::Status);
    found.command = ReadRegister(base, Register::Command);
    if (const auto state = StateAt(base))
        lossesAtReach = state->losses;
    // Asked again, as the port may have become unusable during the reads since the first check.
    return Obstacle(base, purpose);
}

std::string Lost(uint16_t base, const char *during)
{
    const auto state = StateAt(base);
    if (!state)
        return {};
    const std::string at = AddressText(base);
    // The count catches a port that went away and came back: with 2 losses at Reach and 3 now, the
    // write is reported lost even if the state looks normal again.
    if (state->state == PortStateGone || state->losses != lossesAtReach)
        return "The port at " + at + " went away " + during
               + " (its card pulled, or its driver unbound or unloaded): what was written is lost.";
    if (state->state == PortStateHeld)
        return "The port at " + at + " was taken by another program " + during + ": " + HolderWords(state->holder).en
               + ". What was written after that went nowhere.";
    return {};
}

std::string RegisterWords(const Registers &registers)
{
    return "Data " + Hex(registers.data, 2) + "h, Status " + Hex(registers.status, 2) + "h, Command "
           + Hex(registers.command, 2) + "h";
}

nlohmann::ordered_json RegisterJson(const Registers &registers)
{
    return {
        {"data", Hex(registers.data, 2)}, {"status", Hex(registers.status, 2)}, {"command", Hex(registers.command, 2)}};
}

int Unreachable(std::string_view command, bool json, uint16_t base, const std::string &why)
{
    return Refusal(command, json, base, "cannot-use", why, 2);
}

int Refusal(std::string_view command, bool json, uint16_t base, const char *result, const std::string &why, int status)
{
    if (json) {
        nlohmann::ordered_json document = JsonDocument(command);
        document["address"] = Hex(base);
        document["result"] = result;
        document["reason"] = why;
        document["exit_status"] = status;
        PrintJson(document);
    } else {
        Complain(why);
    }
    // Handed back so that a command can return the refusal directly as its exit status.
    return status;
}

} // namespace kelvanto::check
