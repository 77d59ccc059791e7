#!/usr/bin/env bash
# startup_message.sh KELVANTO LIBDIR PROBE TEXT: runs the real program with
# the port library in LIBDIR (one that reaches no port) on the offscreen
# platform; the probe answers the message box. The box must begin with TEXT,
# and the program must end with exit status 1. With a fifth argument "stuck",
# the probe makes the clean-up after the message loop never finish: the
# program must end all the same, with 1, saying so on standard error.
source "$(dirname "$0")/install/common.sh"
bin=$1 libdir=$2 probe=$3 text=$4 stuck=${5:-}
stuck_env=()
[ "$stuck" != stuck ] || stuck_env=(KELVANTO_PROBE_STUCK_END=1)

out=$(mktemp)
trap 'rm -f "$out"' EXIT
run_probed "$out" 60 "$bin" "$probe" LD_LIBRARY_PATH="$libdir" "${stuck_env[@]}"
cat "$out"
grep -qF "probe: message box: title \"Kelvanto\", text \"$text" "$out" || fail "the message box does not begin with: $text"
[ $rc -eq 1 ] || fail "exit status $rc, not 1"
if [ "$stuck" = stuck ]; then
    grep -q '^probe: the clean-up is stuck' "$out" || fail "the clean-up was not held up"
    grep -q '^kelvanto: the end did not finish within 10s; ending now' "$out" || fail "no word of the forced end"
    ok "a clean-up that never finishes still ends the program with 1"
    exit 0
fi
ok "the message box says it, and the program ended with 1"
