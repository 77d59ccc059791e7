#!/usr/bin/env bash
# signal_end.sh KELVANTO PROBE: the real program, monitoring on the offscreen
# platform, gets SIGTERM, SIGINT and SIGHUP in turn from outside. Each must end
# it as a close does: through exit() (where the port library releases its
# ports), with exit status 0, within the time limit.
source "$(dirname "$0")/install/common.sh"
bin=$1 probe=$2
limit=30

out=$(mktemp) runtime=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$out" "$runtime"' EXIT
sanitizer_options
preload=$(probe_preload "$bin" "$probe")
for signal in TERM INT HUP; do
    : >"$out"
    # A script's background job starts with SIGINT ignored, and the program
    # keeps an ignored signal ignored (as nohup asks): start it with each
    # signal's default action, as a terminal's shell does.
    env --default-signal -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" KELVANTO_PROBE=start \
        LD_PRELOAD="$preload" "$bin" >"$out" 2>&1 &
    pid=$!
    for _ in $(seq $((limit * 20))); do
        grep -q '^probe: monitoring' "$out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q '^probe: monitoring' "$out" || { cat "$out"; fail "SIG$signal: the program did not start monitoring"; }
    kill -s "$signal" "$pid"
    for _ in $(seq $((limit * 20))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && { cat "$out"; fail "SIG$signal: still running after $limit s"; }
    rc=0
    wait "$pid" || rc=$?
    pid=""
    cat "$out"
    [ $rc -eq 0 ] || fail "SIG$signal: exit status $rc, not 0"
    grep -q '^probe: normal end' "$out" || fail "SIG$signal: the program did not end through exit()"
    ok "SIG$signal while monitoring: normal end, exit status 0"
done
