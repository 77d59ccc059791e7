# Shared by the install tests (sourced). Exit code 77 is a skip for ctest.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
ok()   { echo "ok: $*"; }
# need COMMAND DEBIAN-PACKAGE: skips the test when a tool is not installed.
need() { command -v "$1" >/dev/null 2>&1 || skip "$1 is missing (Debian package $2)"; }

# The RUNPATH (or RPATH) of an ELF file, empty when it has none.
runpath() {
    readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p'
}

# check_runpaths ROOT: the programs under ROOT find their own flavour of the
# port library, and the libraries need no search path at all.
check_runpaths() {
    local root=$1 flavour bin rp lib
    for bin in kelvanto:hw kelvanto-sim:sim; do
        flavour=${bin#*:}; bin=${bin%%:*}
        rp=$(runpath "$root/bin/$bin")
        # shellcheck disable=SC2016 # $ORIGIN is literal
        [ "$rp" = '$ORIGIN/../lib/kelvanto/'"$flavour" ] \
            || fail "RUNPATH of bin/$bin is '$rp', not '\$ORIGIN/../lib/kelvanto/$flavour'"
        case ":$rp:" in *::*) fail "RUNPATH of bin/$bin has an empty entry: '$rp'" ;; esac
        readelf -d "$root/bin/$bin" | grep -q 'RPATH)' && fail "bin/$bin has an old-style RPATH"
        ok "bin/$bin RUNPATH $rp"
    done
    for lib in "$root"/lib/kelvanto/*/libio.so; do
        rp=$(runpath "$lib")
        [ -z "$rp" ] || fail "${lib#"$root"/} has a RUNPATH: '$rp'"
    done
    ok "the port libraries carry no RUNPATH"
}

# check_file_list ROOT LIST: the regular files and links under ROOT are
# exactly those of LIST (paths relative to ROOT, one a line).
check_file_list() {
    local root=$1 list=$2 actual
    actual=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
    if ! diff -u <(LC_ALL=C sort "$list") <(echo "$actual"); then
        fail "the files under $root differ from $(basename "$list") (- expected, + found)"
    fi
    ok "exactly the $(wc -l <"$list") expected files"
}

# In a sanitizer build, leaks that system libraries keep until the end of the
# process are not the program's (see lsan.supp); no effect in other builds.
sanitizer_options() {
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0"
}

# run_probed OUT LIMIT BIN PROBE [VAR=VALUE...]: runs BIN on the offscreen
# platform with the close probe preloaded, and the given variables, its
# output in OUT; sets rc to its exit status (124: still running after LIMIT
# seconds).
run_probed() {
    local out=$1 limit=$2 bin=$3 probe=$4 preload asan runtime
    shift 4
    # A sanitizer build's runtime must come first among the loaded libraries.
    preload=$probe
    asan=$(ldd "$bin" | awk '$1 ~ /^libasan\.so/ { print $3 }')
    [ -z "$asan" ] || preload=$asan:$probe
    runtime=$(mktemp -d)
    sanitizer_options
    rc=0
    timeout "$limit" env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$@" \
        LD_PRELOAD="$preload" "$bin" >"$out" 2>&1 || rc=$?
    rm -rf "$runtime"
}
