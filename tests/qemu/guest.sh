#!/bin/sh
# /init of the QEMU guest (see run.sh). Loads the parport drivers step by
# step, so one boot shows the kelvanto program each thing that keeps a user
# from the ports, then drives the hardware libio.so on the emulated ports.
# Prints "ok: ..." or "FAIL: ..." per check and "guest: done" at the end.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# /tmp is the initramfs's own, in memory already: a tmpfs over it would hide
# the programs under test where the build tree lies under /tmp.
chmod 1777 /tmp
. /config

ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; }
# expect DESCRIPTION FILE TEXT: the file holds the text.
expect() { if grep -qF -- "$3" "$2"; then ok "$1"; else bad "$1: no \"$3\" in $(basename "$2")"; fi; }

for m in $LOAD_ORDER; do
    case $m in parport | parport_pc | ppdev | lp) ;; *) insmod /modules/$m.ko || bad "insmod $m" ;; esac
done
share="-o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose"
mount -t 9p $share usr /usr || bad "mount /usr"
mkdir -p /tmp/home /tmp/run
chown 1000:1000 /tmp/home /tmp/run
chmod 700 /tmp/run
mkdir -p /tmp/rootrun
chmod 700 /tmp/rootrun

# as GROUPS PROGRAM ARGS...: runs it as the user (uid 1000) with those
# supplementary groups ("-": none).
as() {
    groups=$1
    shift
    $TOOLS/qemu_asuser 1000 1000 $groups "$@"
}

# start NAME GROUPS [VAR=VALUE...]: kelvanto as the user, its message box
# answered and its window closed by the probe; output in /tmp/NAME.out and
# .err, status in rc.
start() {
    name=$1 groups=$2
    shift 2
    t0=$(date +%s)
    # GROUPS "root": as root, with raw I/O, in a runtime folder of its own.
    if [ "$groups" = root ]; then
        runas="" run=/tmp/rootrun
    else
        runas="$TOOLS/qemu_asuser 1000 1000 $groups" run=/tmp/run
    fi
    timeout 120 $runas /usr/bin/env HOME=/tmp/home XDG_RUNTIME_DIR=$run \
        QT_QPA_PLATFORM=offscreen LD_PRELOAD=$PROBE "$@" $KELVANTO >/tmp/$name.out 2>/tmp/$name.err
    rc=$?
    echo "kelvanto ($name): exit status $rc after $(($(date +%s) - t0)) s"
    sed "s/^/  stdout: /" /tmp/$name.out
    sed "s/^/  stderr: /" /tmp/$name.err
}

# message NAME GROUPS STDERR BOX: the program says STDERR (the library) and
# shows BOX in its message, then ends with status 1.
message() {
    start $1 $2
    [ $rc = 1 ] && ok "$1: exit status 1" || bad "$1: exit status $rc, not 1"
    grep '^kelvanto: ' /tmp/$1.err >/tmp/$1.said
    expect "$1: the library says why on stderr" /tmp/$1.said "$3"
    expect "$1: the box says it" /tmp/$1.out "probe: message box: title \"Kelvanto\", text \""
    expect "$1: the box names cause and remedy" /tmp/$1.out "$4"
    expect "$1: the box tells where to read more" /tmp/$1.out "Bővebben: $GUIDE"
    expect "$1: the library tells where to read more" /tmp/$1.said "more in $GUIDE"
}

echo "guest: no parport driver loaded"
message noport - "the kernel knows no parallel port" "sudo modprobe parport_pc"

echo "guest: parport and parport_pc loaded"
insmod /modules/parport.ko && insmod /modules/parport_pc.ko || bad "insmod parport_pc"
for p in /proc/sys/dev/parport/parport*/base-addr; do echo "  $p: $(cat $p)"; done
grep -q '^888' /proc/sys/dev/parport/parport1/base-addr && ok "the kernel numbers 378h parport1" ||
    bad "378h is not parport1"
message noppdev - "there is no /dev/parportN: the ppdev module is not loaded" "sudo modprobe ppdev"

echo "guest: ppdev loaded"
insmod /modules/ppdev.ko || bad "insmod ppdev"
ls -l /dev/parport*
message rootonly - "Permission denied: only root may open it" "udev"

