// The simulated port library: three standard PC parallel ports, at 378h, 278h
// and 3BCh, each with a loopback plug in its connector (pins 11-17, 10-16,
// 12-14, 13-1 and 2-15 joined), so that the Status register follows what is
// written to Command bits 3 to 0 and Data bit 0, as real hardware does.
// Every other address reads FFh and ignores writes, like an empty bus.
#include "io.h"

#include <array>

namespace {

struct SimPort
{
    uint16_t base;
    uint8_t data = 0x00;    // the Data latch
    uint8_t control = 0x0C; // nInit high, as the BIOS leaves it
};

std::array<SimPort, 3> ports{{{0x378}, {0x278}, {0x3BC}}};

// Finds the port whose register `address` is, with the register's offset.
SimPort *Find(uint16_t address, int &offset)
{
    for (SimPort &p : ports) {
        offset = uint16_t(address - p.base);
        if (offset <= 2)
            return &p;
    }
    return nullptr;
}

bool Bit(uint8_t value, int n)
{
    return (value >> n) & 1;
}

// Levels on the connector: pin 1 = not C0 (nStrobe), pin 14 = not C1
// (nAutoFeed), pin 16 = C2 (nInit), pin 17 = not C3 (nSelectIn), pin 2 = D0.
// Through the plug they arrive at pin 11 (Busy, read inverted as S7),
// pin 10 (nAck, S6), pin 12 (PaperOut, S5), pin 13 (Select, S4) and
// pin 15 (nError, S3). Bits 2 to 0 are unused and read as 1.
uint8_t Status(const SimPort &p)
{
    const bool pin1 = !Bit(p.control, 0);
    const bool pin14 = !Bit(p.control, 1);
    const bool pin16 = Bit(p.control, 2);
    const bool pin17 = !Bit(p.control, 3);
    const bool pin2 = Bit(p.data, 0);
    const bool pin11 = pin17, pin10 = pin16, pin12 = pin14, pin13 = pin1, pin15 = pin2;
    return uint8_t((!pin11) << 7 | pin10 << 6 | pin12 << 5 | pin13 << 4 | pin15 << 3 | 0x07);
}

} // namespace

extern "C" {

uint8_t IsDriverInstalled(void)
{
    return 1;
}

uint8_t PortIn(uint16_t port)
{
    int offset = 0;
    const SimPort *p = Find(port, offset);
    if (!p)
        return 0xFF;
    switch (offset) {
    case 0:
        return p->data;
    case 1:
        return Status(*p);
    default:
        return uint8_t(0xC0 | (p->control & 0x3F)); // bits 7 and 6 are not wired
    }
}

void PortOut(uint16_t port, uint8_t value)
{
    int offset = 0;
    SimPort *p = Find(port, offset);
    if (!p)
        return;
    if (offset == 0)
        p->data = value;
    else if (offset == 2)
        p->control = value;
    // the Status register is read-only
}
}
