#!/usr/bin/env bash
# scripts/test-in-debian.sh SUITE   (for example: scripts/test-in-debian.sh trixie)
# Runs the README's test command in a minimal Debian SUITE root: debootstrap
# makes the root from the archive this machine's apt already uses, the
# committed HEAD of this checkout is cloned into it, and `make test` runs
# there as root, without a display or stdin, in its normal build only (the
# sanitizer, ThreadSanitizer and Ninja builds run on this machine's own
# release; the QEMU and Wayland tests do run in the root).
#
# Between runs it keeps, under $KELVANTO_CI_CACHE (default
# /var/cache/kelvanto-ci), the debootstrap tarball and apt's downloaded
# packages, so that a second run downloads almost nothing. The root itself is
# made new each time and removed at the end, once nothing is mounted in it.
set -euo pipefail
suite=${1:?usage: $0 SUITE (a Debian release name, e.g. trixie)}
src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
cache=${KELVANTO_CI_CACHE:-/var/cache/kelvanto-ci}
arch=$(dpkg --print-architecture)
[ "$(id -u)" = 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 1; }
command -v debootstrap >/dev/null || {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
}

# The archive: the first one in this machine's apt sources that serves its
# own release by name (the main archive, not -updates or -security).
archive() {
    local own
    own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$own" ] || return 0
    {
        # One-line sources: deb [options] URI SUITE COMPONENTS...
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
            | sed 's/\[[^]]*\]//' | awk -v s="$own" '$1 == "deb" && $3 == s { print $2 }'
        # deb822 sources: a stanza's URIs where its Suites name the release.
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            awk -v s="$own" '
                /^[[:space:]]*$/ { if (deb && hit) print uris; uris = ""; deb = 0; hit = 0; next }
                /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
                /^URIs:/ { uris = $2 }
                /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == s) hit = 1 }
                END { if (deb && hit) print uris }' "$f"
        done
    } | head -1
}
mirror=$(archive)
[ -n "$mirror" ] || { echo "$0: no Debian archive found in this machine's apt sources" >&2; exit 1; }
echo "archive: $mirror; suite: $suite; cache: $cache"

mkdir -p "$cache/apt-$suite"
tarball=$cache/debootstrap-$suite-$arch.tgz
# What the root needs before the test command can install the rest.
include=make,ca-certificates,sudo
start=$(date +%s)

root=$(mktemp -d "${TMPDIR:-/var/tmp}/kelvanto-$suite.XXXXXX")
chmod 755 "$root" # it is the root's /: its other users (apt's _apt) reach through it
# Every mount under the root, deepest first.
mounts_under() { awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts | sort -r; }
# Processes still running in the root (a build that lost its make, say).
running_in_root() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" != "$root" ] || echo "${p#/proc/}"
    done
}
# Ends what still runs in the root, unmounts what is mounted under it, then
# removes it; never a recursive delete while anything (/dev above all) is
# still bound in.
remove_root() {
    local m pids tries=0
    pids=$(running_in_root)
    if [ -n "$pids" ]; then
        echo "ending what still runs in the root: $(echo $pids)"
        kill $pids 2>/dev/null || true
        while [ -n "$(running_in_root)" ] && [ $tries -lt 50 ]; do
            tries=$((tries + 1))
            sleep 0.2
        done
        pids=$(running_in_root)
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
    fi
    for m in $(mounts_under); do umount "$m" 2>/dev/null || umount -l "$m"; done
    if [ -n "$(mounts_under)" ]; then
        echo "$0: still mounted under $root, left in place: $(mounts_under | tr '\n' ' ')" >&2
        return 1
    fi
    rm -rf --one-file-system "$root"
}
trap remove_root EXIT
trap 'exit 130' INT TERM

# ---- the root ----
if [ ! -f "$tarball" ]; then
    echo "making $tarball"
    debootstrap --variant=minbase --include="$include" --make-tarball="$tarball.part" \
        "$suite" "$root" "$mirror"
    mv "$tarball.part" "$tarball"
    remove_root
    mkdir -m 755 "$root"
fi
debootstrap --variant=minbase --include="$include" --unpack-tarball="$tarball" "$suite" "$root" "$mirror"
echo "root ready: $(($(date +%s) - start)) s"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
# /dev with what is mounted under it (pts, shm); as a slave, so that no mount
# made in the root reaches this machine's own /dev.
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount --bind "$cache/apt-$suite" "$root/var/cache/apt/archives"
# apt keeps what it downloads, for the next run.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/10kelvanto-keep"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# ---- the tree: the committed HEAD, as a fresh clone has it ----
# Not under /root (0700): the QEMU test runs the build's programs as an
# ordinary user in its guest.
tree=$root/srv/kelvanto
git init -q "$tree"
git -C "$tree" fetch -q "$src" HEAD
git -C "$tree" checkout -q FETCH_HEAD
echo "tree: $(git -C "$tree" log -1 --format='%h %s')"

# ---- the README's test command ----
status=0
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/sh -c 'cd /srv/kelvanto && make test TEST_BUILDS=normal' </dev/null || status=$?
echo "Debian $suite: make test ended with $status after $(($(date +%s) - start)) s"
exit "$status"