echo "guest: /dev/parportN given to group lp, mode 0660, as udev does"
chown root:lp /dev/parport0 /dev/parport1
chmod 0660 /dev/parport0 /dev/parport1
message notinlp - "only members of group lp may use it" "csoportja (lp)"
chown root:uucp /dev/parport0 /dev/parport1
message notinuucp - "only members of group uucp may use it" "sudo usermod -aG uucp"
chown root:lp /dev/parport0 /dev/parport1

start inlp 7
[ $rc = 0 ] && ok "in group lp: kelvanto starts, is closed, exits 0" || bad "in group lp: exit status $rc"
expect "in group lp: the window shows" /tmp/inlp.out "probe: window shown: title \"Kelvanto\""
grep -q "message box" /tmp/inlp.out && bad "in group lp: a message box was shown" || ok "in group lp: no message"
grep -q "kelvanto:" /tmp/inlp.err && bad "in group lp: the library complained" || ok "in group lp: nothing on stderr"

echo "guest: the library as root (raw I/O)"
$TOOLS/qemu_portcheck driver | tee /tmp/root-driver
expect "root: a driver is there" /tmp/root-driver "installed=1 problem=0"
$TOOLS/qemu_portcheck regs 378 raw
$TOOLS/qemu_portcheck empty 2E8

# Raw I/O reaches every address, also other drivers' registers: the library
# refuses them. FEh to 64h is the keyboard controller's reset: a guest that
# took it would restart, and never say "guest: done".
echo "guest: raw I/O kept off other drivers' registers"
sed 's/^/  ioports: /' /proc/ioports
$TOOLS/qemu_portcheck guard 64 keyboard
$TOOLS/qemu_portcheck guard 60 keyboard
$TOOLS/qemu_portcheck guard 3F8 serial
ok "guard: the guest runs on after FEh to 64h through the library"
$(dirname "$KELVANTO")/kelvanto-check set 64 data=0xFE >/tmp/guardset.out 2>/tmp/guardset.err
rc=$?
sed "s/^/  stderr: /" /tmp/guardset.err
[ $rc = 2 ] && ok "guard: kelvanto-check set 64 data=0xFE refused, exit status 2" ||
    bad "guard: kelvanto-check set 64 data=0xFE: exit status $rc"
expect "guard: kelvanto-check names the driver" /tmp/guardset.err \
    "64h belongs to the keyboard controller (driver \`keyboard\`, 64h-64h): Kelvanto does not touch another device's registers."
ok "guard: the guest runs on after kelvanto-check set 64 data=0xFE"
start guardbox root KELVANTO_PROBE_START=60:1500
[ $rc = 0 ] && ok "Start at 60h as root: kelvanto monitors, stops, exits 0" || bad "Start at 60h as root: exit status $rc"
[ "$(grep -c 'probe: message box' /tmp/guardbox.out)" = 1 ] && ok "Start at 60h: one box" || bad "Start at 60h: not one box"
expect "Start at 60h: the box says it in Hungarian" /tmp/guardbox.out \
    "A(z) 60h címen a billentyűzetvezérlő található (meghajtó: \`keyboard\`, 60h-60h)"
expect "Start at 60h: the box says it in English" /tmp/guardbox.out \
    "60h belongs to the keyboard controller (driver \`keyboard\`, 60h-60h): Kelvanto does not touch another device's registers."
expect "Start at 60h: the box names 378h" /tmp/guardbox.out "378h (parport1, /dev/parport1)"
expect "Start at 60h: monitoring went on, reading FFh" /tmp/guardbox.out "probe: status field FF"
$TOOLS/qemu_portcheck regs 378 raw

echo "guest: the library as a user in group lp (ppdev)"
as 7 $TOOLS/qemu_portcheck driver | tee /tmp/user-driver
expect "user in lp: a driver is there" /tmp/user-driver "installed=1 problem=0"
as 7 $TOOLS/qemu_portcheck regs 378 ppdev
as 7 $TOOLS/qemu_portcheck regs 278 ppdev
as 7 $TOOLS/qemu_portcheck empty 3BC 2>/tmp/empty.err
expect "user in lp: an address with no port says so" /tmp/empty.err "no parallel port at 3BCh"

echo "guest: the port shared with another program"
as 7 $TOOLS/qemu_portcheck shared 378 /dev/parport1 $TOOLS/qemu_holder 2>/tmp/shared.err
sed "s/^/  stderr: /" /tmp/shared.err
[ "$(grep -c '^qemu_portcheck: 378h (/dev/parport1) is in use by another program' /tmp/shared.err)" = 1 ] &&
    ok "held elsewhere: said once on stderr" || bad "held elsewhere: not said exactly once"

