// get and set: the registers and the 17 signal pins read once; assignments
// written in order, each read back.
#include "Access.h"
#include "Commands.h"
#include "PortAddress.h"

#include <cstdio>
#include <iostream>

namespace kelvanto::check {

namespace {

const char *Level(bool high)
{
    return high ? "high" : "low";
}

// Takes a copy because Field wants a Registers it may change.
void PrintPins(Registers registers)
{
    std::cout << "pin  signal     level  register bit\n";
    for (const Pin &pin : SignalPins) {
        const uint8_t value = Field(registers, pin.reg);
        char line[96];
        // The shift binds tighter than the &: with Data 5Ah and bit 3, 5Ah >> 3 is 0Bh, and & 1
        // gives 1. The bit is shown raw, while the level allows for the inversion, so on an
        // inverted pin the two disagree. snprintf cuts a line that would outgrow the buffer.
        std::snprintf(line, sizeof line, "%3d  %-10s %-6s %s bit %d = %d%s\n", pin.number, pin.signal,
                      Level(PinHigh(pin, value)), RegisterName(pin.reg), pin.bit, value >> pin.bit & 1,
                      pin.inverted ? ", inverted" : "");
        std::cout << line;
    }
}

// The same facts as PrintPins, in the same order; bit_value is the raw register bit and level is
// what the connector shows.
nlohmann::ordered_json PinsJson(Registers registers)
{
    nlohmann::ordered_json pins = nlohmann::ordered_json::array();
    for (const Pin &pin : SignalPins) {
        const uint8_t value = Field(registers, pin.reg);
        pins.push_back({{"pin", pin.number},
                        {"signal", pin.signal},
                        {"level", Level(PinHigh(pin, value))},
                        {"register", RegisterName(pin.reg)},
                        {"bit", pin.bit},
                        {"bit_value", value >> pin.bit & 1},
                        {"inverted", pin.inverted}});
    }
    return pins;
}

} // namespace

int RunGet(const Invocation &invocation)
{
    int status = 0;
    const auto line = ReadCommandLine(invocation, status);
    if (!line)
        return status;
    // The address is no longer among the words, so whatever is left is one word too many.
    if (!line->words.empty())
        return Usage(invocation, "get takes one address");
    Registers registers;
    // Reach does the only read. Both forms of output below come from that one snapshot, so the
    // pins and the registers agree.
    if (const std::string why = Reach(line->base, "read", registers); !why.empty())
        return Unreachable("get", invocation.json, line->base, why);
    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("get");
        document["address"] = Hex(line->base);
        document["result"] = "ok";
        document["registers"] = RegisterJson(registers);
        document["pins"] = PinsJson(registers);
        document["exit_status"] = 0;
        PrintJson(document);
    } else {
        std::cout << "Port " << Hex(line->base) << "h: " << RegisterWords(registers) << "\n";
        PrintPins(registers);
    }
    return 0;
}

int RunSet(const Invocation &invocation)
{
    int status = 0;
    const auto line = ReadCommandLine(invocation, status);
    if (!line)
        return status;
    if (line->words.empty())
        return Usage(invocation, "set needs at least one assignment: data=VALUE, command=VALUE or pin=N:high|low");
    // Every assignment is checked before the first is written: a typing
    // error at the end leaves the port as it was.
    std::vector<Assignment> assignments;
    for (std::string_view word : line->words) {
        std::string complaint;
        // false: set needs a level, so pin=N alone is refused here.
        const auto assignment = ParseAssignment(word, false, complaint);
        if (!assignment)
            return Usage(invocation, complaint);
        assignments.push_back(*assignment);
    }

    const uint16_t base = line->base;
    Registers found;
    if (const std::string why = Reach(base, "written", found); !why.empty())
        return Unreachable("set", invocation.json, base, why);
    // Follows the registers as they are written, so that each assignment builds on the ones before
    // it without reading the port again. With data=0x5A and then pin=2:high, the second one starts
    // from 5Ah, sets bit 0 and writes 5Bh.
    Registers now = found;
    bool wroteData = false;
    std::vector<uint8_t> written; // by each assignment
    nlohmann::ordered_json writes = nlohmann::ordered_json::array();
    for (const Assignment &assignment : assignments) {
        // A reference into now: storing the new value here is what the next assignment to this
        // register starts from.
        uint8_t &value = Field(now, assignment.reg);
        value = assignment.Apply(value);
        WriteRegister(base, assignment.reg, value);
        written.push_back(value);
        wroteData |= assignment.reg == Register::Data;
        nlohmann::ordered_json write{
            {"assignment", assignment.text}, {"register", RegisterName(assignment.reg)}, {"value", Hex(value, 2)}};
        if (assignment.pin)
            write["level"] = Level(PinHigh(*assignment.pin, value));
        writes.push_back(write);
    }
    Registers back;
    // One read after the last write, not one per assignment; of two assignments to a register only
    // the later can show here.
    for (Register reg : {Register::Data, Register::Status, Register::Command})
        Field(back, reg) = ReadRegister(base, reg);
    // Asked after the read-back, so that a loss during those reads is noticed too. Asked before
    // them, it could let values from a lost port pass as read back.
    const std::string lost = Lost(base, "during the writes");
    const int exitStatus = lost.empty() ? 0 : 2;

    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("set");
        document["address"] = Hex(base);
        document["result"] = lost.empty() ? "ok" : "port-lost";
        if (!lost.empty())
            document["reason"] = lost;
        document["found"] = RegisterJson(found);
        document["wrote"] = writes;
        document["read_back"] = RegisterJson(back);
        document["exit_status"] = exitStatus;
        PrintJson(document);
        return exitStatus;
    }
    std::cout << "Port " << Hex(base) << "h: found " << RegisterWords(found) << "\n";
    for (size_t i = 0; i < assignments.size(); ++i) {
        const Assignment &assignment = assignments[i];
        std::cout << assignment.text << ": wrote " << RegisterName(assignment.reg) << " " << Hex(written[i], 2) << "h";
        if (assignment.pin)
            std::cout << " (pin " << assignment.pin->number << ", " << assignment.pin->signal << ", "
                      << Level(PinHigh(*assignment.pin, written[i])) << ")";
        std::cout << "\n";
    }
    // The writes are listed but the read-back is not, since the port was lost by then. The flush
    // puts the buffered lines ahead of the complaint when both streams go to one terminal.
    if (!lost.empty()) {
        std::cout.flush();
        Complain(lost);
        return exitStatus;
    }
    std::cout << "Read back: " << RegisterWords(back) << "\n";
    // Compared with the last value written to Data, and only when Data was written at all. A
    // difference is told in words; the exit status stays 0.
    if (wroteData && back.data != now.data)
        std::cout << "Data reads back " << Hex(back.data, 2) << "h, not the " << Hex(now.data, 2)
                  << "h written: the data lines may be switched to input (Command bit 5), or the latch is faulty.\n";
    return 0;
}

} // namespace kelvanto::check
