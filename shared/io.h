/* The port-I/O library: three operations with C linkage, built as libio.so.
 * Kelvanto ships two flavours (real hardware, simulated port); anyone may
 * bring their own library with the same three symbols (see the README).
 * This header is C and C++ alike: a library written in either starts here. */
#ifndef KELVANTO_IO_H
#define KELVANTO_IO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when this process can reach I/O ports at all. Touches no port. */
uint8_t IsDriverInstalled(void);
/* The byte readable at the port at the moment of the call. */
uint8_t PortIn(uint16_t port);
/* Writes the byte to the port. */
void PortOut(uint16_t port, uint8_t value);

/* ---- Optional exports ----
 * A library may also export any of the functions below. The programs look
 * each one up at run time in the library that exports PortIn (never under its
 * plain name in the whole process), so a library with only the three
 * functions above still works: it just tells less. None of them touches a
 * port or claims one, and none but KeepClaims changes what the three
 * functions do (KeepClaims says how).
 *
 * Threads: Kelvanto's programs call every function of this header from one
 * thread. A library need not take calls from two threads at once; Kelvanto's
 * own hardware library does, one call at a time. */

/* Why IsDriverInstalled answered 0. For DriverProblemNotInGroup it writes the
 * name of the group that owns the device into `group` (NUL-terminated, at
 * most `size` bytes); otherwise an empty string.
 *   uint8_t DriverProblem(char *group, uint32_t size); */
typedef uint8_t (*DriverProblemFunction)(char *group, uint32_t size);
#define KELVANTO_DRIVER_PROBLEM "DriverProblem"
enum DriverProblemCode {
    DriverProblemUnknown = 0,       /* nothing more to say */
    DriverProblemNoPort = 1,        /* the kernel knows no parallel port */
    DriverProblemNoPpdev = 2,       /* ports, but no /dev/parportN: ppdev not loaded */
    DriverProblemNotInGroup = 3,    /* /dev/parportN refused; this user is not in its group */
    DriverProblemNoGroupAccess = 4, /* /dev/parportN refused, and no group may use it */
    DriverProblemUsbOnly = 5        /* the only parallel connections are USB printer cables */
};

/* Text fields of the records below: NUL-terminated, cut to fit. */
#define KELVANTO_IO_NAME 32
#define KELVANTO_IO_PATH 64

/* What a port is. */
enum PortKind {
    PortKindParport = 0,   /* a port the kernel's parport driver lists (mainboard, PCI/PCIe card, ...) */
    PortKindUsbPrinter = 1 /* a USB printer cable or adapter: print data only, no register access */
};

/* Whether this user can use a port, and if not, why. */
enum PortAccess {
    PortAccessUsable = 0,        /* the three functions reach its registers */
    PortAccessNoPpdev = 1,       /* no /dev/parportN for it: ppdev is not loaded */
    PortAccessNotInGroup = 2,    /* its device opens only for a group this user is not in (`group`) */
    PortAccessNoGroupAccess = 3, /* its device opens for root only */
    PortAccessRefused = 4,       /* its device refused for another reason (`error` holds errno) */
    PortAccessNoRegisters = 5    /* no I/O address: a USB printer cable, or an adapter registered with base 0 */
};

/* One port of this computer. */
typedef struct PortInfo
{
    uint8_t kind;                  /* enum PortKind */
    uint8_t access;                /* enum PortAccess */
    uint16_t base;                 /* Data register's I/O address; 0 when it has none */
    uint16_t baseHi;               /* its second (ECP) address; 0 when none */
    int16_t irq;                   /* -1 when none (the port is polled) or not known */
    int32_t error;                 /* with PortAccessRefused: the errno of the refusal */
    char name[KELVANTO_IO_NAME];   /* the kernel's name: "parport0", "lp0" */
    char device[KELVANTO_IO_PATH]; /* "/dev/parport0", "/dev/usb/lp0"; empty when there is none */
    char modes[KELVANTO_IO_PATH];  /* the modes the kernel lists: "PCSPP,TRISTATE,EPP" */
    char holder[KELVANTO_IO_NAME]; /* who holds it now: "" when free; "lp0": the kernel's printer
                                      driver; "ppdev0": a program through /dev/parport0 */
    char group[KELVANTO_IO_NAME];  /* with PortAccessNotInGroup: the group to join */
} PortInfo;

/* The ports this computer has, in the kernel's order: fills at most `count`
 * records (each `entrySize` bytes apart, the caller's sizeof(PortInfo)) and
 * returns how many ports there are, which may be more than `count`.
 *   uint32_t PortList(PortInfo *ports, uint32_t count, uint32_t entrySize); */
typedef uint32_t (*PortListFunction)(PortInfo *ports, uint32_t count, uint32_t entrySize);
#define KELVANTO_PORT_LIST "PortList"