as 7 $TOOLS/qemu_portcheck bounded /dev/parport1 $TOOLS/qemu_holder

echo "guest: what the window tells of the ports (parport0 at 278h, parport1 at 378h)"
as 7 $TOOLS/qemu_portcheck list
as 7 $TOOLS/qemu_portcheck state 2E8
# until FILE TEXT: waits (up to 20 s) until the file holds the text.
until_in() {
    n=0
    while ! grep -qF -- "$2" "$1" 2>/dev/null && [ $n -lt 200 ]; do
        sleep 0.1
        n=$((n + 1))
    done
}
# Start on an address with no port: one box that names both ports.
start emptybox 7 KELVANTO_PROBE_START=2E8:1500
[ $rc = 0 ] && ok "empty address: kelvanto monitors, stops, exits 0" || bad "empty address: exit status $rc"
[ "$(grep -c 'probe: message box' /tmp/emptybox.out)" = 1 ] && ok "empty address: one box" ||
    bad "empty address: not one box"
expect "empty address: the box says it in Hungarian" /tmp/emptybox.out "text \"A(z) 2E8h címen nincs párhuzamos port"
expect "empty address: the box says it in English" /tmp/emptybox.out "There is no parallel port at 2E8h"
expect "empty address: the box names 278h" /tmp/emptybox.out "278h (parport0, /dev/parport0)"
expect "empty address: the box names 378h" /tmp/emptybox.out "378h (parport1, /dev/parport1)"
expect "empty address: monitoring went on, reading FFh" /tmp/emptybox.out "probe: status field FF"
expect "empty address: stderr names the ports" /tmp/emptybox.err \
    "no parallel port at 2E8h that this user can reach; reads give FFh; this computer's ports are 278h (parport0), 378h (parport1)"
# As root (raw I/O) the library says only what the kernel lists.
$TOOLS/qemu_portcheck empty 2E8 2>/tmp/rawempty.err >/dev/null
expect "raw I/O: stderr says only what the kernel lists" /tmp/rawempty.err \
    "the kernel lists no port at 2E8h; this computer's ports are 278h (parport0), 378h (parport1)"
$TOOLS/qemu_portcheck state 2E8 | tee /tmp/rawstate
expect "raw I/O: the state is not listed" /tmp/rawstate "state: 2E8h state 3"

# A port that another program holds: the box names the holder.
$TOOLS/qemu_asuser 1000 1000 7 $TOOLS/qemu_holder hold /dev/parport1 >/tmp/holder.out &
holder=$!
until_in /tmp/holder.out "holder: holding"
echo "  devices/active: $(cat /proc/sys/dev/parport/parport1/devices/active)"
start heldbox 7 KELVANTO_PROBE_START=378:1500
kill $holder
wait $holder
[ $rc = 0 ] && ok "held port: kelvanto exits 0" || bad "held port: exit status $rc"
expect "held port: the box names the holder" /tmp/heldbox.out \
    "most más használja: ppdev1, egy program a /dev/parport1 eszközön át."
expect "held port: ... in English too" /tmp/heldbox.out "is in use by another program: ppdev1, a program using /dev/parport1."
expect "held port: the box lists the other port" /tmp/heldbox.out "Choose LPT2 (278h)."

# The kernel's printer driver loaded while kelvanto monitors the port.
echo "guest: lp loaded"
insmod /modules/lp.ko || bad "insmod lp"
dmesg | grep 'lp[0-9]: using' | sed 's/^/  dmesg: /'
lpdev=/dev/$(dmesg | sed -n 's/.*\(lp[0-9]\): using parport1.*/\1/p' | head -1)
echo "  378h prints through $lpdev: $(ls -l $lpdev 2>&1)"
start lpmonitor 7 KELVANTO_PROBE_START=378:4000 &
kelvanto=$!
until_in /tmp/lpmonitor.out "probe: start on"
n=0
while [ "$(cat /proc/sys/dev/parport/parport1/devices/active)" != ppdev1 ] && [ $n -lt 200 ]; do
    sleep 0.1
    n=$((n + 1))
