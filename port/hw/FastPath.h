// The fast path: a read or write of a claimed ppdev port without a lock.
// While a base's claim is held, its file stays and nothing is waiting to be
// said, an access is one ioctl that needs none of the base's other state:
// its gate is then open, and a call goes through it without the base's mutex
// (or the library's lock). A call counts itself under way on the gate's word
// and only then looks whether the gate is open (one atomic step on one
// word), so that whatever ends the claim or changes the file first shuts the
// gate and then waits for the accesses still under way. The slow way, under
// the mutex, opens the gate again once the claim is held and all is said.
// Defined here, so that the library's exports take it without a call of
// their own: a polling loop pays for the ioctl and little else.
#pragma once

#include "Devices.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <linux/ppdev.h>
#include <optional>
#include <sys/ioctl.h>
#include <thread>

namespace kelvanto::hw {

// Command as a ppdev read gives it: the kernel's copy of bits 0-3, with the
// bits it does not keep as the base keeps them (FastGate::KeptCommand).
inline uint8_t CommandRead(unsigned char kernel, uint8_t kept)
{
    return uint8_t((kernel & 0x0F) | kept);
}

// One ppdev base's way in without its mutex. Open and Shut with the base's
// mutex held; the rest from any thread.
class FastGate
{
public:
    // The claim is ours and all is said: calls may use `device` without the
    // mutex until Shut.
    void Open(ParportDevice &device)
    {
        if (!(m_use.load(std::memory_order_relaxed) & kOpen)) {
            m_device = &device;
            m_fd = device.Descriptor();
            m_use.fetch_or(kOpen, std::memory_order_release);
        }
    }
    // Before the claim ends or the file changes. An access under way is one
    // ioctl, which ends by itself.
    void Shut()
    {
        m_use.fetch_and(~kOpen, std::memory_order_acq_rel);
        while (m_use.load(std::memory_order_acquire) & kUnderWayMask)
            std::this_thread::yield();
    }

    // One call the slow way, counted with those of the fast way.
    void CountCall() { m_use.fetch_add(kCall, std::memory_order_relaxed); }
    // The calls that used the base either way, counted round.
    uint32_t Calls() const { return uint32_t(m_use.load(std::memory_order_relaxed) >> 32); }

    // The Command bits a read gives beside the kernel's: the direction (bit
    // 5) and bits 6-7 of the last Command written.
    void KeepCommand(uint8_t bits) { m_commandKept.store(bits, std::memory_order_relaxed); }
    uint8_t KeptCommand() const { return m_commandKept.load(std::memory_order_relaxed); }

private:
    friend class FastPath;

    // The word: kOpen while the file may be used so, the accesses under way
    // that way, and the count of calls either way in the top 32 bits.
    static constexpr uint64_t kOpen = 1;
    static constexpr uint64_t kUnderWay = 2;
    static constexpr uint64_t kUnderWayMask = 0xFFFFFFFEu;
    static constexpr uint64_t kCall = uint64_t(1) << 32;

    // Counts the call, and takes the gate when it is open; false: the call
    // goes the slow way.
    bool Enter()
    {
        if (m_use.fetch_add(kCall + kUnderWay, std::memory_order_acquire) & kOpen)
            return true;
        Leave();
        return false;
    }
    void Leave() { m_use.fetch_sub(kUnderWay, std::memory_order_release); }

    // 0, or -1 on failure: ioctl() on the descriptor, which spares the
    // device's virtual Ioctl. The C library makes the system call: making it
    // inline saved less than the spread of the measurement (see
    // docs/performance.md), and sanitizers cannot see such a call.
    int Ioctl(unsigned long request, unsigned char *value) const
    {
        if (m_fd < 0)
            return m_device->Ioctl(request, value);
        return ::ioctl(m_fd, request, value) == 0 ? 0 : -1;
    }

    // Set once, before the gate is published.
    uint32_t m_first = 0;
    unsigned m_span = 0;

    std::atomic<uint64_t> m_use{0};
    // While the gate is open: the file, and its descriptor.
    ParportDevice *m_device = nullptr;
    int m_fd = -1;
    std::atomic<uint8_t> m_commandKept{0};
};

// The gates of the ppdev bases: added once, never taken away; a base beyond
// the last slot goes the slow way only.
class FastPath
{
public:
    // Once per ppdev base, as it is added, with the library's lock held.
    void Publish(FastGate &gate, uint32_t first, unsigned span)
    {
        const unsigned count = m_count.load(std::memory_order_relaxed);
        if (count == m_gates.size())
            return;
        gate.m_first = first;
        gate.m_span = span;
        m_gates[count].store(&gate, std::memory_order_relaxed);
        m_count.store(count + 1, std::memory_order_release);
    }

    // nullopt / false when the access needs the slow way. Safe beside any
    // other call on other threads.
    std::optional<uint8_t> In(uint16_t port)
    {
        unsigned reg = 0;
        FastGate *gate = Enter(port, 3, reg);
        if (!gate)
            return std::nullopt;
        static constexpr unsigned long kRead[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
        unsigned char value = 0xFF;
        const bool read = gate->Ioctl(kRead[reg], &value) == 0;
        const uint8_t kept = gate->KeptCommand();
        gate->Leave();
        if (!read)
            return 0xFF;
        return reg == 2 ? CommandRead(value, kept) : value;
    }
    // Data, and Status (read-only: the write goes nowhere, as the slow way
    // does); a write of Command changes the base's own state and goes the
    // slow way.
    bool Out(uint16_t port, uint8_t value)
    {
        unsigned reg = 0;
        FastGate *gate = Enter(port, 2, reg);
        if (!gate)
            return false;
        if (reg == 0) {
            unsigned char data = value;
            gate->Ioctl(PPWDATA, &data);
        }
        gate->Leave();
        return true;
    }

private:
    // The open gate of the base that `port` is register `reg` of, taken,
    // when the register is one of the first `registers`.
    FastGate *Enter(uint16_t port, unsigned registers, unsigned &reg)
    {
        const unsigned count = m_count.load(std::memory_order_acquire);
        for (unsigned i = 0; i < count; ++i) {
            FastGate *gate = m_gates[i].load(std::memory_order_relaxed);
            reg = uint32_t(port) - gate->m_first;
            if (reg >= gate->m_span)
                continue;
            if (reg >= registers)
                return nullptr;
            return gate->Enter() ? gate : nullptr;
        }
        return nullptr;
    }

    std::array<std::atomic<FastGate *>, 8> m_gates{};
    std::atomic<unsigned> m_count{0};
};

} // namespace kelvanto::hw
