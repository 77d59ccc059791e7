#include "LoopbackPorts.h"

namespace kelvanto::sim {

namespace {

bool Bit(uint8_t value, int n)
{
    return (value >> n) & 1;
}

// Relaxed: each register is a byte of its own, and a reader needs no other
// write to be seen with it, as on a real port.
uint8_t Load(uint8_t &byte)
{
    return std::atomic_ref<uint8_t>(byte).load(std::memory_order_relaxed);
}

void Store(uint8_t &byte, uint8_t value)
{
    std::atomic_ref<uint8_t>(byte).store(value, std::memory_order_relaxed);
}

} // namespace

LoopbackPorts::LoopbackPorts(RegisterSet *registers)
    : m_registers(registers ? registers : &m_own)
{
}

const std::array<uint16_t, 3> &LoopbackPorts::Bases()
{
    static constexpr std::array<uint16_t, 3> bases{0x378, 0x278, 0x3BC};
    return bases;
}

int LoopbackPorts::Find(uint16_t address, int &offset) const
{
    for (int i = 0; i < int(m_ports.size()); ++i) {
        offset = uint16_t(address - m_ports[i].base);
        if (offset <= 2)
            return i;
    }
    return -1;
}

bool LoopbackPorts::IsStatus(uint16_t port) const
{
    int offset = 0;
    return Find(port, offset) >= 0 && offset == 1;
}

void LoopbackPorts::SetPlug(uint16_t base, const Plug &plug)
{
    for (Port &p : m_ports)
        if (p.base == base) {
            p.plug = plug;
            p.goodPlug = plug.wires == Plug{}.wires;
        }
}

// Levels on the connector: pin 1 = not C0 (nStrobe), pin 14 = not C1
// (nAutoFeed), pin 16 = C2 (nInit), pin 17 = not C3 (nSelectIn), pins 2 to
// 9 = D0 to D7.
// Through the plug they arrive at pin 11 (Busy, read inverted as S7),
// pin 10 (nAck, S6), pin 12 (PaperOut, S5), pin 13 (Select, S4) and
// pin 15 (nError, S3). Bits 2 to 0 are unused and read as 1.
uint8_t LoopbackPorts::Status(const Plug &plug, uint8_t data, uint8_t control)
{
    const auto level = [data, control](int pin) {
        switch (pin) {
        case 1:
            return !Bit(control, 0);
        case 14:
            return !Bit(control, 1);
        case 16:
            return Bit(control, 2);
        case 17:
            return !Bit(control, 3);
        case Plug::Ground:
            return false;
        }
        if (pin >= 2 && pin <= 9)
            return Bit(data, pin - 2);
        return true; // open: pulled up
    };
    const auto &w = plug.wires;
    const bool pin11 = level(w[0]), pin10 = level(w[1]), pin12 = level(w[2]), pin13 = level(w[3]), pin15 = level(w[4]);
    return uint8_t((!pin11) << 7 | pin10 << 6 | pin12 << 5 | pin13 << 4 | pin15 << 3 | 0x07);
}

// What Status() gives for the good plug, in a few instructions: Status is
// read in a busy loop, and the good plug is the one every program but the
// tests has. S7 = C3, S6 = C2, S5 = not C1, S4 = not C0, S3 = D0.
uint8_t LoopbackPorts::GoodPlugStatus(uint8_t data, uint8_t control)
{
    return uint8_t(((control ^ 0x03) & 0x0F) << 4 | (data & 0x01) << 3 | 0x07);
}

uint8_t LoopbackPorts::In(uint16_t port) const
{
    int offset = 0;
    const int i = Find(port, offset);
    if (i < 0)
        return 0xFF;
    PortRegisters &r = (*m_registers)[i];
    switch (offset) {
    case 0:
        return Load(r.data);
    case 1:
        return m_ports[i].goodPlug ? GoodPlugStatus(Load(r.data), Load(r.control))
                                   : Status(m_ports[i].plug, Load(r.data), Load(r.control));
    default:
        return uint8_t(0xC0 | (Load(r.control) & 0x3F)); // bits 7 and 6 are not wired
    }
}

void LoopbackPorts::Out(uint16_t port, uint8_t value)
{
    int offset = 0;
    const int i = Find(port, offset);
    if (i < 0)
        return;
    if (offset == 0)
        Store((*m_registers)[i].data, value);
    else if (offset == 2)
        Store((*m_registers)[i].control, value);
    // the Status register is read-only
}

} // namespace kelvanto::sim
