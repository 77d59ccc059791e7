#!/usr/bin/env bash
# check_guide.sh CMAKE BUILD_DIR PREFIX GUIDE LIBDIR PROBE: installs the build
# as configured (into PREFIX, staged under a DESTDIR) and checks that the
# set-up guide the programs name is there: GUIDE is the configured path, and
# the installed kelvanto shows it in its start-up message (run over the port
# library in LIBDIR, which reaches no port). The hardware libio.so takes the
# same path from the same generated header (tst_hw_routes, and the QEMU
# guest, check what it writes). Run in a build configured for a prefix other
# than /usr, it shows the path follows the install layout.
source "$(dirname "$0")/common.sh"
cmake=$1 build=$2 prefix=$3 guide=$4 libdir=$5 probe=$6

stage=$(mktemp -d) out=$(mktemp)
trap 'rm -rf "$stage" "$out"' EXIT
DESTDIR=$stage "$cmake" --install "$build" >/dev/null
installed=$stage$prefix
[ -x "$installed/bin/kelvanto" ] || fail "nothing installed to $prefix/bin/kelvanto"
ok "installed into $prefix (under a DESTDIR)"

case $guide in "$prefix"/*) ;; *) fail "the guide's path $guide is not under the prefix $prefix" ;; esac
[ -f "$stage$guide" ] || fail "the guide $guide is not installed"
cmp "$stage$guide" "$(dirname "$0")/../../docs/hardware.md" || fail "$guide differs from docs/hardware.md"
ok "$guide is installed, and is docs/hardware.md"

# The start-up message of the installed program.
run_probed "$out" 60 "$installed/bin/kelvanto" "$probe" LD_LIBRARY_PATH="$libdir"
named=$(sed -n 's/^probe: message box: .*\\nBővebben: \([^\\]*\)\\n.*/\1/p' "$out")
[ -n "$named" ] || { cat "$out"; fail "the start-up message names no guide"; }
[ "$named" = "$guide" ] || fail "the start-up message names $named, not $guide"
[ -f "$stage$named" ] || fail "the start-up message names $named, which is not installed"
ok "the start-up message names $named, which is installed"
