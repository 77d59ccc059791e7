/*
 * Simulates a port from file-wide variables: the FakePort functions script them and read the log,
 * and the extern "C" functions answer from them. The state outlives a single test, so call Reset
 * wherever a clean start matters. PortIn and PortOut log through Log, which also runs the hook;
 * IsDriverInstalled and DriverProblem append to the log directly. Nothing is locked, so calls must
 * not overlap between threads.
 */
#include "fakeio.h"

#include "IoRecords.h"
#include "io.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace {

std::vector<PortCall> calls;
std::array<uint8_t, 65536> registers{};
bool driver = true;
uint8_t problem = 0;
std::string problemGroup;
std::function<uint8_t(uint16_t)> reader;
std::function<void(const PortCall &)> afterCall;
std::vector<PortInfo> ports;
std::map<uint16_t, PortState> states;

void Log(const PortCall &call)
{
    // Recorded before the hook runs, so the hook finds this call already in Calls().
    calls.push_back(call);
    if (afterCall)
        afterCall(call);
}

} // namespace

namespace FakePort {

void Reset()
{
    calls.clear();
    registers.fill(0);
    driver = true;
    problem = 0;
    problemGroup.clear();
    reader = nullptr;
    afterCall = nullptr;
    ports.clear();
    states.clear();
}

void SetDriver(bool present)
{
    driver = present;
}
void SetProblem(uint8_t code, const char *group)
{
    problem = code;
    problemGroup = group;
}
void SetPorts(std::vector<PortInfo> list)
{
    ports = std::move(list);
}
void SetState(uint16_t base, const PortState &state)
{
    states[base] = state;
}
void SetValue(uint16_t port, uint8_t value)
{
    registers[port] = value;
}
void SetReader(std::function<uint8_t(uint16_t)> r)
{
    reader = std::move(r);
}
void SetAfterCall(std::function<void(const PortCall &)> hook)
{
    afterCall = std::move(hook);
}
// The reference is to the live log: later calls extend it and Reset or ClearCalls empties it, so
// copy it to keep a snapshot.
const std::vector<PortCall> &Calls()
{
    return calls;
}
void ClearCalls()
{
    calls.clear();
}

int Count(PortCall::Kind kind, int port)
{
    int n = 0;
    // Each match adds 1. After Out 378h, Out 37Ah and In 378h, Count(Out) gives 2 and Count(Out,
    // 0x378) gives 1.
    for (const PortCall &c : calls)
        n += c.kind == kind && (port < 0 || c.port == port);
    return n;
}

} // namespace FakePort

extern "C" {

uint8_t IsDriverInstalled(void)
{
    calls.push_back({PortCall::Driver, 0, uint8_t(driver)});
    return driver;
}

uint8_t PortIn(uint16_t port)
{
    // While a reader is set, writes still reach registers but show in reads only once the reader
    // is removed.
    const uint8_t value = reader ? reader(port) : registers[port];
    Log({PortCall::In, port, value});
    return value;
}

void PortOut(uint16_t port, uint8_t value)
{
    // Stored before Log, so a hook can already read the new value or replace it with SetValue.
    registers[port] = value;
    Log({PortCall::Out, port, value});
}

// The optional export of io.h, as the hardware library offers it.
uint8_t DriverProblem(char *group, uint32_t size)
{
    calls.push_back({PortCall::Problem, 0, problem});
    std::snprintf(group, size, "%s", problemGroup.c_str());
    return problem;
}

#ifdef KELVANTO_FAKE_PORT_EXPORTS
// The optional exports that tell where the ports are.
uint32_t PortList(PortInfo *list, uint32_t count, uint32_t entrySize)
{
    return kelvanto::io::PutPortList(ports, list, count, entrySize);
}

uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size)
{
    PortState answer{};
    // Tries the address and the two below it as a base: 37Ah looks up 37Ah, 379h, then 378h. The
    // last match wins, so the lowest base prevails if states overlap; without a match the record
    // stays zeroed.
    for (uint16_t reg = 0; reg < 3; ++reg)
        if (const auto it = states.find(uint16_t(address - reg)); it != states.end())
            answer = it->second;
    kelvanto::io::PutRecord(answer, state, size);
    return answer.state;
}
#endif
}
