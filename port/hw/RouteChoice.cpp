#include "RouteChoice.h"

#include "PortAddress.h"
#include "PortWords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvanto::hw {

namespace {

// "this computer's ports are 278h (parport0), 378h (parport1)": the ports
// with registers, where the address field finds them.
std::string PortsText(const std::vector<Parport> &parports)
{
    std::string list;
    int count = 0;
    for (const Parport &port : parports) {
        if (port.base == 0)
            continue;
        list += (count++ ? ", " : "") + AddressText(uint16_t(port.base)) + " (" + PortName(port) + ")";
    }
    if (count == 0)
        return NoticeWords(Notice::NoPortsListed);
    return NoticeWords(count == 1 ? Notice::OnePort : Notice::Ports, list);
}

} // namespace

RouteChoice::RouteChoice(const Machine &machine, ClaimKeeper &keeper, FastPath &fast, std::function<bool()> rawAllowed)
    : m_machine(machine),
      m_keeper(keeper),
      m_fast(fast),
      m_rawAllowed(std::move(rawAllowed))
{
}

std::unique_ptr<Base> RouteChoice::Choose(uint16_t port, bool released)
{
    auto base = std::make_unique<Base>();
    const std::vector<Parport> parports = released ? std::vector<Parport>() : ReadParports(m_machine.root);
    const Parport *parport = nullptr;
    base->first = port;
    for (uint32_t reg = 0; reg < 3 && reg <= port && !parport; ++reg)
        if ((parport = FindByBase(parports, port - reg)))
            base->first = port - reg;
    base->span = std::min(3u, 0x10000u - base->first);

    if (parport) {
        base->listed = true;
        base->watched = true;
        base->device = parport->device;
        base->number = parport->number;
    }
    const std::string at = AddressText(uint16_t(base->first));
    if (released) {
        // After release nothing is opened or granted again.
    } else if (Raw(*base, parport != nullptr)) {
        base->route = Route::Raw;
        base->presence.lastLook = m_machine.Now();
        // Raw I/O cannot tell an empty address from a port no driver lists:
        // say only what the kernel says.
        if (!parport)
            m_machine.Log(NoticeWords(Notice::NotListed, at, PortsText(parports)));
    } else if (parport && (base->file = Open(parport->device, base->openError))) {
        base->route = Route::Ppdev;
        m_keeper.Start(*base);
        m_fast.Publish(base->gate, base->first, base->span);
    } else if (base->guarded) {
        const StateWords words = WordsForState(uint16_t(base->first), RefusedState(base->first, *base->guarded));
        m_machine.Cause(words.what.en + " " + words.meanwhile.en);
    } else if (!parport) {
        m_machine.Cause(NoticeWords(Notice::Unreachable, at, PortsText(parports)));
    }
    return base;
}

bool RouteChoice::Raw(Base &base, bool parport)
{
    if (!m_machine.raw)
        return false;
    if (auto refusal = GuardRefusal(m_machine.root, base.first, base.span, parport)) {
        // Refused only where raw I/O would have reached it; a user without
        // it gets what ppdev gives, as anywhere else.
        if (m_rawAllowed())
            base.guarded = std::move(refusal);
        return false;
    }
    return m_machine.raw->Grant(uint16_t(base.first), base.span);
}

std::unique_ptr<ParportDevice> RouteChoice::Open(const std::string &path, int &error)
{
    std::unique_ptr<ParportDevice> device = m_machine.opener.Open(path);
    if (!device) {
        error = errno;
        const std::string hint = error == EACCES || error == EPERM ? NoticeWords(Notice::InGroupLp)
                                 : error == ENOENT                 ? NoticeWords(Notice::PpdevNotLoaded)
                                                                   : std::string();
        m_machine.Cause(path + ": " + std::strerror(error) + hint);
    }
    return device;
}

} // namespace kelvanto::hw