done
echo "  devices/active while kelvanto monitors: $(cat /proc/sys/dev/parport/parport1/devices/active)"
sent=$(cut -d' ' -f1 /proc/uptime)
(printf 'KELVANTO-LP-JOB\n' >$lpdev && echo "printed at $(cut -d' ' -f1 /proc/uptime)" || echo "print failed") >/tmp/lpjob.out 2>&1 &
job=$!
wait $kelvanto
wait $job
stop=$(sed -n 's/^probe: stop at //p' /tmp/lpmonitor.out)
printed=$(sed -n 's/^printed at //p' /tmp/lpjob.out)
echo "figure: lp job sent at $sent s, kelvanto's Stop at $stop s, job through at $printed s (uptime)"
sed 's/^/  lpmonitor: /' /tmp/lpmonitor.out /tmp/lpmonitor.err /tmp/lpjob.out
grep -q "message box" /tmp/lpmonitor.out && bad "lp loaded: a message box was shown" || ok "lp loaded: no box, kelvanto claims the port"
expect "lp loaded: kelvanto reads the live port" /tmp/lpmonitor.out "probe: status field D8"
[ -n "$printed" ] && awk "BEGIN { exit !($printed > $stop) }" && ok "lp loaded: the print job waits while kelvanto monitors" ||
    bad "lp loaded: the job did not wait for Stop"
[ -n "$printed" ] && awk "BEGIN { d = $printed - $stop; printf \"figure: the job went through %.1f s after Stop\\n\", d; exit !(d < 5) }" &&
    ok "lp loaded: the job goes through after Stop" || bad "lp loaded: the job did not go through after Stop"

# ---- kelvanto-check: the port list against the kernel's, a loopback test
# without a plug. Self-contained: it needs only ppdev loaded and the devices
# given to group lp (as above), and leaves no program running.
echo "guest: kelvanto-check"
check=$(dirname "$KELVANTO")/kelvanto-check
# hexof DECIMAL: upper-case hex, as the program and the address field write it.
hexof() { printf '%X' "$1"; }
# checkline NAME FILE: the ports line of parportNAME in FILE as "address base_hi modes irq holder".
checkline() { awk -v n="$1" '$1 == n { print $3, $4, $5, $6, $7 }' "$2"; }
ports=$(cd /proc/sys/dev/parport && ls -d parport* 2>/dev/null)
[ "$(echo $ports | wc -w)" = 2 ] && ok "check: the kernel lists two ports" || bad "check: the kernel lists: $ports"
first=$(echo $ports | cut -d' ' -f1)
other=$(echo $ports | cut -d' ' -f2)
$TOOLS/qemu_asuser 1000 1000 7 $TOOLS/qemu_holder hold /dev/$first >/tmp/check-holder.out &
holder=$!
for i in $(seq 100); do grep -q "holder: holding" /tmp/check-holder.out && break; sleep 0.1; done
expect "check: another program holds $first" /tmp/check-holder.out "holder: holding"
as 7 $check ports >/tmp/check-ports.out 2>/tmp/check-ports.err
rc=$?
sed "s/^/  /" /tmp/check-ports.out
if grep -q "does not list its ports" /tmp/check-ports.out; then
    echo "SKIP: check: the port list needs PortList in the hardware libio.so"
