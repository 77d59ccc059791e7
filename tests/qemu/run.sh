#!/usr/bin/env bash
# run.sh BUILD WORK KELVANTO PROBE GUIDE: boots Debian's current kernel in QEMU with
# two emulated ISA ports (378h and 278h), and there runs guest.sh: the
# hardware libio.so through raw I/O and ppdev, a port shared with another
# program, and the kelvanto program's start-up message for each thing that
# keeps a user from the ports, which must name GUIDE, the installed guide's
# path the build was configured with. The kernel package is looked up, downloaded
# and unpacked into WORK once; a later run reuses it. The guest gets the
# host's /usr read-only over 9p, copies of the programs under test, and its
# own /dev, /proc and /etc: no host device is reachable from it.
source "$(dirname "$0")/../install/common.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd) work=$2 kelvanto=$3 probe=$4 guide=$5

need qemu-system-x86_64 qemu-system-x86
need cpio cpio
busybox=/bin/busybox
# grep reads the whole list: with -q it could stop early, and busybox, cut off
# by SIGPIPE, would fail the pipeline (pipefail) although insmod is there.
[ -x $busybox ] && $busybox --list | grep -x insmod >/dev/null || skip "a static busybox is missing (Debian package busybox-static)"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# ---- the kernel: vmlinuz and the few modules the guest loads ----
modules="parport parport_pc ppdev lp 9p 9pnet_virtio virtio_pci"
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -1
}
pkg=$(kernel_package)
if [ -z "$pkg" ] && [ "$(id -u)" = 0 ] && [ -z "$(ls "$work/kernel" 2>/dev/null)" ]; then
    apt-get update -qq >/dev/null 2>&1 || true # a machine without package lists (a container, say)
    pkg=$(kernel_package)
fi
if [ -z "$pkg" ]; then
    # No package lists: a kernel fetched before still serves.
    pkg=$(ls "$work/kernel" 2>/dev/null | tail -1)
    [ -n "$pkg" ] || fail "apt-cache knows no linux-image-amd64 (run apt-get update)"
fi
kernel=$work/kernel/$pkg
complete=yes
[ -f "$kernel/vmlinuz" ] || complete=""
# A module added since is fetched; one built into this kernel needs no file.
for m in $modules; do
    [ -f "$kernel/modules/$m.ko" ] || grep -qx "$m" "$kernel/builtin" 2>/dev/null || complete=""
done
if [ -z "$complete" ]; then
    echo "fetching $pkg into $kernel"
    rm -rf "$work/kernel"
    unpacked=$work/unpacked
    rm -rf "$unpacked" && mkdir -p "$unpacked"
    # As root, apt would hand the download to its own user, who may not write here.
    sandbox=()
    [ "$(id -u)" != 0 ] || sandbox=(-o APT::Sandbox::User=root)
    (cd "$unpacked" && apt-get download -q "${sandbox[@]}" "$pkg" >/dev/null) || fail "apt-get download $pkg failed"
    dpkg-deb -x "$unpacked"/*.deb "$unpacked/root"
    mkdir -p "$kernel/modules"
    # Only the modules the guest loads, and what they depend on. A merged-/usr
    # kernel package (Debian 13) has them under usr/lib/modules, and they may
    # be compressed: busybox's insmod takes only plain ones, so they are
    # unpacked here.
    index=$(find "$unpacked/root/lib/modules" "$unpacked/root/usr/lib/modules" \
        -name '*.ko' -o -name '*.ko.xz' -o -name '*.ko.zst' -o -name '*.ko.gz' 2>/dev/null || true)
    [ -n "$index" ] || fail "the kernel package $pkg has no modules under /lib/modules or /usr/lib/modules"
    # What the kernel has built in (Debian 13's has virtio_pci), as modules.builtin
    # lists it: the guest has it without loading anything.
    builtin=$(find "$unpacked/root/lib/modules" "$unpacked/root/usr/lib/modules" -name modules.builtin \
        -exec sed 's|.*/||; s|\.ko$||; s|-|_|g' {} + 2>/dev/null || true)
    : >"$kernel/builtin"
    keep=" "
    add() {
        local name=$1 file dep
        case "$keep" in *" $name "*) return ;; esac
        file=$(grep -E "/$name\.ko(\.xz|\.zst|\.gz)?$" <<<"$index" | head -1 || true)
        if [ -z "$file" ] && grep -qx "$name" <<<"$builtin"; then
            grep -qx "$name" "$kernel/builtin" || echo "$name" >>"$kernel/builtin"
            return
        fi
        [ -n "$file" ] || fail "the kernel package has no module $name"
        case "$file" in
        *.xz) need xz xz-utils; xz -dc "$file" >"$kernel/modules/$name.ko" ;;
        *.zst) need zstd zstd; zstd -qdc "$file" >"$kernel/modules/$name.ko" ;;
        *.gz) gzip -dc "$file" >"$kernel/modules/$name.ko" ;;
        *) cp "$file" "$kernel/modules/$name.ko" ;;
        esac
        # The module's own "depends=" entry in its .modinfo section.
        for dep in $(tr '\0' '\n' <"$kernel/modules/$name.ko" | sed -n 's/^depends=//p' | head -1 | tr ',' ' '); do
            add "$dep"
        done
        keep="$keep$name "
    }
    for m in $modules; do add "$m"; done
    echo "$keep" >"$kernel/load-order"
    cp "$unpacked"/root/boot/vmlinuz-* "$kernel/vmlinuz" # last: it marks the cache complete
    rm -rf "$unpacked"
