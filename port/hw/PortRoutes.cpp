#include "PortRoutes.h"

#include "ParportMap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace kelvanto::hw {

namespace {

constexpr uint8_t kDirectionBit = 0x20; // Command bit 5: data lines as input
constexpr uint8_t kKernelBits = 0x0F;   // the Command bits ppdev keeps and reports
constexpr uint8_t kUnusedBits = 0xC0;   // Command bits 6-7: no line behind them

constexpr uint16_t kProbePort = 0x80; // any port will do: ioperm only asks, touches nothing

} // namespace

PortRoutes::PortRoutes(std::string root, RawPorts *raw, DeviceOpener &opener, Logger log)
    : m_root(std::move(root)), m_raw(raw), m_opener(opener), m_log(std::move(log))
{
}

PortRoutes::~PortRoutes()
{
    ReleaseAll();
}

bool PortRoutes::DriverInstalled()
{
    if (m_raw && m_raw->Grant(kProbePort, 1)) {
        // Give the probe back unless a raw base in use holds that port.
        const Base *holder = Known(kProbePort);
        if (!holder || holder->route != Route::Raw)
            m_raw->Revoke(kProbePort, 1);
        return true;
    }
    // Opening only registers nothing: ppdev defers everything to PPCLAIM.
    for (const std::string &path : ListDevices(m_root))
        if (m_opener.Open(path))
            return true;
    return false;
}

uint8_t PortRoutes::In(uint16_t port)
{
    Base &base = BaseFor(port);
    switch (base.route) {
    case Route::Raw:
        return m_raw->In(port);
    case Route::Ppdev:
        return PpdevIn(base, port - base.first);
    case Route::None:
        break;
    }
    return 0xFF; // nothing drives the bus
}

void PortRoutes::Out(uint16_t port, uint8_t value)
{
    Base &base = BaseFor(port);
    switch (base.route) {
    case Route::Raw:
        m_raw->Out(port, value);
        break;
    case Route::Ppdev:
        PpdevOut(base, port - base.first, value);
        break;
    case Route::None:
        break;
    }
}

void PortRoutes::ReleaseAll()
{
    for (const auto &base : m_bases) {
        if (base->route == Route::Ppdev) {
            base->device->Ioctl(PPRELEASE, nullptr);
            base->device.reset();
        } else if (base->route == Route::Raw) {
            m_raw->Revoke(uint16_t(base->first), base->span);
        }
        base->route = Route::None;
    }
    m_released = true;
}

std::optional<PortRoutes::Route> PortRoutes::RouteOf(uint16_t port) const
{
    if (const Base *base = Known(port))
        return base->route;
    return std::nullopt;
}

PortRoutes::Base &PortRoutes::BaseFor(uint16_t port)
{
    if (m_last && uint32_t(port) - m_last->first < m_last->span)
        return *m_last;
    Base *base = Known(port);
    m_last = base ? base : &Add(port);
    return *m_last;
}

// A base already in use that covers the port, nearest first: port itself as
// a Data register, then as Status, then as Command.
PortRoutes::Base *PortRoutes::Known(uint32_t port) const
{
    for (uint32_t reg = 0; reg < 3 && reg <= port; ++reg)
        for (const auto &base : m_bases)
            if (base->first == port - reg && reg < base->span)
                return base.get();
    return nullptr;
}

// The first access to an address no base covers yet. Its base is the parport
// the kernel lists at port, port-1 or port-2; failing that the port itself
// (the window always reads Data first after Start).
PortRoutes::Base &PortRoutes::Add(uint16_t port)
{
    auto base = std::make_unique<Base>();
    const std::vector<Parport> parports = m_released ? std::vector<Parport>() : ReadParports(m_root);
    const Parport *parport = nullptr;
    base->first = port;
    for (uint32_t reg = 0; reg < 3 && reg <= port && !parport; ++reg)
        if ((parport = FindByBase(parports, port - reg)))
            base->first = port - reg;
    base->span = std::min(3u, 0x10000u - base->first);

    if (m_released) {
        // After release nothing is opened or granted again.
    } else if (m_raw && m_raw->Grant(uint16_t(base->first), base->span)) {
        base->route = Route::Raw;
    } else if (parport && (base->device = OpenAndClaim(parport->device))) {
        base->route = Route::Ppdev;
    } else if (!parport) {
        char text[96];
        std::snprintf(text, sizeof text, "no parallel port at %Xh that this user can reach; reads give FFh",
                      unsigned(base->first));
        Log(text);
    }
    m_bases.push_back(std::move(base));
    return *m_bases.back();
}

std::unique_ptr<ParportDevice> PortRoutes::OpenAndClaim(const std::string &path)
{
    std::unique_ptr<ParportDevice> device = m_opener.Open(path);
    if (!device) {
        const int error = errno;
        const char *hint = error == EACCES || error == EPERM ? " (is this user in group lp?)"
                           : error == ENOENT               ? " (is ppdev loaded? modprobe ppdev)"
                                                           : "";
        Log(path + ": " + std::strerror(error) + hint);
        return nullptr;
    }
    // The first claim writes the Command register itself (0Ch, plus bit 4
    // when the port has an IRQ: ppdev asks for interrupts): this is why it
    // waits for the first access after Start.
    if (device->Ioctl(PPCLAIM, nullptr) != 0) {
        const int error = errno;
        std::string message = path + ": cannot claim the port: " + std::strerror(error);
        if (error == ENXIO)
            message += " (the lp printer module may hold it: rmmod lp)";
        Log(message);
        return nullptr;
    }
    return device;
}

uint8_t PortRoutes::PpdevIn(Base &base, unsigned reg)
{
    unsigned char value = 0xFF;
    switch (reg) {
    case 0:
        return base.device->Ioctl(PPRDATA, &value) == 0 ? value : 0xFF;
    case 1:
        return base.device->Ioctl(PPRSTATUS, &value) == 0 ? value : 0xFF;
    default:
        if (base.device->Ioctl(PPRCONTROL, &value) != 0)
            return 0xFF;
        // PPRCONTROL gives the kernel's copy of bits 0-3, not the hardware.
        // Bit 5 is the direction we set through PPDATADIR, bits 6-7 what was
        // last written. Bit 4 reads 0: ppdev cannot write it, so what the
        // claim left there is unknown to us.
        return uint8_t((value & kKernelBits) | (base.input ? kDirectionBit : 0) | (base.command & kUnusedBits));
    }
}

void PortRoutes::PpdevOut(Base &base, unsigned reg, uint8_t value)
{
    switch (reg) {
    case 0: {
        unsigned char data = value;
        base.device->Ioctl(PPWDATA, &data);
        break;
    }
    case 1:
        break; // Status is read-only; ppdev has no way to write it
    default: {
        // Bit 5 never goes through PPWCONTROL: the kernel would switch the
        // data lines to input on it, and clearing it later would not switch
        // them back. PPDATADIR does both ways. The kernel drops bit 4.
        unsigned char control = value & uint8_t(~kDirectionBit);
        base.device->Ioctl(PPWCONTROL, &control);
        const bool input = (value & kDirectionBit) != 0;
        if (!base.directionSet || input != base.input) {
            int mode = input ? 1 : 0;
            if (base.device->Ioctl(PPDATADIR, &mode) == 0) {
                base.directionSet = true;
                base.input = input;
            }
        }
        base.command = value;
        break;
    }
    }
}

void PortRoutes::Log(const std::string &message) const
{
    if (m_log)
        m_log(message);
}

} // namespace kelvanto::hw