else
    [ $rc = 0 ] && ok "check: ports exits 0 for a user in group lp" || bad "check: ports exits $rc in group lp"
    for p in $ports; do
        d=/proc/sys/dev/parport/$p
        set -- $(cat $d/base-addr)
        hi=-
        [ "${2:-0}" != 0 ] && hi=$(hexof $2)
        irq=$(cat $d/irq)
        [ "$irq" = -1 ] && irq=none
        active=$(cat $d/devices/active)
        [ "$active" = none ] && active=free
        want="$(hexof $1) $hi $(cat $d/modes) $irq $active"
        got=$(checkline $p /tmp/check-ports.out)
        [ "$got" = "$want" ] && ok "check: $p listed as the kernel has it ($want)" ||
            bad "check: $p listed as '$got', the kernel has '$want'"
    done
    [ "$(checkline $first /tmp/check-ports.out | cut -d' ' -f5)" != free ] &&
        ok "check: $first shown as held" || bad "check: $first not shown as held"
    grep -q "^$other .* usable$" /tmp/check-ports.out && ok "check: $other usable by the user" ||
        bad "check: $other not shown usable"
    as - $check ports >/tmp/check-nolp.out 2>&1
    rc=$?
    sed "s/^/  /" /tmp/check-nolp.out
    [ $rc = 1 ] && ok "check: ports exits 1 outside group lp" || bad "check: ports exits $rc outside group lp"
    expect "check: outside group lp, the line says what to do" /tmp/check-nolp.out "sudo usermod -aG lp \$USER"
    # Standard output and error together: the library leaves the cause to
    # kelvanto-check, which says it on standard output alone.
    grep -q "^kelvanto-check: " /tmp/check-nolp.out && bad "check: outside group lp, the library said it too" ||
        ok "check: outside group lp, the cause is said on standard output alone"
    as 7 $check loopback $(hexof $(cut -f1 /proc/sys/dev/parport/$first/base-addr)) >/tmp/check-held.out 2>&1
    rc=$?
    sed "s/^/  /" /tmp/check-held.out
    [ $rc = 2 ] && ok "check: loopback on the held port exits 2" || bad "check: loopback on the held port exits $rc"
    expect "check: loopback says who holds the port" /tmp/check-held.out "is in use by another program"
    said=$(grep -c "is in use by another program" /tmp/check-held.out)
    [ "$said" = 1 ] && ok "check: loopback says it once" || bad "check: loopback says it $said times"
fi
kill $holder
wait $holder
base=$(hexof $(cut -f1 /proc/sys/dev/parport/$other/base-addr))
# centiseconds since boot
now() { sed 's/^\([0-9]*\)\.\([0-9]*\) .*/\1\2/' /proc/uptime; }
for json in "" --json; do
    t0=$(now)
    as 7 $check $json loopback $base >/tmp/check-loop.out 2>/tmp/check-loop.err
    rc=$?
    echo "figure: kelvanto-check${json:+ $json} loopback $base (ppdev, no plug) took $((($(now) - t0) * 10)) ms"
    echo "kelvanto-check${json:+ $json} loopback $base: exit status $rc"
    sed "s/^/  stdout: /" /tmp/check-loop.out
    sed "s/^/  stderr: /" /tmp/check-loop.err
    [ $rc = 2 ] && ok "check: loopback${json:+ $json} on $other without a plug exits 2" ||
        bad "check: loopback${json:+ $json} on $other without a plug exits $rc, not 2"
done
expect "check: --json says no loopback" /tmp/check-loop.out '"result": "no-loopback"'
as 7 $check loopback 2E8 >/tmp/check-none.out 2>&1
rc=$?
sed "s/^/  /" /tmp/check-none.out
[ $rc = 2 ] && ok "check: loopback where there is no port exits 2" || bad "check: loopback at 2E8h exits $rc"
# The interrupt line. QEMU's port answers a strobe with an nAck pulse and,
# while the driver has the interrupt enabled, raises its IRQ; with no plug
# wire to pin 10, loopback strobes, and ppdev counts what came. As root the
# port is reached by raw I/O, which counts none.
counted=0
for p in $ports; do
    irq=$(cat /proc/sys/dev/parport/$p/irq)
    [ "$irq" = -1 ] && continue
    counted=1
    base=$(hexof $(cut -f1 /proc/sys/dev/parport/$p/base-addr))
    before=$(grep "^ *$irq:" /proc/interrupts)
    as 7 $check loopback $base >/tmp/check-irq.out 2>&1
    echo "  /proc/interrupts before: $before"
    echo "  /proc/interrupts after:  $(grep "^ *$irq:" /proc/interrupts)"
    sed "s/^/  irq ($p): /" /tmp/check-irq.out
    expect "check: loopback on $p counts IRQ $irq" /tmp/check-irq.out "IRQ $irq: 20 of 20 strobes interrupted."
    $check loopback $base >/tmp/check-irq-root.out 2>&1
    expect "check: loopback as root says IRQ $irq is not counted" /tmp/check-irq-root.out "IRQ $irq: not counted"
done
[ $counted = 1 ] && ok "check: a port with an IRQ was tried" || bad "check: no port has an IRQ in the guest"

