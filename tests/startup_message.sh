#!/usr/bin/env bash
# startup_message.sh KELVANTO LIBDIR PROBE TEXT: runs the real program with
# the port library in LIBDIR (one that reaches no port) on the offscreen
# platform; the probe answers the message box. The box must begin with TEXT,
# and the program must end with exit status 1.
source "$(dirname "$0")/install/common.sh"
bin=$1 libdir=$2 probe=$3 text=$4

out=$(mktemp)
trap 'rm -f "$out"' EXIT
run_probed "$out" 60 "$bin" "$probe" LD_LIBRARY_PATH="$libdir"
cat "$out"
grep -qF "probe: message box: title \"Kelvanto\", text \"$text" "$out" || fail "the message box does not begin with: $text"
[ $rc -eq 1 ] || fail "exit status $rc, not 1"
ok "the message box says it, and the program ended with 1"
