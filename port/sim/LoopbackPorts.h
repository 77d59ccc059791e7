// The simulated parallel ports: three standard PC parallel ports, at 378h,
// 278h and 3BCh, each with a loopback plug in its connector (pins 11-17,
// 10-16, 12-14, 13-1 and 2-15 joined), so that the Status register follows
// what is written to Command bits 3 to 0 and Data bit 0, as real hardware
// does. Every other address reads FFh and ignores writes, like an empty bus.
// The registers may live in this object or elsewhere, in memory that other
// processes share (PortFile.h): the simulated libio.so serves the ports of
// the user's port file; the test libraries and the soak run keep their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kelvanto::sim {

// What the plug joins to each of the five Status inputs, in the order of
// pins 11, 10, 12, 13 and 15: the output pin wired to it (1-9, 14, 16 or
// 17), Open (a broken wire: the port's pull-up holds the input high) or
// Ground. The default is the good CheckIt plug; tests break it on purpose,
// or put in another plug.
struct Plug
{
    static constexpr int Open = 0;
    static constexpr int Ground = -1;
    std::array<int, 5> wires{17, 16, 14, 1, 2};

    // The Norton/PassMark plug: Data bits 0 to 4 (pins 2-6) to pins 15, 13,
    // 12, 10 and 11.
    static constexpr std::array<int, 5> Norton{6, 5, 4, 3, 2};
};

// What the three ports hold, in the order of Bases(). Each byte is read and
// written whole, as an atomic byte (no lock, no system call), so that a set of
// registers may be shared by several threads and processes at once.
struct PortRegisters
{
    uint8_t data = 0x00;    // the Data latch
    uint8_t control = 0x0C; // nInit high, as the BIOS leaves it
};
using RegisterSet = std::array<PortRegisters, 3>;
static_assert(std::atomic_ref<uint8_t>::is_always_lock_free, "shared registers need lock-free bytes");

class LoopbackPorts
{
public:
    // Ports whose registers are `registers` (which must outlive them), or
    // this object's own when null.
    explicit LoopbackPorts(RegisterSet *registers = nullptr);
    LoopbackPorts(const LoopbackPorts &) = delete;
    LoopbackPorts &operator=(const LoopbackPorts &) = delete;

    uint8_t In(uint16_t port) const;
    void Out(uint16_t port, uint8_t value);

    // Whether `port` is the Status register (base + 1) of a simulated port.
    bool IsStatus(uint16_t port) const;

    // Puts another plug into the port at `base` (no effect at other addresses).
    void SetPlug(uint16_t base, const Plug &plug);

    // The simulated ports' base addresses, in the order of LPT1 to LPT3.
    static const std::array<uint16_t, 3> &Bases();

private:
    struct Port
    {
        uint16_t base;
        bool goodPlug = true; // plug holds the default wiring
        Plug plug;
    };

    static uint8_t Status(const Plug &plug, uint8_t data, uint8_t control);
    static uint8_t GoodPlugStatus(uint8_t data, uint8_t control);
    // The index of the port whose register `address` is, with the register's
    // offset; -1 for an address on the empty bus.
    int Find(uint16_t address, int &offset) const;

    std::array<Port, 3> m_ports{{{Bases()[0]}, {Bases()[1]}, {Bases()[2]}}};
    RegisterSet m_own;
    RegisterSet *m_registers;
};

} // namespace kelvanto::sim