# ---- kelvanto-check get, set and pulse: each port read as a user in group
# lp; what the next program's claim through ppdev does to what set wrote,
# looked at with root's raw I/O, which claims nothing; a held port left
# alone. Self-contained like the block above.
echo "guest: kelvanto-check get, set and pulse"
# regs BASE: "Data ..h, Status ..h, Command ..h" as root reads them (raw I/O).
regs() { $check get $1 | sed -n 's/^Port [0-9A-F]*h: //p'; }
for p in $ports; do
    base=$(hexof $(cut -f1 /proc/sys/dev/parport/$p/base-addr))
    as 7 $check get $base >/tmp/get.out 2>&1
    rc=$?
    sed "s/^/  $p: /" /tmp/get.out
    [ $rc = 0 ] && ok "get: $base ($p) read as a user in group lp" || bad "get: $base ($p) exits $rc"
    expect "get: $base shows the idle Status" /tmp/get.out "Status D8h"
    expect "get: $base shows pin 11 from Status bit 7" /tmp/get.out " 11  Busy       low    Status bit 7 = 1, inverted"
    echo "  $p irq: $(cat /proc/sys/dev/parport/$p/irq)"
    echo "  raw before: $(regs $base)"
    # Command 06h: nAutoFeed low, nSelectIn and nInit high, and no strobe
    # for the emulated printer to take a byte on.
    as 7 $check set $base data=0xA5 command=0x06 >/tmp/set.out 2>&1 || bad "set: $base exits $?"
    sed "s/^/  set: /" /tmp/set.out
    expect "set: $base reads back Data" /tmp/set.out "Read back: Data A5h, "
    expect "set: $base reads back Command (the kernel's copy)" /tmp/set.out ", Command 06h"
    after=$(regs $base)
    echo "figure: $p, after set data=0xA5 command=0x06 ended: $after (raw)"
    as 7 $check get $base >/tmp/next.out 2>&1
    next=$(sed -n 's/^Port [0-9A-F]*h: //p' /tmp/next.out)
    claimed=$(regs $base)
    echo "figure: $p, the next program through ppdev reads: $next; after it: $claimed (raw)"
    # Bits 7-6 read 1 raw; bit 4 (interrupt enable) is what ppdev's claim
    # set, on a port with an IRQ or without.
    case $after in "Data A5h, Status "*", Command D6h") ok "set: $base keeps Data and Command bits 0-3 once it ends" ;;
    *) bad "set: $base left $after" ;; esac
    case $claimed in "Data A5h, Status "*", Command DCh") ok "set: the next claim of $base keeps Data, makes Command 0Ch (DCh raw)" ;;
    *) bad "set: the next claim of $base left $claimed" ;; esac
    # A guest on a loaded host may be held up far beyond the default tolerance.
    as 7 $check --json pulse $base pin=1 1ms --tolerance 10s >/tmp/pulse.out 2>&1 || bad "pulse: $base exits $?"
    echo "figure: $p, pulse pin=1 1ms through ppdev: access $(sed -n 's/.*"access_ns": \([0-9]*\).*/\1/p' /tmp/pulse.out) ns," \
        "measured $(sed -n 's/.*"measured_ns": \([0-9]*\).*/\1/p' /tmp/pulse.out) ns"
    expect "pulse: $base put Command back" /tmp/pulse.out '"before": "0C"'
done
$TOOLS/qemu_asuser 1000 1000 7 $TOOLS/qemu_holder hold /dev/$first >/tmp/io-holder.out &
holder=$!
for i in $(seq 100); do grep -q "holder: holding" /tmp/io-holder.out && break; sleep 0.1; done
base=$(hexof $(cut -f1 /proc/sys/dev/parport/$first/base-addr))
# outputs BASE: Data and Command alone (Status follows the emulated printer).
outputs() { regs $1 | sed 's/Status [0-9A-F]*h, //'; }
before=$(outputs $base)
as 7 $check set $base data=0x3C command=0x06 >/tmp/held.out 2>&1
rc=$?
sed "s/^/  /" /tmp/held.out
[ $rc = 2 ] && ok "set: a held port exits 2" || bad "set: a held port exits $rc"
expect "set: says who holds the port" /tmp/held.out "is in use by another program"
said=$(grep -c "is in use by another program" /tmp/held.out)
[ "$said" = 1 ] && ok "set: says it once" || bad "set: says it $said times"
[ "$(outputs $base)" = "$before" ] && ok "set: a held port is not written" ||
    bad "set: a held port went from $before to $(outputs $base)"
kill $holder
wait $holder

