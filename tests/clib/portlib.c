/* A port library written in C, as a third party would write their own
 * libio.so from shared/io.h: one simulated port at 378h whose Data register
 * keeps what is written, with every optional export. It is compiled as
 * strict C, so the header must be C. */
#include "io.h"

#include <string.h>

#define BASE 0x378

static uint8_t data_latch = 0x00;

static void copy_text(char *to, size_t size, const char *from)
{
    strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

uint8_t IsDriverInstalled(void)
{
    return 1;
}

uint8_t PortIn(uint16_t port)
{
    switch (port) {
    case BASE:
        return data_latch;
    case BASE + 1:
        return 0x7F;
    case BASE + 2:
        return 0xCC;
    default:
        return 0xFF;
    }
}

void PortOut(uint16_t port, uint8_t value)
{
    if (port == BASE)
        data_latch = value;
}

uint8_t DriverProblem(char *group, uint32_t size)
{
    if (group && size > 0)
        group[0] = '\0';
    return DriverProblemUnknown;
}

/* Written the way a caller built against another version of the header
 * needs it: whole records of the library's own size, cut to entrySize. */
uint32_t PortList(PortInfo *ports, uint32_t count, uint32_t entrySize)
{
    PortInfo info;
    memset(&info, 0, sizeof info);
    info.kind = PortKindParport;
    info.access = PortAccessUsable;
    info.base = BASE;
    info.baseHi = 0x778;
    info.irq = 7;
    copy_text(info.name, sizeof info.name, "parport0");
    copy_text(info.device, sizeof info.device, "/dev/parport0");
    copy_text(info.modes, sizeof info.modes, "PCSPP,TRISTATE");
    copy_text(info.holder, sizeof info.holder, "");
    copy_text(info.group, sizeof info.group, "lp");
    if (count > 0 && ports)
        memcpy(ports, &info, entrySize < sizeof info ? entrySize : sizeof info);
    return 1;
}

uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size)
{
    PortState answer;
    memset(&answer, 0, sizeof answer);
    if (address >= BASE && address <= BASE + 2) {
        answer.state = PortStatePort;
        answer.base = BASE;
        copy_text(answer.device, sizeof answer.device, "/dev/parport0");
    } else {
        answer.state = PortStateNoPort;
    }
    if (state)
        memcpy(state, &answer, size < sizeof answer ? size : sizeof answer);
    return answer.state;
}
