// Drives the hardware libio.so in the QEMU guest, as the window does, and
// says "ok: ..." or "FAIL: ..." for each check and "figure: ..." for what it
// measures.
//   portcheck driver                   IsDriverInstalled and DriverProblem
//   portcheck regs BASE raw|ppdev      Data and Command read back, Command bit 5
//   portcheck empty BASE               an address with no port reads FFh
//   portcheck shared BASE DEV HOLDER   the port shared with another program
//   portcheck bounded DEV HOLDER       the library's bounded claim of a port
//                                      that another program holds
//   portcheck list                     the ports the library lists
//   portcheck state BASE               what the library found at BASE once
//                                      read
#include "LinuxPorts.h"
#include "PortKnowledge.h"
#include "io.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern "C" uint8_t DriverProblem(char *group, uint32_t size);

namespace {

using Clock = std::chrono::steady_clock;

int failures = 0;

void Check(bool good, const std::string &what)
{
    std::printf("%s: %s\n", good ? "ok" : "FAIL", what.c_str());
    failures += !good;
}

std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A child program whose standard output we read line by line.
struct Child
{
    pid_t pid = -1;
    FILE *out = nullptr;

    Child(const char *program, const char *mode, const char *device)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            execl(program, program, mode, device, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        out = fdopen(pipeEnds[0], "r");
    }
    std::string Line()
    {
        char line[256];
        if (!out || !std::fgets(line, sizeof line, out))
            return {};
        line[std::strcspn(line, "\n")] = '\0';
        return line;
    }
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        if (out)
            std::fclose(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

int Driver()
{
    const unsigned installed = IsDriverInstalled();
    char group[64] = {};
    const unsigned problem = DriverProblem(group, sizeof group);
    std::printf("driver: installed=%u problem=%u group=%s\n", installed, problem, group);
    return 0;
}

int Regs(uint16_t base, bool raw)
{
    const std::string at = Hex(base >> 8) + Hex(base & 0xFF) + "h ";
    const uint8_t data = PortIn(base);
    const uint8_t command = PortIn(base + 2);
    const uint8_t status = PortIn(base + 1);
    std::printf("regs %s: Data %s, Command %s, Status %s\n", at.c_str(), Hex(data).c_str(), Hex(command).c_str(),
                Hex(status).c_str());
    // The emulated chip reads bits 6-7 of Command as 1; ppdev shows them as
    // last written, and the claim leaves 0Ch.
    if (raw)
        Check((command & 0xC0) == 0xC0, at + "raw route: Command bits 6-7 read from the chip (" + Hex(command) + ")");
    else
        Check(command == 0x0C, at + "ppdev route: Command 0Ch after the claim (" + Hex(command) + ")");
    Check(status != 0xFF, at + "Status " + Hex(status) + " from the port");
    for (uint8_t value : {0x55, 0xAA}) {
        PortOut(base, value);
        Check(PortIn(base) == value, at + "Data " + Hex(value) + " reads back");
    }
    PortOut(base + 2, 0x2C);
    const uint8_t inData = PortIn(base);
    const uint8_t inCommand = PortIn(base + 2);
    Check(inData == 0xFF, at + "Command bit 5 set: Data lines are inputs, read " + Hex(inData));
    Check(inCommand == (raw ? 0xEC : 0x2C), at + "Command bit 5 set: Command reads " + Hex(inCommand));
    PortOut(base + 2, 0x0C);
    const uint8_t outData = PortIn(base);
    const uint8_t outCommand = PortIn(base + 2);
    Check(outData == 0xAA, at + "Command bit 5 cleared: Data reads the latch again, " + Hex(outData));
    Check(outCommand == (raw ? 0xCC : 0x0C), at + "Command bit 5 cleared: Command reads " + Hex(outCommand));
    return failures;
}

int Empty(uint16_t base)
{
    PortOut(base, 0x55);
    for (uint16_t port = base; port < base + 3; ++port)
        Check(PortIn(port) == 0xFF, "no port at " + Hex(base >> 8) + Hex(base & 0xFF) + "h: register +"
                                        + std::to_string(port - base) + " reads FFh");
    return failures;
}

// Reads Status until it is real (the emulated port never shows FFh there),
// at most `limit`; how long that took.
std::optional<Clock::duration> UntilReal(uint16_t base, Clock::duration limit)
{
    const auto start = Clock::now();
    while (Clock::now() - start < limit)
        if (PortIn(base + 1) != 0xFF)
            return Clock::now() - start;
    return std::nullopt;
}

int Shared(uint16_t base, const char *device, const char *holder)
{
    // In use: Data 11h, then data lines in with Command bits B.
    PortIn(base + 1);
    PortOut(base + 2, 0x0C);
    PortOut(base, 0x11);
    PortOut(base + 2, 0x2B);

    // Our use stops; another program's claim goes through soon, though we
    // still have the device open.
    {
        Child other(holder, "claim", device);
        const std::string said = other.Line();
        const bool claimed = other.Wait() == 0 && said.rfind("holder: claimed after ", 0) == 0;
        Check(claimed, "another program's claim goes through after our use stops (" + said + ")");
        if (claimed)
            std::printf("figure: another program's claim went through %s after our last call\n",
                        said.substr(std::strlen("holder: claimed after ")).c_str());
    }
    // Claimed again, the port is as we left it; the Data latch is the other
    // program's.
    Check(PortIn(base + 2) == 0x2B, "claimed again: Command reads 2Bh as we left it, " + Hex(PortIn(base + 2)));
    Check(PortIn(base) == 0xFF, "claimed again: data lines still inputs");
    PortOut(base + 2, 0x0C);
    Check(PortIn(base) == 0x33, "claimed again: Data shows what the other program wrote, " + Hex(PortIn(base)));

    // Another program takes the port once ours is let go, and holds it.
    Child other(holder, "hold", device);
    const std::string holding = other.Line();
    Check(holding == "holder: holding", "the other program holds the port (" + holding + ")");
    const auto start = Clock::now();
    const uint8_t first = PortIn(base + 1);
    const auto firstTook = Clock::now() - start;
    // It returned while the other program still holds the port: it cannot
    // let go before we signal it.
    Check(first == 0xFF, "first read while held elsewhere returns, reading " + Hex(first));
    std::printf("figure: first read while held elsewhere took %.1f ms\n", Ms(firstTook));
    long reads = 0;
    bool allFF = true;
    const auto pollStart = Clock::now();
    while (Clock::now() - pollStart < std::chrono::milliseconds(300)) {
        allFF &= PortIn(base + 1) == 0xFF;
        ++reads;
    }
    Check(allFF, "every read while held elsewhere gives FFh");
    std::printf("figure: %.0f reads per second while held elsewhere\n", reads / (Ms(Clock::now() - pollStart) / 1000));
    PortOut(base, 0x5A); // dropped

    kill(other.pid, SIGTERM);
    const auto recovered = UntilReal(base, std::chrono::seconds(10));
    Check(recovered.has_value(), "reads are real again after the other program lets go");
    if (recovered)
        std::printf("figure: reads real again %.1f ms after the other program was told to let go\n", Ms(*recovered));
    Check(other.Line() == "holder: released" && other.Wait() == 0, "the other program let go cleanly");
    Check(PortIn(base) == 0x33, "the write while held elsewhere went nowhere: Data " + Hex(PortIn(base)));
    return failures;
}

// The claim the library makes when the kernel showed the port free but
// another program took it meanwhile: it must give up after its bound.
int Bounded(const char *device, const char *holder)
{
    Child other(holder, "hold", device);
    Check(other.Line() == "holder: holding", "the other program holds the port");
    kelvanto::hw::PpdevOpener opener;
    auto file = opener.Open(device);
    Check(file != nullptr, std::string("opened ") + device);
    if (!file)
        return failures;
    const auto start = Clock::now();
    const int result = file->Claim(std::chrono::milliseconds(100));
    const int error = errno;
    const auto took = Clock::now() - start;
    file.reset(); // closing forgets the claim the kernel still has queued
    Check(result != 0 && error == EINTR, "a claim of a held port gives up with EINTR");
    std::printf("figure: a bounded claim of a held port gave up after %.1f ms (bound 100 ms)\n", Ms(took));
    kill(other.pid, SIGTERM);
    Check(other.Line() == "holder: released" && other.Wait() == 0, "the other program let go cleanly");
    return failures;
}

// One line per port, as the optional exports give them.
int List()
{
    const auto ports = kelvanto::ListPorts();
    Check(ports.has_value(), "the library lists ports");
    for (const PortInfo &port : ports.value_or(std::vector<PortInfo>()))
        std::printf("port: %s kind %u base %Xh irq %d access %u device \"%s\" modes \"%s\" holder \"%s\"\n", port.name,
                    unsigned(port.kind), unsigned(port.base), int(port.irq), unsigned(port.access), port.device,
                    port.modes, port.holder);
    return failures;
}

// What the library found at the base once the window's first read reached it.
int State(uint16_t base)
{
    PortIn(base);
    const auto state = kelvanto::StateAt(base);
    Check(state.has_value(), "the library tells what stands at an address");
    if (state)
        std::printf("state: %Xh state %u access %u base %Xh device \"%s\" holder \"%s\" group \"%s\"\n", unsigned(base),
                    unsigned(state->state), unsigned(state->access), unsigned(state->base), state->device,
                    state->holder, state->group);
    return failures;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string what = argc > 1 ? argv[1] : "";
    const auto base = [&] { return uint16_t(std::strtoul(argv[2], nullptr, 16)); };
    if (what == "driver")
        return Driver();
    if (what == "regs" && argc == 4)
        return Regs(base(), std::strcmp(argv[3], "raw") == 0);
    if (what == "empty" && argc == 3)
        return Empty(base());
    if (what == "bounded" && argc == 4)
        return Bounded(argv[2], argv[3]);
    if (what == "list" && argc == 2)
        return List();
    if (what == "state" && argc == 3)
        return State(base());
    if (what == "shared" && argc == 5)
        return Shared(base(), argv[3], argv[4]);
    std::fprintf(stderr, "usage: see the top of portcheck.cpp\n");
    return 2;
}
