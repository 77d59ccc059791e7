// A port library for kelvanto-check's tests: the simulated ports, with a
// plug in 378h that the environment may break, and answers that tests
// choose. Everything is off unless its variable is set:
//   KELVANTO_TEST_PLUG=17,16,14,1,2   what reaches pins 11, 10, 12, 13, 15:
//                                     an output pin, "open" or "ground"
//   KELVANTO_TEST_START=5A,0B         Data and Command of 378h at the start
//   KELVANTO_TEST_LATCH_HIGH=08       Data bits that read back 1 whatever is written
//   KELVANTO_TEST_HELD=ppdev0         378h is held by that holder
//   KELVANTO_TEST_NO_DRIVER=lp        IsDriverInstalled answers 0, DriverProblem
//                                     "not in group lp"
//   KELVANTO_TEST_LIST=denied|empty|huge|latin1  the port list: 378h for group lp
//                                     only, held by lp0, and a USB printer; no port
//                                     at all; the two ports, with a count of 2^32-1;
//                                     or a port whose name is not UTF-8
//   KELVANTO_TEST_SIGNAL=15:40        raises signal 15 at the 40th port call
//   KELVANTO_TEST_SLOW=100            every port call takes that many microseconds
//   KELVANTO_TEST_GONE=20[:22]        378h goes away at the 20th port call (reads
//                                     FFh, writes dropped, PortStateAt says so),
//                                     and comes back at the 22nd, re-probed
//   KELVANTO_TEST_TAKEN=2             just before the 2nd write to 378h, another
//                                     program (ppdev1) takes the port, as it can
//                                     once ppdev's idle claim was let go: unless
//                                     the program asked KeepClaims, reads give FFh,
//                                     writes are dropped, PortStateAt says held
//   KELVANTO_TEST_STALL=9:5000        the 9th port call takes 5000 us longer
//   KELVANTO_TEST_FOREIGN=64          the three registers from 64h on are another
//                                     device's (driver `keyboard`, 64h-64h), as the
//                                     hardware library's guard tells it: reads give
//                                     FFh, and a write there counts in `writes`
//   KELVANTO_TEST_IRQ=each            378h's interrupts, as PortInterrupts counts
//                                     them: one for each rise of nAck and each
//                                     end of a strobe (a printer's answer);
//                                     "half" every other one, "none" no
//                                     interrupt, "flood" a thousand for each and
//                                     more while nothing changes; unset: not
//                                     countable (-1), as over raw I/O
// Like the hardware library, it says on standard error, under the program's
// name, what keeps a port from use (no driver, held), unless the program has
// called CallerSaysCauses.
//   KELVANTO_TEST_RECORD=FILE         after every write and at unload, writes
//                                     "data=.. command=.. writes=N status_writes=N
//                                     late_writes=N" of 378h to FILE (late: after
//                                     it came back; a program that a signal ends
//                                     never unloads its libraries)
#include "io.h"

#include "LoopbackPorts.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr uint16_t kBase = 0x378;

std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

class Faulty
{
public:
    Faulty()
    {
        if (const std::string plug = Env("KELVANTO_TEST_PLUG"); !plug.empty()) {
            kelvanto::sim::Plug wiring;
            size_t start = 0;
            for (int &wire : wiring.wires) {
                const std::string item = plug.substr(start, plug.find(',', start) - start);
                wire = item == "open"     ? kelvanto::sim::Plug::Open
                       : item == "ground" ? kelvanto::sim::Plug::Ground
                                          : std::atoi(item.c_str());
                start += item.size() + 1;
            }
            ports.SetPlug(kBase, wiring);
        }
        unsigned data = 0, command = 0;
        if (std::sscanf(Env("KELVANTO_TEST_START").c_str(), "%x,%x", &data, &command) == 2) {
            ports.Out(kBase, uint8_t(data));
            ports.Out(kBase + 2, uint8_t(command));
        }
        latchHigh = uint8_t(std::strtoul(Env("KELVANTO_TEST_LATCH_HIGH").c_str(), nullptr, 16));
        std::sscanf(Env("KELVANTO_TEST_SIGNAL").c_str(), "%d:%d", &signal, &signalAt);
        std::sscanf(Env("KELVANTO_TEST_GONE").c_str(), "%d:%d", &goneAt, &backAt);
        slow = std::chrono::microseconds(std::atoi(Env("KELVANTO_TEST_SLOW").c_str()));
        takenAt = std::atoi(Env("KELVANTO_TEST_TAKEN").c_str());
        foreign = uint16_t(std::strtoul(Env("KELVANTO_TEST_FOREIGN").c_str(), nullptr, 16));
        int stallUs = 0;
        if (std::sscanf(Env("KELVANTO_TEST_STALL").c_str(), "%d:%d", &stallAt, &stallUs) == 2)
            stall = std::chrono::microseconds(stallUs);
    }

