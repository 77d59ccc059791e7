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
//   portcheck guard BASE DRIVER        (as root) BASE's registers belong to
//                                      DRIVER: FEh written to each (at 64h the
//                                      keyboard controller's reset), every read
//                                      FFh, the state names the driver
//   portcheck hotplug BASE PNP ROUTE GONE [keep]
//                                      (as root) a program reads BASE through
//                                      the library, as user 1000 in group lp
//                                      (ROUTE ppdev) or as root (raw), while
//                                      the port's driver is unbound from PNP
//                                      for GONE ms, or for good ("never");
//                                      with keep, another program keeps the
//                                      old port registered meanwhile, so the
//                                      kernel numbers it anew
#include "LinuxPorts.h"
#include "PortKnowledge.h"
#include "io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Another driver's registers: written with FEh, which at 64h pulses the reset
// line (the guest would restart), and read. The library reaches none of
// them, and says whose they are.
int Guard(uint16_t base, const std::string &driver)
{
    for (uint16_t port = base; port < base + 3; ++port)
        PortOut(port, 0xFE);
    const std::string at = Hex(base >> 8) + Hex(base & 0xFF) + "h";
    for (uint16_t port = base; port < base + 3; ++port)
        Check(PortIn(port) == 0xFF, "guard: " + at + " register +" + std::to_string(port - base) + " reads FFh");
    const auto state = kelvanto::StateAt(base);
    Check(state && state->state == PortStateForeign && state->driver == driver,
          "guard: the state at " + at + " names driver " + driver);
    if (state)
        std::printf("state: %Xh state %u driver \"%s\" range %Xh-%Xh\n", unsigned(base), unsigned(state->state),
                    state->driver, unsigned(state->first), unsigned(state->last));
    return failures;
}

// Nanoseconds on the steady clock, which every process of the machine shares.
long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The parportN the kernel lists at `base`, or -1.
int NumberAt(uint16_t base)
{
    for (int n = 0; n < 16; ++n) {
        FILE *file = std::fopen(("/proc/sys/dev/parport/parport" + std::to_string(n) + "/base-addr").c_str(), "r");
        unsigned found = 0;
        const bool read = file && std::fscanf(file, "%u", &found) == 1;
        if (file)
            std::fclose(file);
        if (read && found == base)
            return n;
    }
    return -1;
}

bool Driver(const char *action, const char *pnp)
{
    const std::string path = std::string("/sys/bus/pnp/drivers/parport_pc/") + action;
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool done = fd >= 0 && ::write(fd, pnp, std::strlen(pnp)) == ssize_t(std::strlen(pnp));
    if (fd >= 0)
        ::close(fd);
    return done;
}

// The reading program: Status and Data of the port as fast as it can, one
// line "T STATUS DATA" whenever they change, until `control` closes; then
// "end READS LONGEST_NS".
[[noreturn]] void Reader(uint16_t base, bool asUser, int control)
{
    const gid_t lp = 7;
    if (asUser && (setgroups(1, &lp) != 0 || setgid(1000) != 0 || setuid(1000) != 0))
        _exit(3);
    PortOut(base, 0x5A);
    int last = -1;
    long long reads = 0, longest = 0, nextLook = 0;
    for (;;) {
        const long long start = Now();
        const uint8_t status = PortIn(uint16_t(base + 1));
        const uint8_t data = PortIn(base);
        const long long end = Now();
        longest = std::max(longest, end - start);
        ++reads;
        if ((status << 8 | data) != last) {
            last = status << 8 | data;
            std::printf("%lld %02X %02X\n", end, status, data);
        }
        if (end >= nextLook) {
            nextLook = end + 2000000;
            pollfd look{control, POLLIN, 0};
            if (poll(&look, 1, 0) != 0)
                break;
        }
    }
    std::printf("end %lld %lld\n", reads, longest);
    _exit(0);
}

struct Seen
{
    long long t;
    unsigned status, data;
};

// The longest the guest stood still, as a thread that sleeps 5 ms at a time
// sees it. On a loaded host QEMU's virtual CPU may not run for a while, and
// every time measured in the guest meanwhile grows by as much: the bounds
// on times allow for it, so that they judge the program, not the host.
class StallWatch
{
public:
    long long Longest() const { return m_longest; }

private:
    std::atomic<long long> m_longest{0};
    std::jthread m_thread{[this](std::stop_token stop) {
        long long last = Now();
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const long long now = Now();
            m_longest = std::max(m_longest.load(), now - last);
            last = now;
        }
    }};
};

