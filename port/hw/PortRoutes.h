// The two ways the hardware libio.so reaches a parallel port, chosen per base
// address at its first access:
//   raw    ioperm for the base's three ports, then in/out at exactly the
//          address asked for (root or CAP_SYS_RAWIO, no lockdown);
//   ppdev  the kernel's /dev/parportN of the port at that base (group lp);
//   none   neither reaches it: reads give FFh and writes go nowhere, as on
//          an empty bus.
// The system calls sit behind small interfaces so that tests drive the whole
// logic with fakes and fixture trees, never with real ports or devices.
// Not thread-safe: the window calls it from its one GUI thread (ioperm
// permissions belong to the thread that asked for them, too).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanto::hw {

// ioperm and the in/out instructions.
class RawPorts {
public:
    virtual ~RawPorts() = default;
    // ioperm(first, count, 1): false when this process may not.
    virtual bool Grant(uint16_t first, unsigned count) = 0;
    virtual void Revoke(uint16_t first, unsigned count) = 0;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
};

// One open /dev/parportN; the destructor closes it.
class ParportDevice {
public:
    virtual ~ParportDevice() = default;
    // ioctl(fd, request, arg): 0, or -1 with errno set.
    virtual int Ioctl(unsigned long request, void *arg) = 0;
};

class DeviceOpener {
public:
    virtual ~DeviceOpener() = default;
    // Opens the device read-write; null with errno set when it cannot.
    virtual std::unique_ptr<ParportDevice> Open(const std::string &path) = 0;
};

class PortRoutes {
public:
    enum class Route { Raw, Ppdev, None };
    using Logger = std::function<void(const std::string &)>;

    // root: "" for the real system, a fixture folder in tests. raw: null
    // where the platform has no ioperm. Nothing is read or opened here.
    PortRoutes(std::string root, RawPorts *raw, DeviceOpener &opener, Logger log = {});
    ~PortRoutes();
    PortRoutes(const PortRoutes &) = delete;
    PortRoutes &operator=(const PortRoutes &) = delete;

    // Raw I/O allowed, or some /dev/parportN opens read-write. Touches no
    // port and claims nothing.
    bool DriverInstalled();

    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);

    // PPRELEASE and close every device, give back every ioperm; from then on
    // every address is an empty bus.
    void ReleaseAll();

    // The route of the base that `port` belongs to, if it was accessed.
    std::optional<Route> RouteOf(uint16_t port) const;

private:
    struct Base {
        uint32_t first = 0;   // the Data register
        unsigned span = 3;    // Data, Status, Command (fewer at the top of the I/O space)
        Route route = Route::None;
        std::unique_ptr<ParportDevice> device;
        bool directionSet = false; // PPDATADIR issued at least once
        bool input = false;        // data lines switched to input (Command bit 5)
        uint8_t command = 0;       // last Command value written; the claim leaves 0Ch
    };

    Base &BaseFor(uint16_t port);
    Base *Known(uint32_t port) const;
    Base &Add(uint16_t port);
    std::unique_ptr<ParportDevice> OpenAndClaim(const std::string &path);
    uint8_t PpdevIn(Base &base, unsigned reg);
    void PpdevOut(Base &base, unsigned reg, uint8_t value);
    void Log(const std::string &message) const;

    std::string m_root;
    RawPorts *m_raw;
    DeviceOpener &m_opener;
    Logger m_log;
    std::vector<std::unique_ptr<Base>> m_bases;
    Base *m_last = nullptr; // the polling loop hits the same base over and over
    bool m_released = false;
};

} // namespace kelvanto::hw
