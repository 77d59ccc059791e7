#!/usr/bin/env bash
# Compares the benchmark's ratios of two commits side by side in one run:
#   scripts/bench-compare.sh A B [ROUNDS]      (or: make bench COMPARE="A B")
# Each commit is checked out in a worktree of its own and built there
# (build-compare/<commit>/, with ccache when there is one), only the
# benchmark's programs. Then kelvanto-bench runs ROUNDS times (default 5) for
# each, taking turns (A B, B A, ...), so that a change in the machine's load
# falls on both alike. Every round's ratios are printed for both, then the
# median of each ratio. With INSTRUCTIONS=1 it also counts the instructions
# of one start of each up to the first paint, and of the window with one
# label, under callgrind: unlike the clock, that count does not move with the
# load. It sets no pass or fail. BENCH_ARGS are passed to each run (default
# "--rounds 3").
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
    echo "usage: $0 COMMIT_A COMMIT_B [ROUNDS]" >&2
    exit 2
fi
rounds=${3:-5}
bench_args=${BENCH_ARGS:---rounds 3}
top=$PWD/build-compare
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # The two trees share what they compile alike (paths taken relative to
    # the build folder, whatever the tree).
    export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
fi

# Builds the benchmark of a commit; prints the folder of its programs.
build() {
    local sha tree
    sha=$(git rev-parse --short=12 "$1^{commit}")
    tree=$top/$sha
    if [ ! -e "$tree/src/.git" ]; then
        mkdir -p "$tree"
        git worktree add --detach "$tree/src" "$sha" >&2
    fi
    cmake -S "$tree/src" -B "$tree/build" "${launcher[@]}" >"$tree/configure.log" 2>&1 ||
        { cat "$tree/configure.log" >&2; exit 1; }
    cmake --build "$tree/build" -j"${JOBS:-2}" --target kelvanto-bench >"$tree/build.log" 2>&1 ||
        { tail -30 "$tree/build.log" >&2; exit 1; }
    echo "$tree/build/bin"
}

a_name=$1 b_name=$2
echo "Building $a_name and $b_name in $top ..." >&2
a_bin=$(build "$a_name")
b_bin=$(build "$b_name")

export QT_QPA_PLATFORM=offscreen
results=$(mktemp)
trap 'rm -f "$results"' EXIT

# One run of a commit's benchmark: its ratio line, as "unchanged changing startup memory".
run() {
    local line
    # shellcheck disable=SC2086 # BENCH_ARGS are words
    line=$("$1/kelvanto-bench" $bench_args 2>/dev/null | grep '^ratios:') || true
    echo "$line" | sed -E 's/.*unchanged=([0-9.]+) changing=([0-9.]+) startup=([0-9.]+) memory=([0-9.]+).*/\1 \2 \3 \4/'
}

printf '%-6s %-8s %9s %9s %9s %9s   %s\n' round commit unchanged changing startup memory load
for r in $(seq "$rounds"); do
    order=(a b)
    [ $((r % 2)) -eq 0 ] && order=(b a)
    for which in "${order[@]}"; do
        if [ "$which" = a ]; then bin=$a_bin name=$a_name; else bin=$b_bin name=$b_name; fi
        read -r u c s m < <(run "$bin")
        load=$(cut -d' ' -f1-3 /proc/loadavg)
        echo "$which $u $c $s $m" >>"$results"
        printf '%-6s %-8s %9s %9s %9s %9s   %s\n' "$r" "$which" "$u" "$c" "$s" "$m" "$load"
    done
done

median() { sort -n | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo
printf '%-15s %9s %9s %9s %9s\n' median unchanged changing startup memory
for which in a b; do
    if [ "$which" = a ]; then name=$a_name; else name=$b_name; fi
    printf '%-15s' "$which ($name)"
    for col in 2 3 4 5; do
        printf ' %9s' "$(awk -v w="$which" -v c="$col" '$1 == w {print $c}' "$results" | median)"
    done
    echo
done

if [ "${INSTRUCTIONS:-0}" = 1 ] && command -v valgrind >/dev/null; then
    # Instructions of all threads of one start, up to the first paint.
    count() {
        local out
        out=$(mktemp -d)
        valgrind --tool=callgrind --callgrind-out-file="$out/cg.%p" "$@" >/dev/null 2>&1 || true
        cat "$out"/cg.* | awk '/^totals:/ {n += $2} END {printf "%.1f M", n / 1e6}'
        rm -rf "$out"
    }
    echo
    echo "instructions of one start, to the first paint (callgrind):"
    echo "  a ($a_name): $(count "$a_bin/kelvanto-bench-startup")"
    echo "  b ($b_name): $(count "$b_bin/kelvanto-bench-startup")"
    echo "  window with one label: $(count "$a_bin/kelvanto-bench-bare" 475 395 label)"
fi
