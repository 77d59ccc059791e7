#!/usr/bin/env bash
# starts.sh KELVANTO LIBDIR PROBE: the real program on the port library in
# LIBDIR (the one written in C) shows its window, uses that library, and ends
# with 0 when the window is closed.
source "$(dirname "$0")/../install/common.sh"
bin=$1 libdir=$2 probe=$3

out=$(mktemp)
trap 'rm -f "$out"' EXIT
run_probed "$out" 60 "$bin" "$probe" LD_LIBRARY_PATH="$libdir"
cat "$out"
grep -q '^probe: window shown: title "Kelvanto", object TfrmMain' "$out" || fail "the main window did not come up"
grep -q "message box" "$out" && fail "the program showed a message instead of its window"
loaded=$(sed -n 's/^probe: port library //p' "$out")
[ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$libdir/libio.so")" ] \
    || fail "the port library in use is '$loaded', not $libdir/libio.so"
[ $rc -eq 0 ] || fail "exit status $rc, not 0"
ok "kelvanto runs on the C port library $loaded"
