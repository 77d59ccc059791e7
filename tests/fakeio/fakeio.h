// A port library for tests: records every call in order and answers reads
// from a small register model that a test may script.
#pragma once

#include "io.h"

#include <cstdint>
#include <functional>
#include <vector>

struct PortCall
{
    enum Kind { Driver, In, Out, Problem };
    Kind kind;
    uint16_t port = 0;
    uint8_t value = 0; // byte read or written; the answer of Driver and Problem

    bool operator==(const PortCall &o) const { return kind == o.kind && port == o.port && value == o.value; }
};

namespace FakePort {

// Empty log, driver present, every register 00h, no hooks.
void Reset();
void SetDriver(bool present);
// What the optional DriverProblem export answers (code and group name).
void SetProblem(uint8_t problem, const char *group = "");
// The byte that reads of `port` return from now on (writes change it too).
void SetValue(uint16_t port, uint8_t value);
// Replaces the register model for reads: the hook's byte is returned (and logged).
void SetReader(std::function<uint8_t(uint16_t port)> reader);
// Called after every logged PortIn/PortOut, e.g. to queue a user's action.
void SetAfterCall(std::function<void(const PortCall &)> hook);
// What the optional PortList and PortStateAt answer, in the build of the
// fake that exports them (io_fake_ports; io_fake has only the three
// functions and DriverProblem, as a third party's library might). A state
// holds for the three registers of its base; other addresses are unknown.
void SetPorts(std::vector<PortInfo> ports);
void SetState(uint16_t base, const PortState &state);
const std::vector<PortCall> &Calls();
void ClearCalls();

// How many calls of the kind, at the port (any port when port < 0).
int Count(PortCall::Kind kind, int port = -1);

} // namespace FakePort