fi
load_order=$(cat "$kernel/load-order")
echo "kernel: $pkg"

# ---- the initramfs: busybox, the guest script, the modules, its own /etc ----
root=$work/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,usr,etc,modules}
cp $busybox "$root/bin/busybox"
for applet in $($busybox --list | grep -vx busybox); do ln -s busybox "$root/bin/$applet"; done
ln -s usr/lib "$root/lib"
ln -s usr/lib64 "$root/lib64"
cp "$kernel"/modules/*.ko "$root/modules/"
cp "$here/guest.sh" "$root/init"
chmod 755 "$root/init"
cp -r /etc/fonts "$root/etc/" 2>/dev/null || true
# The programs under test, copied at their own paths (the tools' RUNPATHs
# name the build tree's), so that the guest's user reaches them whatever
# the modes of the folders they live in on the host: a clone in a home of
# mode 0700, or a build made under umask 077. Every folder of the archive is
# 0755, its own /root included, which the kernel's built-in archive would
# otherwise have made 0700.
for file in "$kelvanto" "$(dirname "$kelvanto")/kelvanto-check" "$probe" "$build/lib/kelvanto/hw/libio.so" \
    "$build"/tests/qemu/qemu_*; do
    [ -d "$file" ] && continue
    [ -f "$file" ] || fail "$file is missing: build the qemu tests' targets"
    install -D -m 755 "$file" "$root$file"
done
find "$root" -type d -exec chmod 755 {} +
cat >"$root/etc/passwd" <<'END'
root:x:0:0:root:/tmp:/bin/sh
user:x:1000:1000:user:/tmp/home:/bin/sh
END
# uucp has a thousand members: its entry (about 11 KB) is larger than a
# small fixed buffer for getgrgid_r holds, and the message must still name it.
members=$(seq -f 'member%04g' 1 1000 | paste -sd, -)
cat >"$root/etc/group" <<END
root:x:0:
lp:x:7:
uucp:x:10:$members
user:x:1000:
END
cat >"$root/config" <<END
KELVANTO='$kelvanto'
PROBE='$probe'
GUIDE='$guide'
TOOLS='$build/tests/qemu'
LOAD_ORDER='$load_order'
END
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

# ---- one boot ----
console=$work/console.log
rm -f "$console"
start=$(date +%s)
timeout 600 qemu-system-x86_64 -machine pc -accel tcg -m 768 -display none -no-reboot -nic none \
    -kernel "$kernel/vmlinuz" -initrd "$work/initrd.gz" -append 'console=ttyS0 panic=-1 quiet' \
    -serial "file:$console" -monitor none \
    -parallel "file:$work/lpt1.out" -parallel "file:$work/lpt2.out" \
    -virtfs "local,path=/usr,mount_tag=usr,security_model=none,readonly=on" \
    </dev/null || echo "qemu ended with $?"
echo "boot and tests: $(($(date +%s) - start)) s"

# The console comes with terminal escapes and CRs.
clean=$work/console.txt
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b[()][A-Z0-9]//g' -e 's/\r//g' "$console" >"$clean"
grep '^figure: \|^SKIP: ' "$clean" || true
if grep -q '^FAIL' "$clean" || ! grep -q '^guest: done' "$clean"; then
    echo "---- guest console ----"
    cat "$clean"
    echo "-----------------------"
    fail "$(grep -c '^FAIL' "$clean") checks failed in the guest$(grep -q '^guest: done' "$clean" || echo ', and it did not finish')"
fi
# The print job that waited for kelvanto's Stop reached the port at 378h.
grep -q 'KELVANTO-LP-JOB' "$work/lpt1.out" || fail "the print job sent to lp never reached the port at 378h"
ok "$(grep -c '^ok: ' "$clean") checks passed in the guest; the print job reached the port"