# ---- kelvanto-check timing: the report, printed whole, as a user in group
# lp (ppdev, the ordinary scheduler) and as root (raw I/O, SCHED_FIFO). Its
# figures are the guest's on this host, asserted on not at all: only that it
# ends with 0 and says what it found of the input side.
echo "guest: kelvanto-check timing"
base=$(hexof $(cut -f1 /proc/sys/dev/parport/$first/base-addr))
for who in user root; do
    if [ $who = user ]; then
        as 7 $check timing $base --count 200 --every 10ms --width 5ms >/tmp/timing.out 2>&1
    else
        $check timing $base --count 200 --every 10ms --width 5ms >/tmp/timing.out 2>&1
    fi
    rc=$?
    sed "s/^/  timing ($who): /" /tmp/timing.out
    echo "figure: timing $base as $who: $(sed -n 's/^Port access: //p' /tmp/timing.out)" \
        "rise after deadline (median, p90, p99, worst): $(sed -n 's/^ *Rise after deadline *//p' /tmp/timing.out)"
    [ $rc = 0 ] && ok "timing: $base as $who exits 0" || bad "timing: $base as $who exits $rc"
    grep -qE "^Through the plug, pin 2 comes back on pin|The input side was not measured" /tmp/timing.out &&
        ok "timing: $base as $who says what it found of the input side" ||
        bad "timing: $base as $who says nothing of the input side"
done

# ---- kelvanto-check record on a port that does not change (no plug): a
# valid file with no edge; its reads per second beside a bare PPRSTATUS loop
echo "guest: kelvanto-check record"
base=$(hexof $(cut -f1 /proc/sys/dev/parport/$other/base-addr))
as 7 $check --json record $base -o /tmp/rec.vcd --for 1s >/tmp/check-rec.out 2>/tmp/check-rec.err
rc=$?
sed "s/^/  /" /tmp/check-rec.out /tmp/check-rec.err
[ $rc = 0 ] && ok "check: record on the quiet $other exits 0" || bad "check: record on $other exits $rc, not 0"
expect "check: record's file has the first levels" /tmp/rec.vcd '$dumpvars'
tail -n1 /tmp/rec.vcd | grep -q '^#[1-9][0-9]*$' && ok "check: record's file ends with a final timestamp" ||
    bad "check: record's file ends with '$(tail -n1 /tmp/rec.vcd)'"
[ "$(grep -c '"pin1[0-5]_[A-Za-z]*": 0' /tmp/check-rec.out)" = 5 ] && ok "check: record saw no edge on the quiet port" ||
    bad "check: record saw edges on the quiet port"
# Once its claim is held, record runs alone in its process, as the bare
# loop it is measured against does: the library keeps no thread for it.
as 7 $check record $base -o /tmp/alone.vcd --for 2s 2>/dev/null &
recorder=$!
sleep 1
threads=$(ls /proc/$(pidof kelvanto-check)/task 2>/dev/null | wc -l)
wait $recorder
[ "$threads" = 1 ] && ok "check: record runs on one thread" || bad "check: record runs on $threads threads"
record=$(sed -n 's/.*"reads_per_second": \([0-9]*\).*/\1/p' /tmp/check-rec.out)
bare=$(as 7 $TOOLS/qemu_pprstatus /dev/$other 1 | sed -n 's/^pprstatus: \([0-9]*\) reads.*/\1/p')
library=$(as 7 $TOOLS/qemu_pprstatus libio $base 1 | sed -n 's/^pprstatus: \([0-9]*\) reads.*/\1/p')
echo "figure: kelvanto-check record $base (ppdev): ${record:-?} reads/s; a bare PPRSTATUS loop: ${bare:-?} reads/s;" \
    "a bare PortIn loop through libio.so: ${library:-?} reads/s"
[ -n "$record" ] && [ -n "$bare" ] && [ -n "$library" ] && [ "$bare" -gt 0 ] && [ "$library" -gt 0 ] &&
    echo "figure: record / bare PPRSTATUS loop: $((record * 100 / bare)) %; record / bare PortIn loop:" \
        "$((record * 100 / library)) %; bare PortIn / bare PPRSTATUS loop: $((library * 100 / bare)) %"