    ~Faulty() { Save(); }

    void Save() const
    {
        const std::string record = Env("KELVANTO_TEST_RECORD");
        if (FILE *file = record.empty() ? nullptr : std::fopen(record.c_str(), "w")) {
            std::fprintf(file, "data=%02X command=%02X writes=%d status_writes=%d late_writes=%d\n", Data(),
                         ports.In(kBase + 2), writes, statusWrites, lateWrites);
            std::fclose(file);
        }
    }

    uint8_t Data() const { return uint8_t(ports.In(kBase) | latchHigh); }

    // As the hardware library does, unless the program words it itself.
    void Say(const char *cause) const
    {
        if (!callerSaysCauses)
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, cause);
    }

    void Called()
    {
        if (!heldSaid && !Env("KELVANTO_TEST_HELD").empty()) {
            heldSaid = true;
            Say("378h (/dev/parport0) is in use by another program");
        }
        if (++calls == signalAt)
            std::raise(signal);
        if (calls == goneAt) {
            gone = true;
            ++losses;
        }
        if (calls == backAt) {
            gone = false;
            back = true;
            ports.Out(kBase, 0x00); // what the kernel's probe leaves
            ports.Out(kBase + 2, 0x0C);
        }
        const auto start = std::chrono::steady_clock::now();
        const auto take = calls == stallAt ? slow + stall : slow;
        while (std::chrono::steady_clock::now() - start < take) {}
    }

    // A write to 378h is coming: the port may be taken just before it.
    void Writing()
    {
        if (++portWrites == takenAt && !keepClaims)
            taken = true;
    }

    bool Away() const { return gone || taken; }

    // Edges that interrupt, as KELVANTO_TEST_IRQ says.
    void Edges(int count)
    {
        const std::string mode = Env("KELVANTO_TEST_IRQ");
        for (int i = 0; i < count; ++i) {
            ++edges;
            if (mode == "each" || (mode == "half" && edges % 2))
                ++interrupts;
            else if (mode == "flood")
                interrupts += 1000;
        }
    }
    int edges = 0, interrupts = 0;

    kelvanto::sim::LoopbackPorts ports;
    uint8_t latchHigh = 0;
    int signal = 0, signalAt = 0, calls = 0;
    int writes = 0, statusWrites = 0;
    std::chrono::nanoseconds slow{};
    int goneAt = 0, backAt = 0, lateWrites = 0;
    bool gone = false, back = false;
    uint32_t losses = 0;
    bool callerSaysCauses = false, heldSaid = false;
    int takenAt = 0, portWrites = 0, stallAt = 0;
    uint16_t foreign = 0; // 0: none

    bool Foreign(uint16_t port) const { return foreign && uint16_t(port - foreign) <= 2; }
    std::chrono::nanoseconds stall{};
    bool keepClaims = false, taken = false;
};

Faulty faulty;

template <size_t N>
void Copy(char (&to)[N], const std::string &from)
{
    std::snprintf(to, N, "%s", from.c_str());
}

} // namespace

