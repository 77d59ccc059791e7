#include "PortKnowledge.h"

#include <algorithm>
#include <dlfcn.h>

namespace kelvanto {

namespace {

// The library that answers PortIn, and only it, is asked: under their plain
// names, a preloaded library or a plugin loaded globally could answer first,
// with a signature of its own. Looked up once; the handle is never closed.
void *PortLibrary()
{
    static void *const library = [] {
        Dl_info info{};
        if (!::dladdr(reinterpret_cast<void *>(&PortIn), &info) || !info.dli_fname)
            return static_cast<void *>(nullptr);
        return ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }();
    return library;
}

template <class Function>
Function Lookup(const char *name)
{
    void *const library = PortLibrary();
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

// More than the kernel ever numbers (parport0 to parport255, and as many
// USB printers): a larger count is a fault of the library, not a list.
constexpr uint32_t kMostPorts = 512;

// Text fields come from another library: never trust their terminator.
template <size_t N>
void Terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

} // namespace

std::optional<std::vector<PortInfo>> ListPorts()
{
    const auto list = Lookup<PortListFunction>(KELVANTO_PORT_LIST);
    if (!list)
        return std::nullopt;
    std::vector<PortInfo> ports(8);
    uint32_t total = 0;
    // Ports may come and go between two calls (a USB cable, a module loaded):
    // ask again with room for all, a few times, then take what was filled.
    for (int attempt = 0;; ++attempt) {
        total = std::min(list(ports.data(), uint32_t(ports.size()), sizeof(PortInfo)), kMostPorts);
        if (total <= ports.size() || attempt == 3)
            break;
        ports.assign(total, PortInfo{});
    }
    ports.resize(std::min<size_t>(total, ports.size()));
    for (PortInfo &port : ports) {
        Terminate(port.name);
        Terminate(port.device);
        Terminate(port.modes);
        Terminate(port.holder);
        Terminate(port.group);
    }
    // Every port has a kernel name: a record without one is room the
    // library did not fill.
    std::erase_if(ports, [](const PortInfo &port) { return port.name[0] == '\0'; });
    return ports;
}

std::optional<PortState> StateAt(uint16_t address)
{
    const auto ask = Lookup<PortStateAtFunction>(KELVANTO_PORT_STATE_AT);
    if (!ask)
        return std::nullopt;
    PortState state{};
    ask(address, &state, sizeof state);
    Terminate(state.device);
    Terminate(state.holder);
    Terminate(state.group);
    return state;
}

std::optional<DriverProblemAnswer> AskDriverProblem()
{
    const auto ask = Lookup<DriverProblemFunction>(KELVANTO_DRIVER_PROBLEM);
    if (!ask)
        return std::nullopt;
    char group[KELVANTO_IO_NAME] = {};
    DriverProblemAnswer answer;
    answer.code = ask(group, sizeof group);
    Terminate(group);
    answer.group = group;
    return answer;
}

namespace {

// Tells the library yes through an optional export; false without it.
template <typename Function>
bool TellYes(const char *name)
{
    const auto tell = Lookup<Function>(name);
    if (tell)
        tell(1);
    return tell != nullptr;
}

} // namespace

bool SayCausesHere()
{
    return TellYes<CallerSaysCausesFunction>(KELVANTO_CALLER_SAYS_CAUSES);
}

bool KeepClaimsHere()
{
    return TellYes<KeepClaimsFunction>(KELVANTO_KEEP_CLAIMS);
}

bool CanCountInterrupts()
{
    return Lookup<PortInterruptsFunction>(KELVANTO_PORT_INTERRUPTS) != nullptr;
}

std::optional<int> CountInterrupts(uint16_t base, uint32_t waitMs)
{
    const auto count = Lookup<PortInterruptsFunction>(KELVANTO_PORT_INTERRUPTS);
    if (!count)
        return std::nullopt;
    const int32_t interrupts = count(base, waitMs);
    return interrupts < 0 ? std::nullopt : std::optional<int>(interrupts);
}

} // namespace kelvanto
