#include "Access.h"

#include "Commands.h"
#include "Reach.h"
#include "Text.h"
#include "Values.h"
#include "io.h"

#include <charconv>
#include <cstdio>
#include <iostream>

namespace kelvanto::check {

uint8_t Assignment::Apply(uint8_t current) const
{
    if (!pin)
        return value;
    return WithPin(*pin, current, toggle ? !PinHigh(*pin, current) : high);
}

namespace {

std::optional<Assignment> ParsePin(std::string_view pinAndLevel, bool pinAlone, std::string &complaint)
{
    Assignment assignment;
    const size_t colon = pinAndLevel.find(':');
    const std::string_view number = pinAndLevel.substr(0, colon);
    int n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || n < 1 || n > 25) {
        complaint = "no pin " + std::string(number) + ": the connector's pins are 1 to 25";
        return std::nullopt;
    }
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
    if (colon == std::string_view::npos && pinAlone) {
        assignment.toggle = true;
        return assignment;
    }
    const std::string_view level = colon == std::string_view::npos ? std::string_view() : pinAndLevel.substr(colon + 1);
    if (level != "high" && level != "low") {
        complaint = "pin " + std::to_string(n) + " needs a level: pin=" + std::to_string(n)
                    + ":high or pin=" + std::to_string(n) + ":low";
        return std::nullopt;
    }
    assignment.high = level == "high";
    return assignment;
}

} // namespace

std::optional<Assignment> ParseAssignment(std::string_view word, bool pinAlone, std::string &complaint)
{
    const size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals), value = word.substr(equals + 1);
    std::optional<Assignment> assignment;
    if (equals == std::string_view::npos) {
        complaint = "not an assignment: " + std::string(word) + " (data=VALUE, command=VALUE or pin=N:high|low)";
    } else if (name == "pin") {
        assignment = ParsePin(value, pinAlone, complaint);
    } else if (name == "data" || name == "command") {
        if (const auto byte = ParseByte(value)) {
            assignment.emplace();
            assignment->reg = name == "data" ? Register::Data : Register::Command;
            assignment->value = *byte;
        } else {
            complaint = "not a byte: " + std::string(value) + " (0x5A, 5Ah, 0b01011010 or 90; 0 to 255)";
        }
    } else if (name == "status") {
        complaint = "the Status register is the port's inputs: it cannot be set";
    } else {
        complaint = "no register " + std::string(name) + " (data, command or pin)";
    }
    if (assignment)
        assignment->text = word;
    return assignment;
}

std::optional<uint16_t> TakeAddress(std::vector<std::string_view> &words, std::string &complaint)
{
    if (words.empty() || words.front().find('=') != std::string_view::npos)
        return uint16_t(0x378);
    const auto address = ParseAddress(words.front());
    if (!address)
        complaint = "not a port address: " + std::string(words.front()) + " (hex, 1 to FFFF)";
    else
        words.erase(words.begin());
    return address;
}

std::optional<CommandLine> ReadCommandLine(const Invocation &invocation, int &status)
{
    std::string complaint;
    CommandLine line;
    line.words = Words(invocation, complaint);
    if (!complaint.empty()) {
        status = Usage("unknown option " + complaint);
        return std::nullopt;
    }
    const auto base = TakeAddress(line.words, complaint);
    if (!base) {
        status = Usage(complaint);
        return std::nullopt;
    }
    line.base = *base;
    return line;
}

uint8_t ReadRegister(uint16_t base, Register reg)
{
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
        break;
    }
    return registers.command;
}

std::string Reach(uint16_t base, const char *purpose, Registers &found)
{
    if (std::string why = NoDriverReason(); !why.empty())
        return why;
    for (Register reg : {Register::Data, Register::Status, Register::Command})
        Field(found, reg) = ReadRegister(base, reg);
    return Obstacle(base, purpose);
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
    constexpr int status = 2;
    if (json) {
        nlohmann::ordered_json document = JsonDocument(command);
        document["address"] = Hex(base);
        document["result"] = "cannot-use";
        document["reason"] = why;
        document["exit_status"] = status;
        PrintJson(document);
    } else {
        std::cerr << "kelvanto-check: " << why << "\n";
    }
    return status;
}

} // namespace kelvanto::check