extern "C" {

uint8_t IsDriverInstalled(void)
{
    if (Env("KELVANTO_TEST_NO_DRIVER").empty())
        return 1;
    faulty.Say("/dev/parport0: Permission denied: only members of group lp may use it");
    return 0;
}

void CallerSaysCauses(uint8_t yes)
{
    faulty.callerSaysCauses = yes != 0;
}

void KeepClaims(uint8_t yes)
{
    faulty.keepClaims = yes != 0;
}

uint8_t DriverProblem(char *group, uint32_t size)
{
    const std::string name = Env("KELVANTO_TEST_NO_DRIVER");
    std::snprintf(group, size, "%s", name.c_str());
    return name.empty() ? DriverProblemUnknown : DriverProblemNotInGroup;
}

uint8_t PortIn(uint16_t port)
{
    faulty.Called();
    if ((faulty.Away() && uint16_t(port - kBase) <= 2) || faulty.Foreign(port))
        return 0xFF;
    return port == kBase ? faulty.Data() : faulty.ports.In(port);
}

void PortOut(uint16_t port, uint8_t value)
{
    faulty.Called();
    if (faulty.Foreign(port)) {
        ++faulty.writes; // dropped, but counted: the program must not try
        faulty.Save();
        return;
    }
    if (uint16_t(port - kBase) <= 2) {
        faulty.Writing();
        if (faulty.Away())
            return;
        faulty.lateWrites += faulty.back;
        ++faulty.writes;
        faulty.statusWrites += port == kBase + 1;
    }
    const uint8_t command = faulty.ports.In(kBase + 2), status = faulty.ports.In(kBase + 1);
    faulty.ports.Out(port, value);
    if (uint16_t(port - kBase) <= 2) {
        const bool ackRose = !(status & 0x40) && (faulty.ports.In(kBase + 1) & 0x40);
        const bool strobeEnded = port == kBase + 2 && (command & 0x01) && !(value & 0x01);
        faulty.Edges(int(ackRose) + int(strobeEnded));
    }
    faulty.Save();
}

int32_t PortInterrupts(uint16_t base, uint32_t)
{
    const std::string mode = Env("KELVANTO_TEST_IRQ");
    if (base != kBase || mode.empty() || faulty.Away())
        return -1;
    if (mode == "flood")
        faulty.interrupts += 300;
    return std::exchange(faulty.interrupts, 0);
}

uint32_t PortList(PortInfo *list, uint32_t count, uint32_t entrySize)
{
    const std::string kind = Env("KELVANTO_TEST_LIST");
    if (kind == "empty")
        return 0;
    PortInfo ports[2]{};
    ports[0].kind = PortKindParport;
    ports[0].base = kBase;
    ports[0].baseHi = kBase + 0x400;
    ports[0].irq = 7;
    Copy(ports[0].name, kind == "latin1" ? std::string("parport\xe9\xff") + '0' : std::string("parport0"));
    Copy(ports[0].device, "/dev/parport0");
    Copy(ports[0].modes, "PCSPP,TRISTATE,EPP");
    if (kind == "denied") {
        ports[0].access = PortAccessNotInGroup;
        Copy(ports[0].group, "lp");
        Copy(ports[0].holder, "lp0");
    }
    ports[1].kind = PortKindUsbPrinter;
    ports[1].access = PortAccessNoRegisters;
    ports[1].irq = -1;
    Copy(ports[1].name, "lp0");
    Copy(ports[1].device, "/dev/usb/lp0");
    for (uint32_t i = 0; i < 2 && i < count && list; ++i)
        std::memcpy(reinterpret_cast<char *>(list) + size_t(i) * entrySize, &ports[i],
                    std::min<size_t>(entrySize, sizeof(PortInfo)));
    return kind == "huge" ? UINT32_MAX : 2;
}

uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size)
{
    PortState answer{};
    answer.state = PortStateNoPort;
    if (faulty.Foreign(address)) {
        answer.state = PortStateForeign;
        answer.base = faulty.foreign;
        Copy(answer.driver, "keyboard");
        answer.first = answer.last = faulty.foreign;
    } else if (uint16_t(address - kBase) <= 2) {
        answer.base = kBase;
        Copy(answer.device, "/dev/parport0");
        const std::string holder = faulty.taken ? "ppdev1" : Env("KELVANTO_TEST_HELD");
        answer.state = faulty.gone ? PortStateGone : holder.empty() ? PortStatePort : PortStateHeld;
        answer.losses = faulty.losses;
        Copy(answer.holder, holder);
    }
    if (state)
        std::memcpy(state, &answer, std::min<size_t>(size, sizeof answer));
    return answer.state;
}
}
