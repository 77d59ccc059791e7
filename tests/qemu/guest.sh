#!/bin/sh
# /init of the QEMU guest (see run.sh). Loads the parport drivers step by
# step, so one boot shows the kelvanto program each thing that keeps a user
# from the ports, then drives the hardware libio.so on the emulated ports.
# Prints "ok: ..." or "FAIL: ..." per check and "guest: done" at the end.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
. /config

ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; }
# expect DESCRIPTION FILE TEXT: the file holds the text.
expect() { if grep -qF -- "$3" "$2"; then ok "$1"; else bad "$1: no \"$3\" in $(basename "$2")"; fi; }

for m in $LOAD_ORDER; do
    case $m in parport | parport_pc | ppdev) ;; *) insmod /modules/$m.ko || bad "insmod $m" ;; esac
done
share="-o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose"
mount -t 9p $share usr /usr || bad "mount /usr"
mkdir -p "$BUILD"
mount -t 9p $share build "$BUILD" || bad "mount the build tree"
mkdir -p /tmp/home /tmp/run
chown 1000:1000 /tmp/home /tmp/run
chmod 700 /tmp/run

# as GROUPS PROGRAM ARGS...: runs it as the user (uid 1000) with those
# supplementary groups ("-": none).
as() {
    groups=$1
    shift
    $TOOLS/qemu_asuser 1000 1000 $groups "$@"
}

# start NAME GROUPS: kelvanto as the user, its message box answered and its
# window closed by the probe; output in /tmp/NAME.out and .err, status in rc.
start() {
    t0=$(date +%s)
    timeout 120 $TOOLS/qemu_asuser 1000 1000 $2 /usr/bin/env HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run \
        QT_QPA_PLATFORM=offscreen LD_PRELOAD=$PROBE $KELVANTO >/tmp/$1.out 2>/tmp/$1.err
    rc=$?
    echo "kelvanto ($1): exit status $rc after $(($(date +%s) - t0)) s"
    sed "s/^/  stdout: /" /tmp/$1.out
    sed "s/^/  stderr: /" /tmp/$1.err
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
    expect "$1: the box tells where to read more" /tmp/$1.out "Bővebben: /usr/share/doc/kelvanto/hardware.md"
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
message rootonly - "Permission denied: no group may use it" "udev"

echo "guest: /dev/parportN given to group lp, mode 0660, as udev does"
chown root:lp /dev/parport0 /dev/parport1
chmod 0660 /dev/parport0 /dev/parport1
message notinlp - "only group lp may use it and this user is not in it" "csoportja (lp)"
chown root:uucp /dev/parport0 /dev/parport1
message notinuucp - "only group uucp may use it" "sudo usermod -aG uucp"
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
[ "$(grep -c 'kelvanto: 378h (/dev/parport1) is in use by another program' /tmp/shared.err)" = 1 ] &&
    ok "held elsewhere: said once on stderr" || bad "held elsewhere: not said exactly once"

as 7 $TOOLS/qemu_portcheck bounded /dev/parport1 $TOOLS/qemu_holder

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
as 7 $TOOLS/qemu_holder hold /dev/$first >/tmp/check-holder.out &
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
    as 7 $check loopback $(hexof $(cut -f1 /proc/sys/dev/parport/$first/base-addr)) >/tmp/check-held.out 2>&1
    rc=$?
    sed "s/^/  /" /tmp/check-held.out
    [ $rc = 2 ] && ok "check: loopback on the held port exits 2" || bad "check: loopback on the held port exits $rc"
    expect "check: loopback says who holds the port" /tmp/check-held.out "is held by"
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

echo "guest: done"
poweroff -f
