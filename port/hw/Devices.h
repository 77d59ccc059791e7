// The system calls under the hardware library, behind small interfaces, so
// that tests drive the whole library with fakes and fixture trees, never with
// real ports or devices. LinuxPorts.h gives the real ones.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace kelvanto::hw {

// ioperm and the in/out instructions.
class RawPorts
{
public:
    virtual ~RawPorts() = default;
    // ioperm(first, count, 1): false when this process may not.
    virtual bool Grant(uint16_t first, unsigned count) = 0;
    virtual void Revoke(uint16_t first, unsigned count) = 0;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
};

// One open /dev/parportN; the destructor closes it, which also releases a
// claim.
class ParportDevice
{
public:
    virtual ~ParportDevice() = default;
    // ioctl(fd, request, arg): 0, or -1 with errno set.
    virtual int Ioctl(unsigned long request, void *arg) = 0;
    // The open file's descriptor, when Ioctl() is nothing but ioctl() on it:
    // the fast path (FastPath.h) then calls ioctl() on it itself. -1: every
    // call goes through Ioctl().
    virtual int Descriptor() const { return -1; }
    // PPCLAIM, which waits while another program holds the port, given up
    // after about `bound`: then -1 with errno EINTR, and the file must be
    // closed (the kernel keeps it queued for the port). When the bound
    // cannot be set up, -1 with errno kClaimUnbounded: nothing was asked of
    // the kernel, and the file stays as it was.
    virtual int Claim(std::chrono::milliseconds bound) = 0;
    // Waits at most `wait` until the port has interrupted since the last
    // PPCLRIRQ (poll for POLLIN); false when none came.
    virtual bool WaitForInterrupt(std::chrono::milliseconds wait) = 0;
};

// The errno of a claim not attempted because its time limit could not be set
// up (its signal is taken, or no timer can be had).
inline constexpr int kClaimUnbounded = ETIME;

class DeviceOpener
{
public:
    virtual ~DeviceOpener() = default;
    // Opens the device read-write; null with errno set when it cannot.
    virtual std::unique_ptr<ParportDevice> Open(const std::string &path) = 0;
};

} // namespace kelvanto::hw
