#!/usr/bin/env bash
# loaded.sh COMMAND [ARGS...]: runs COMMAND while two busy loops a core keep
# the machine loaded about 5 deep on two cores (the loops and the command),
# as a user's make test on a busy laptop, or CI right after a heavy build,
# would meet it.
# The loops end with the command; its exit status is the script's.
set -euo pipefail
loops=$(($(nproc) * 2))
pids=()
cleanup() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq "$loops"); do
    # A shell of its own each: a loop in this one would hold the command up.
    bash -c 'while :; do :; done' &
    pids+=($!)
done
echo "loaded.sh: $loops busy loops on $(nproc) cores"
rc=0
"$@" || rc=$?
exit $rc