# ---- A port that goes away while a program reads it: its driver unbound
# (as when a card is pulled), then bound again, or not. Last, as it
# renumbers the port.
echo "guest: a port that goes away while in use"
pnp=""
for d in /sys/bus/pnp/drivers/parport_pc/*; do
    grep -q '^io 0x378-' $d/resources 2>/dev/null && pnp=$(basename $d)
done
[ -n "$pnp" ] && ok "378h is PnP device $pnp" || bad "no PnP device of parport_pc at 378h"
# As udev does, a port that comes back gets its device's group too.
(while :; do
    chown root:lp /dev/parport* 2>/dev/null
    chmod 0660 /dev/parport* 2>/dev/null
    sleep 0.05
done) &
udev=$!
dmesg -c >/dev/null
# hotplug NAME ROUTE GONE [keep]: portcheck's hotplug, and what the library says.
hotplug() {
    $TOOLS/qemu_portcheck hotplug 378 $pnp $2 $3 $4 2>/tmp/$1.err
    sed "s/^/  stderr: /" /tmp/$1.err
    [ "$(grep -c '^qemu_portcheck: 378h (/dev/parport[0-9]*) went away: ' /tmp/$1.err)" = 1 ] &&
        ok "$1: said once that it went away" || bad "$1: not said once that it went away"
    backs=$(grep -c '^qemu_portcheck: 378h is back, as parport[0-9]* (/dev/parport[0-9]*)' /tmp/$1.err)
    if [ "$3" = never ]; then
        [ "$backs" = 0 ] && ok "$1: never said to be back" || bad "$1: said to be back"
    else
        [ "$backs" = 1 ] && ok "$1: said once that it is back" || bad "$1: not said once that it is back"
    fi
}
hotplug renumbered-ppdev ppdev 1300 keep
hotplug renumbered-raw raw 1300 keep
hotplug hotplug-ppdev ppdev 1300
hotplug gone-ppdev ppdev never
hotplug gone-raw raw never

# kelvanto-check record on the quiet port while it goes away and comes back:
# the time it was gone is a gap counted as the port's, and what it read
# meanwhile (00h, then FFh) is no edge.
echo "guest: kelvanto-check record while the port goes away"
as 7 $check --json record 378 -o /tmp/gone.vcd --for 4s >/tmp/check-gone.out 2>/tmp/check-gone.err &
recorder=$!
# The recording begins with the recorder's claim, which a loaded host can
# delay by seconds after the device is open: unbound before it, the port
# would be gone (or back under a new number) before it was ever read.
holder378() {
    for p in /proc/sys/dev/parport/parport*; do
        grep -qs '^888[^0-9]' $p/base-addr && cat $p/devices/active
    done
}
n=0
while ! holder378 | grep -q '^ppdev' && [ $n -lt 600 ]; do
    sleep 0.05
    n=$((n + 1))
done
echo "  holder of 378h before it goes away: $(holder378)"
sleep 0.3 # a few levels read before the gap
echo $pnp >/sys/bus/pnp/drivers/parport_pc/unbind
sleep 1.3 # how long the port stays away
echo $pnp >/sys/bus/pnp/drivers/parport_pc/bind
wait $recorder
rc=$?
sed "s/^/  /" /tmp/check-gone.out /tmp/check-gone.err
[ $rc = 0 ] && ok "check: record across the port going away exits 0" || bad "check: record exits $rc, not 0"
grep -q '"port_gone": 1,' /tmp/check-gone.out && ok "check: record counts the port going away once" ||
    bad "check: record does not count the port going away once"
gone=$(sed -n 's/.*"port_gone_s": \([0-9.]*\).*/\1/p' /tmp/check-gone.out)
awk -v s="${gone:-0}" 'BEGIN { exit !(s >= 1.3 && s < 2.5) }' && ok "check: the gap spans the time the port was away (${gone} s)" ||
    bad "check: the port's gap is ${gone:-none} s, not about 1.3 s"
[ "$(grep -c '"pin1[0-5]_[A-Za-z]*": 0' /tmp/check-gone.out)" = 5 ] &&
    ok "check: no reading of the gone port became an edge" || bad "check: readings of the gone port became edges"
tail -n1 /tmp/gone.vcd | grep -q '^#[1-9][0-9]*$' && ok "check: the file ends with a final timestamp" ||
    bad "check: the file ends with '$(tail -n1 /tmp/gone.vcd)'"
kill $udev
dmesg | grep -B2 -A1 'WARNING' | sed 's/^/  dmesg: /'

echo "guest: done"
poweroff -f
