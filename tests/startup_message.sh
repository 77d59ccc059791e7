#!/usr/bin/env bash
# startup_message.sh KELVANTO LIBDIR PROBE TEXT: runs the real program with
# the port library in LIBDIR (one that reaches no port) on the offscreen
# platform; the probe answers the message box. The box must begin with TEXT,
# and the program must end with exit status 1.
source "$(dirname "$0")/install/common.sh"
bin=$1 libdir=$2 probe=$3 text=$4

preload=$probe
asan=$(ldd "$bin" | awk '$1 ~ /^libasan\.so/ { print $3 }')
[ -z "$asan" ] || preload=$asan:$probe
out=$(mktemp) runtime=$(mktemp -d)
trap 'rm -rf "$out" "$runtime"' EXIT
sanitizer_options
rc=0
timeout 60 env LD_LIBRARY_PATH="$libdir" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
    LD_PRELOAD="$preload" "$bin" >"$out" 2>&1 || rc=$?
cat "$out"
grep -qF "probe: message box: title \"Kelvanto\", text \"$text" "$out" || fail "the message box does not begin with: $text"
[ $rc -eq 1 ] || fail "exit status $rc, not 1"
ok "the message box says it, and the program ended with 1"