// Unbinds the port's driver while a program reads the port, and binds it
// again after `goneMs` (never when negative).
int Hotplug(uint16_t base, const char *pnp, bool asUser, long goneMs, bool keep)
{
    const std::string at = Hex(base >> 8) + Hex(base & 0xFF) + "h " + (asUser ? "ppdev" : "raw") + ": ";
    const int numberBefore = NumberAt(base);
    // Another program's registered device holds the old port until it
    // closes its file: ppdev registers at the first claim and unregisters
    // only at close. Plain ioctls while the port is free: the library's
    // bounded claim would leave its signal handler to the reader.
    int other = -1;
    if (keep) {
        other = ::open(("/dev/parport" + std::to_string(numberBefore)).c_str(), O_RDWR | O_CLOEXEC);
        Check(other >= 0 && ::ioctl(other, PPCLAIM) == 0 && ::ioctl(other, PPRELEASE) == 0,
              at + "another program registered on the port");
    }
    int toReader[2], fromReader[2];
    if (pipe(toReader) != 0 || pipe(fromReader) != 0)
        return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(toReader[1]);
        close(fromReader[0]);
        dup2(fromReader[1], 1);
        Reader(base, asUser, toReader[0]);
    }
    close(toReader[0]);
    close(fromReader[1]);
    const StallWatch stall; // after the fork: the reader runs without it
    FILE *out = fdopen(fromReader[0], "r");
    std::vector<Seen> seen;
    long long reads = 0, longest = 0;
    // Takes the reader's lines until `until` (ns) or its end.
    const auto take = [&](long long until) {
        for (;;) {
            const long long left = until - Now();
            pollfd look{fromReader[0], POLLIN, 0};
            if (left <= 0 || poll(&look, 1, int(left / 1000000) + 1) <= 0)
                return true;
            char line[128];
            if (!std::fgets(line, sizeof line, out))
                return false;
            Seen s{};
            if (std::sscanf(line, "end %lld %lld", &reads, &longest) == 2)
                return false;
            if (std::sscanf(line, "%lld %X %X", &s.t, &s.status, &s.data) == 3)
                seen.push_back(s);
        }
    };
    // The first reads of the port itself. A loaded host slows the guest
    // down many times over: the reader may take seconds to start, and its
    // first claim may still find the other program's registration busy.
    const long long firstBy = Now() + 20000000000LL;
    while ((seen.empty() || seen.back().status == 0xFF) && Now() < firstBy && take(Now() + 100000000)) {}
    take(Now() + 300000000);
    Check(!seen.empty() && seen.back().status != 0xFF, at + "the port reads before it goes");
    const long long gone = Now();
    Check(Driver("unbind", pnp), at + "the driver unbound from " + pnp);
    long long back = 0;
    if (goneMs >= 0) {
        take(gone + goneMs * 1000000);
        back = Now();
        Check(Driver("bind", pnp), at + "the driver bound again");
        take(back + 3000000000LL);
    } else {
        take(gone + 2000000000LL);
    }
    close(toReader[1]);
    while (take(Now() + 5000000000LL)) {}
    if (other >= 0)
        ::close(other);
    std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, at + "the reader ended cleanly");
    const long long end = back ? back : Now();
    const double stallMs = stall.Longest() / 1e6;
    std::printf("figure: %sthe guest stood still for up to %.1f ms meanwhile\n", at.c_str(), stallMs);

    // Before it was noticed, the kernel answers what it answers (00h
    // through ppdev): counted, not judged.
    const Seen *noticed = nullptr;
    const Seen *returned = nullptr;
    bool steady = true;
    for (const Seen &s : seen) {
        if (s.t > gone && s.t < end && !noticed && s.status == 0xFF && s.data == 0xFF)
            noticed = &s;
        else if (noticed && s.t < end)
            steady = false;
        if (back && s.t > back && !returned && s.status != 0xFF)
            returned = &s;
        else if (returned && s.status == 0xFF)
            steady = false;
    }
    const double noticeMs = noticed ? (noticed->t - gone) / 1e6 : -1;
    Check(noticed && noticeMs < 500 + stallMs, at + "FFh within 0.5 s of the unbind");
    Check(steady, at + "FFh throughout while gone, and no FFh once back");
    std::printf("figure: %sgone noticed %.1f ms after the unbind\n", at.c_str(), noticeMs);
    for (const Seen &s : seen)
        if (s.t > gone && (!noticed || s.t < noticed->t))
            std::printf("figure: %sbefore that, read Status %02X Data %02X\n", at.c_str(), s.status, s.data);
    if (back) {
        const int numberAfter = NumberAt(base);
        const double backMs = returned ? (returned->t - back) / 1e6 : -1;
        Check(returned && backMs < 1000 + stallMs && returned->status != 0x00,
              at + "the real Status within 1 s of the bind (" + (returned ? Hex(returned->status) : "none") + ")");
        std::printf("figure: %sback %.1f ms after the bind: Status %s, Data %s, as parport%d (was parport%d)\n",
                    at.c_str(), backMs, returned ? Hex(returned->status).c_str() : "-",
                    returned ? Hex(returned->data).c_str() : "-", numberAfter, numberBefore);
        Check(numberAfter >= 0, at + "the kernel lists the port again");
        // With the old port kept registered, kernel 6.1 always gave the new
        // one another number; 6.12 has given it the old number again (the
        // library finds it by its base either way, and the fixture tests
        // cover a new number), so this is a figure, not a check.
        if (keep)
            std::printf("figure: %s%s\n", at.c_str(),
                        numberAfter != numberBefore ? "back under a new parport number"
                                                    : "back under its old parport number");
    } else {
        Check(Driver("bind", pnp), at + "the driver bound again for what follows");
    }
    Check(reads > 0 && longest < 250000000 + stall.Longest(), at + "no read of 250 ms or more");
    std::printf("figure: %s%lld reads, the longest %.1f ms\n", at.c_str(), reads, longest / 1e6);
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
    if (what == "guard" && argc == 4)
        return Guard(base(), argv[3]);
    if (what == "hotplug" && (argc == 6 || argc == 7))
        return Hotplug(base(), argv[3], std::strcmp(argv[4], "ppdev") == 0,
                       std::strcmp(argv[5], "never") == 0 ? -1 : std::atol(argv[5]),
                       argc == 7 && std::strcmp(argv[6], "keep") == 0);
    if (what == "shared" && argc == 5)
        return Shared(base(), argv[3], argv[4]);
    std::fprintf(stderr, "usage: see the top of portcheck.cpp\n");
    return 2;
}