/* What stands at a base address, as far as the library knows. */
enum PortStateCode {
    PortStateUnknown = 0,   /* nothing to say (not reached yet, or the library cannot tell) */
    PortStatePort = 1,      /* a port that this user reaches */
    PortStateNoPort = 2,    /* the kernel lists no port there and this user has no raw I/O:
                               reads give FFh, writes go nowhere */
    PortStateNotListed = 3, /* raw I/O reaches the address, but the kernel lists no port there:
                               it may be empty, or a port no driver knows */
    PortStateNoAccess = 4,  /* a port, not open to this user: `access` says why */
    PortStateHeld = 5,      /* a port held by another program now: `holder` names it if the kernel does */
    PortStateGone = 6,      /* a port in use went away (its card pulled, its driver unbound or unloaded):
                               reads give FFh and writes go nowhere until the kernel lists a port at
                               this base again and the library has it back, which it sees to by itself */
    PortStateForeign = 7    /* raw I/O would reach the address, but one of the base's three registers
                               belongs to another device: the kernel lists it as claimed by a driver
                               other than a parallel port's (`driver`, `first`-`last`), or, with
                               `driver` empty, the library cannot tell that it does not. Reads give
                               FFh and writes go nowhere: nothing is ever read or written there */
};

typedef struct PortState
{
    uint8_t state;                 /* enum PortStateCode */
    uint8_t access;                /* with PortStateNoAccess: enum PortAccess */
    uint16_t base;                 /* the port's base, when the address is one of its registers */
    int32_t error;                 /* with PortAccessRefused: errno */
    char device[KELVANTO_IO_PATH]; /* its device, when it has one */
    char holder[KELVANTO_IO_NAME]; /* with PortStateHeld: "lp0", "ppdev1", or "" when unknown */
    char group[KELVANTO_IO_NAME];  /* with PortAccessNotInGroup */
    uint32_t losses;               /* how often the port at this base went away since it was first reached:
                                      a caller that sees it change knows the port was gone meanwhile,
                                      however briefly */
    /* Added after the fields above; a caller built against an older io.h passes a smaller size
       and never sees them. */
    char driver[KELVANTO_IO_NAME]; /* with PortStateForeign: the driver that claimed the range, as the
                                      kernel's /proc/ioports names it ("keyboard"); "" when unknown */
    uint16_t first;                /* with PortStateForeign and a driver: the claimed range's first */
    uint16_t last;                 /* and last address */
} PortState;

/* What the library knows of `address` (any of a port's three registers).
 * A library may know it only once PortIn or PortOut has reached the address,
 * and answer PortStateUnknown before that. Fills at most `size` bytes of
 * `state` (the caller's sizeof(PortState)) and returns state->state.
 *   uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size); */
typedef uint8_t (*PortStateAtFunction)(uint16_t address, PortState *state, uint32_t size);
#define KELVANTO_PORT_STATE_AT "PortStateAt"

/* A program that says every cause itself, from what DriverProblem and
 * PortStateAt answer, calls this with 1 before its first call of the three
 * functions: the library then leaves those causes (no port, no access, held
 * by another program, gone and back) out of what it writes to standard error,
 * so that each is said once. What no export can tell, it still writes.
 *   void CallerSaysCauses(uint8_t yes); */
typedef void (*CallerSaysCausesFunction)(uint8_t yes);
#define KELVANTO_CALLER_SAYS_CAUSES "CallerSaysCauses"

/* A program that reads a port without pause until it ends (a recording)
 * calls this with 1: a port the library claims for it then stays claimed
 * however long no call uses it, and the library keeps no thread of its own
 * beside the program's for it, so that the program's system calls cost what
 * a single-threaded program's do. What that changes in the three functions:
 * a port that goes away (its card pulled, its driver unbound) is noticed
 * only when the program asks PortStateAt, and until then PortIn gives
 * whatever the system answers for the port that is gone (00h through Linux's
 * ppdev) rather than FFh. A program that keeps its claims asks PortStateAt
 * whenever its readings could be a gone port's. With 0, as before.
 *   void KeepClaims(uint8_t yes); */
typedef void (*KeepClaimsFunction)(uint8_t yes);
#define KELVANTO_KEEP_CLAIMS "KeepClaims"

/* The interrupts that the port at `base` raised since the last call; the
 * count then starts again from zero. When none came yet, waits at most
 * `waitMs` milliseconds for one (0: no wait). -1 when the library cannot
 * count them: the port is not reached through a driver that counts them
 * (Linux's ppdev), or this program does not hold its claim now; so a
 * program reaches the port through PortIn and PortOut first. Whether the
 * port has an IRQ at all, PortList's `irq` says: without one the count
 * stays 0.
 *   int32_t PortInterrupts(uint16_t base, uint32_t waitMs); */
typedef int32_t (*PortInterruptsFunction)(uint16_t base, uint32_t waitMs);
#define KELVANTO_PORT_INTERRUPTS "PortInterrupts"

#ifdef __cplusplus
}
#endif

#endif /* KELVANTO_IO_H */
